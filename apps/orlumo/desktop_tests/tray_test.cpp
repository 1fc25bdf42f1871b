// The real program's tray on a virtual display: the test plays the StatusNotifier watcher and
// host on a session bus of its own and reads and drives the exported menu over dbusmenu.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "pictures.hpp"
#include "tray_host.hpp"
#include "webdriver.hpp"

namespace {

using namespace std::chrono_literals;
using travoline_orlumo::tray_host::Item;
using travoline_orlumo::tray_host::labelled;
using travoline_orlumo::tray_host::Watcher;
using shell::testing::Desktop;
using shell::testing::Json;
using shell::testing::Session;
using shell::testing::TopWindow;
using shell::testing::within;

const std::string kIpc = "globalThis.__TRAVOLINE_IPC__";

class OrlumoTray : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus of the test's own";
    watcher_.emplace();
    if (!watcher_->problem().empty()) GTEST_SKIP() << "the watcher cannot start: " << watcher_->problem();
    auto desktop = Desktop::open({.screen = "1280x800x24", .accessibility = true, .window_manager = true});
    if (!desktop) GTEST_SKIP() << "the desktop cannot start here: " << desktop.error();
    desktop_ = std::move(*desktop);
  }
  std::optional<TopWindow> shown(int width, int height) {
    for (auto& w : shell::testing::top_windows(desktop_->display()))
      if (w.viewable && w.width == width && w.height == height) return w;
    return std::nullopt;
  }
  Json page(Session& s, const std::string& promise) {
    auto answer = s.execute_async(shell::testing::settle(promise));
    EXPECT_TRUE(answer.has_value()) << (answer ? "" : answer.error());
    return answer ? *answer : Json();
  }
  // The id of the entry with that label; -1 (no entry) when there is none.
  int id_of(const std::string& label) {
    auto item = labelled(watcher_->menu(), label);
    return item ? item->id : -1;
  }
  std::string status() {
    auto menu = watcher_->menu();
    return menu.empty() ? "<no menu>" : menu.front().label;
  }

  std::optional<Watcher> watcher_;
  std::unique_ptr<Desktop> desktop_;
};

TEST_F(OrlumoTray, TheExportedMenuOpensHomeAndDrivesARecording) {
  auto s = desktop_->session(ORLUMO_BINARY, {"--automation=home"});
  ASSERT_TRUE(s.has_value()) << s.error();
  ASSERT_TRUE(within(20s, [&] { return watcher_->registered() && watcher_->menu().size() == 19; }))
      << "the tray never registered its 19 entries";
  auto menu = watcher_->menu();
  std::vector<std::string> labels;
  for (const Item& i : menu) labels.push_back(i.type == "separator" ? "-" : i.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Not recording", "-", "Start recording", "Pause recording",
                                              "Show steps", "Discard recording", "Open in Finder", "-", "Screen",
                                              "App", "Window", "-", "Open Travoline Orlumo", "Open Library",
                                              "Settings…", "Check for Updates…", "Send Feedback…", "-",
                                              "Quit Travoline Orlumo"}));
  EXPECT_FALSE(menu[0].enabled);
  EXPECT_FALSE(menu[3].enabled) << "pause while idle";
  EXPECT_FALSE(menu[15].enabled) << "no update endpoint";
  EXPECT_EQ(menu[8].toggle, "checkmark");
  EXPECT_EQ(menu[8].state, 1) << "the screen is the target";
  EXPECT_EQ(menu[9].state, 0);

  // The launch reveals the panel with no icon place to wait for; hide it, then open it from
  // the menu.
  ASSERT_TRUE(within(20s, [&] { return shown(320, 384).has_value(); })) << "the home panel never showed";
  std::this_thread::sleep_for(3500ms);  // the launch's settling is over within 3 s
  EXPECT_EQ(page(**s, kIpc + ".invoke('hide_home', {})"), (Json{{"ok", nullptr}}));
  ASSERT_TRUE(within(10s, [&] { return !shown(320, 384).has_value(); }));
  ASSERT_TRUE(watcher_->event(id_of("Open Travoline Orlumo"), "clicked"));
  std::optional<TopWindow> home;
  ASSERT_TRUE(within(10s, [&] { return (home = shown(320, 384)).has_value(); })) << "clicked: no home panel";
  // The top right of the pointer's display, 8 points in and 6 below the work area's top.
  EXPECT_EQ(home->x, 1280 - 320 - 8);
  EXPECT_NEAR(home->y, 6, 2);
  EXPECT_TRUE(within(5s, [&] { return page(**s, "Promise.resolve(document.hasFocus())") == Json{{"ok", true}}; }))
      << "the panel did not take the focus";
  auto grab = shell::testing::grab_window(desktop_->display(), home->id, "home-from-the-tray");
  EXPECT_TRUE(grab.has_value()) << (grab ? "" : grab.error());

  // Another window taking the focus hides it.
  std::this_thread::sleep_for(200ms);  // past the 120 ms a new panel keeps its focus
  EXPECT_EQ(page(**s, kIpc + ".invoke('open_review', { index: null })"), (Json{{"ok", nullptr}}));
  EXPECT_TRUE(within(10s, [&] { return !shown(320, 384).has_value(); })) << "the home panel stayed";

  // A start needs 2 GiB free where the recordings go.
  struct statvfs room {};
  const char* data = std::getenv("XDG_DATA_HOME");
  if (statvfs(data ? data : "/tmp", &room) == 0 &&
      static_cast<unsigned long long>(room.f_bavail) * room.f_frsize < (3ull << 30))
    GTEST_SKIP() << "less than 3 GiB free on this machine: a recording would be refused for room";
  ASSERT_TRUE(watcher_->event(id_of("Start recording"), "clicked"));
  EXPECT_TRUE(within(20s, [&] { return status() == "Recording, no steps yet"; })) << status();
  EXPECT_EQ(watcher_->item_text("XAyatanaLabel"), "0");

  ASSERT_TRUE(watcher_->event(0, "opened"));
  ASSERT_TRUE(watcher_->event(id_of("Finish recording"), "clicked"));
  EXPECT_TRUE(within(20s, [&] { return status().starts_with("Stopped"); })) << status();
  EXPECT_EQ(watcher_->menu()[2].label, "Finish recording") << "slot 3 kept while the menu is open";
  ASSERT_TRUE(watcher_->event(0, "closed"));
  EXPECT_TRUE(within(10s, [&] { return watcher_->menu()[2].label == "Discard and record again"; }))
      << watcher_->menu()[2].label;
}

}  // namespace

int main(int argc, char** argv) {
  shell::testing::in_own_session(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
