// Running apps on the virtual desktop: a test window's process is a regular app known by the
// desktop entry of its class, and the front app follows the active window.
#include <gtest/gtest.h>
#include <signal.h>

#include "recorder_core/capture/target/platform/linux_x11.hpp"
#include "recorder_core/capture/windows/platform/linux_x11.hpp"
#include "x11_desktop.hpp"

namespace recorder_core::capture::target::platform::x11 {
namespace {


class X11Apps : public x11_testing::X11Test {
 protected:
  void SetUp() override {
    X11Test::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    workspace = make_workspace(connection);
  }
  std::shared_ptr<X11Workspace> workspace;
};

TEST_F(X11Apps, AWindowsProcessIsARegularAppOfItsDesktopEntry) {
  auto window = x11_testing::open_window("An app", 0x505050, {400, 400, 100, 100});
  ASSERT_TRUE(window) << window.error();
  auto menu = x11_testing::open_window("Only a menu", 0x505050, {600, 400, 100, 100}, true);
  ASSERT_TRUE(menu) << menu.error();
  Workspace& w = *workspace;
  const std::int32_t pid = window->process.pid();
  auto running = w.running(pid);
  ASSERT_TRUE(running);
  EXPECT_EQ(running->bundle, "orlumo-test-window");
  EXPECT_EQ(running->name, "Orlumo Test Window");
  EXPECT_TRUE(running->regular);
  auto place = w.bundle_path(pid);
  ASSERT_TRUE(place);
  EXPECT_TRUE(place->ends_with("/applications/orlumo-test-window.desktop")) << *place;
  // A process with only a menu on screen is an app, but not a regular one.
  auto of_menu = w.running(menu->process.pid());
  ASSERT_TRUE(of_menu);
  EXPECT_FALSE(of_menu->regular);
  EXPECT_EQ(w.signal_zero(pid), 0);
  EXPECT_EQ(app_id_of(*workspace, pid), "orlumo-test-window");

  ASSERT_EQ(x11_testing::xdotool({"windowactivate", "--sync", std::to_string(window->number)}), 0);
  EXPECT_EQ(w.frontmost(), pid);
  auto first = w.with_bundle("orlumo-test-window");
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, std::min(pid, menu->process.pid()));
  EXPECT_FALSE(w.with_bundle("no-such-app"));
  EXPECT_FALSE(w.running(0));
}

TEST_F(X11Apps, AnAppIsFoundOnceWithinOneListingAndAfreshAfterIt) {
  auto window = x11_testing::open_window("An app", 0x505050, {400, 400, 100, 100});
  ASSERT_TRUE(window) << window.error();
  Workspace& w = *workspace;
  const std::int32_t pid = window->process.pid();
  std::optional<Running> before, gone_within, gone_after;
  {
    const windows::platform::SharedListing listing;
    before = w.running(pid);
    // The process ends with its window: within the listing it is still the app it was.
    ASSERT_TRUE(window->process.signal(SIGKILL));
    window->process.wait();
    gone_within = w.running(pid);
    EXPECT_EQ(app_id_of(*workspace, pid), "orlumo-test-window");
  }
  gone_after = w.running(pid);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->bundle, "orlumo-test-window");
  ASSERT_TRUE(gone_within);
  EXPECT_EQ(gone_within->bundle, before->bundle);
  EXPECT_EQ(gone_within->name, before->name);
  EXPECT_FALSE(gone_after) << "a listing over is not kept";
}

TEST(X11AppIds, ComeFromTheSystemdScopeOrService) {
  struct Case {
    std::string_view cgroup;
    std::optional<std::string> id;
  };
  const std::vector<Case> cases = {
      {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-org.gnome.Terminal-4120.scope\n",
       "org.gnome.Terminal"},
      {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-org.kde.kate-2731.scope", "org.kde.kate"},
      {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-flatpak-org.gimp.GIMP-88.scope",
       "org.gimp.GIMP"},
      {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-my\\x2dtool-7.scope", "my-tool"},
      {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-org.gnome.Nautilus@a1b2.service",
       "org.gnome.Nautilus"},
      {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/vte-spawn-1f2e.scope", std::nullopt},
      {"12:pids:/user.slice\n0::/", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(app_id_of_cgroup(c.cgroup), c.id) << c.cgroup;
}

}  // namespace
}  // namespace recorder_core::capture::target::platform::x11
