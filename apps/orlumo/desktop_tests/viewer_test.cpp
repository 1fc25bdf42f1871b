// The real program presents a library guide in its viewer window, as the library page asks it
// to: the cover shows the guide's title, a user's keys play, move, enter and leave full screen and
// close the viewer, and Edit opens the guide in Review.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "outside.hpp"
#include "pictures.hpp"
#include "programs.hpp"
#include "recorder_core/session/testing/guides.hpp"
#include "webdriver.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using orlumo_desktop_testing::on_path;
using orlumo_desktop_testing::run;
using shell::testing::Desktop;
using shell::testing::Json;
using shell::testing::TopWindow;
using shell::testing::within;

namespace guides = recorder_core::session::testing;
namespace manifest = recorder_core::session::manifest;
namespace extras = recorder_core::session::extras;

const std::string kTitle = "Send the monthly report";

class ViewerWindow : public ::testing::Test {
 protected:
  Desktop* desktop = nullptr;
  std::optional<shell::testing::OwnFolders> folders;
  std::unique_ptr<shell::testing::Session> session;
  fs::path root;
  const std::string id = "7a7a7a7a7a7a7a7a7a7a7a7a7a7a7a7a";
  std::string library_handle;

  // Two steps in two apps on desktop-sized frames, the first pointing at its control, with a
  // callout and a text step that links out.
  void file_the_guide() {
    const guides::Guide guide{.id = id, .title = kTitle, .texts = {"Check the total"}, .frame_width = 1440, .frame_height = 900};
    manifest::Manifest m = guides::manifest_of(guide);
    m.steps[0].title = "Click Orders";
    m.steps[0].description = "Opens this month’s orders.";
    m.steps[0].clickX = 30;
    m.steps[0].clickY = 12;
    m.steps[0].targetRect = manifest::PercentBox{26, 10, 8, 4};
    m.steps[0].app = manifest::StepApp{"Files", "org.gnome.Nautilus", std::nullopt};
    m.steps[0].annotations = {extras::Callout{"c1", 1, 70, 55, "The total"}};
    m.steps[0].after[0].link = extras::Link{"Read the policy", "https://example.com/policy"};
    m.steps[1].title = "Click Save";
    m.steps[1].clickX = 80;
    m.steps[1].clickY = 80;
    m.steps[1].app = manifest::StepApp{"Text Editor", "org.gnome.TextEditor", std::nullopt};
    guides::file_guide(root, guide, m);
  }

  void SetUp() override {
    if (!on_path("xdotool") || !on_path("xprop")) GTEST_SKIP() << "xdotool or xprop is not installed";
    auto opened = Desktop::shared({.screen = "1280x800x24", .window_manager = true});
    if (!opened) GTEST_SKIP() << "the desktop cannot start here: " << opened.error();
    desktop = *opened;
    folders.emplace(*desktop);
    const char* data_home = std::getenv("XDG_DATA_HOME");
    ASSERT_TRUE(data_home);
    root = fs::path(data_home) / "com.travoline.orlumo" / "library.noindex";
    file_the_guide();
    auto started = desktop->session(ORLUMO_BINARY, {"--automation=library"});
    ASSERT_TRUE(started.has_value()) << started.error();
    session = std::move(*started);
    // The home panel shows once after a launch and takes the focus: it has shown, and is asked
    // to give the focus back, before any key of the test is pressed (the viewer is brought to the
    // front for every key anyway).
    ASSERT_TRUE(session->restore_window()) << "the library window did not show";
    auto library = shown("Library");
    ASSERT_TRUE(library.has_value()) << "the library window does not show";
    auto home = [&]() -> std::optional<TopWindow> {
      for (auto& w : shell::testing::top_windows(desktop->display()))
        if (w.viewable && w.pid == library->pid && w.id != library->id) return w;
      return std::nullopt;
    };
    ASSERT_TRUE(within(30s, [&] { return home().has_value(); })) << "the home panel does not show after the launch";
    const std::string panel = std::to_string(home()->id);
    within(10s, [&] { return run({"xdotool", "getactivewindow"}).out.starts_with(panel); });
    within(15s, [&] {
      xdotool({"windowactivate", "--sync", std::to_string(library->id)});
      return within(3s, [&] { return !home().has_value(); });
    });
    auto handle = session->window_handle();
    ASSERT_TRUE(handle.has_value()) << handle.error();
    library_handle = *handle;
    // A panel left over the viewer would stand in its pictures: it goes as its page would send it.
    if (home() && drive("/home.html")) ask("globalThis.__TRAVOLINE_IPC__.invoke('hide_home', {})");
    EXPECT_TRUE(within(20s, [&] { return !home().has_value(); })) << "the home panel stays";
  }
  void TearDown() override {
    session.reset();
    if (!root.empty()) fs::remove_all(root);
  }

  int xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return run(args).status;
  }
  void key(const std::string& keys) { ASSERT_EQ(xdotool({"key", "--clearmodifiers", keys}), 0) << keys; }

  // A script expression's value in the view WebDriver drives now, or null when it failed.
  Json ask(const std::string& expression) {
    auto answer = session->execute_async(shell::testing::settle(expression));
    EXPECT_TRUE(answer.has_value()) << (answer ? "" : answer.error());
    return answer && answer->contains("ok") ? (*answer)["ok"] : Json();
  }
  // Waits (20 s at most) for the page's expression to be true.
  bool until(const std::string& expression) {
    return within(20s, [&] { return ask("!!(" + expression + ")") == Json(true); });
  }
  std::string position() {
    const Json label = ask("document.querySelector('.qv-position')?.textContent ?? null");
    return label.is_string() ? label.get<std::string>() : "";
  }

  // The program's window of that title as the display shows it (30 s at most).
  std::optional<TopWindow> shown(const std::string& title) {
    std::optional<TopWindow> found;
    within(30s, [&] {
      found.reset();
      for (auto& w : shell::testing::top_windows(desktop->display()))
        if (w.viewable && w.title == title) found = w;
      return found.has_value();
    });
    return found;
  }
  bool gone(std::uint32_t window) {
    return within(20s, [&] {
      for (auto& w : shell::testing::top_windows(desktop->display()))
        if (w.id == window && w.viewable) return false;
      return true;
    });
  }
  bool full_screen(std::uint32_t window) {
    return run({"xprop", "-id", std::to_string(window), "_NET_WM_STATE"}).out.find("_NET_WM_STATE_FULLSCREEN") != std::string::npos;
  }

  // Sends WebDriver's commands to the view of the page at `path`.
  bool drive(const std::string& path) { return session->switch_to_page(path); }

  // Presents the guide through the library page's bridge and drives the viewer's view.
  std::optional<TopWindow> present() {
    EXPECT_TRUE(session->switch_to_window(library_handle));
    EXPECT_EQ(ask("globalThis.__TRAVOLINE_IPC__.invoke('present_guide', {library: 'local', id: " + Json(id).dump() + "})"),
              Json(nullptr));
    auto viewer = shown(kTitle);
    if (!viewer) return std::nullopt;
    EXPECT_TRUE(drive("/viewer.html"));
    // The user's keys go where the pointer and the focus are: the viewer, in front.
    xdotool({"mousemove", "--sync", std::to_string(viewer->x + viewer->width / 2), std::to_string(viewer->y + 80)});
    EXPECT_TRUE(within(20s, [&] {
      xdotool({"windowactivate", "--sync", std::to_string(viewer->id)});
      return within(2s, [&] { return run({"xdotool", "getactivewindow"}).out.starts_with(std::to_string(viewer->id)); });
    })) << "the viewer does not take the focus";
    return viewer;
  }

  bool picture(std::uint32_t window, const std::string& name) {
    ask("Promise.all([...document.images].map((i) => i.decode().catch(() => null)))"
        ".then(() => Promise.all(document.getAnimations().map((a) => a.finished.catch(() => null))))"
        ".then(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true)))))");
    std::this_thread::sleep_for(300ms);
    auto shot = shell::testing::grab_window(desktop->display(), window, name);
    EXPECT_TRUE(shot.has_value()) << (shot ? "" : shot.error());
    return shot.has_value();
  }
};

TEST_F(ViewerWindow, AUserPlaysAGuideInFullScreenAndEditsIt) {
  auto viewer = present();
  ASSERT_TRUE(viewer) << "the viewer window does not show with the guide's title";
  EXPECT_EQ(viewer->width, 1000);
  EXPECT_EQ(viewer->height, 700);
  ASSERT_TRUE(until("document.querySelector('.qv-cover-title')?.textContent === " + Json(kTitle).dump()));
  EXPECT_EQ(position(), "3 steps");
  EXPECT_EQ(ask("[...document.querySelectorAll('.qv-chip')].map((c) => c.textContent)"), Json({"Files", "Text Editor"}));
  picture(viewer->id, "viewer-cover");

  // Space plays from the first slide; paused again, the arrows and End move the position.
  key("space");
  ASSERT_TRUE(until("document.querySelector('.qv-play')?.getAttribute('aria-label') === 'Pause'")) << "Space did not play";
  key("space");
  ASSERT_TRUE(until("document.querySelector('.qv-play')?.getAttribute('aria-label') === 'Play'"));
  const std::string paused_at = position();
  ASSERT_TRUE(paused_at.starts_with("Step ")) << paused_at;
  key("Home");
  ASSERT_TRUE(until("document.querySelector('.qv-position')?.textContent === '3 steps'"));
  key("Right");
  ASSERT_TRUE(until("document.querySelector('.qv-position')?.textContent === 'Step 1 of 3'"));
  ASSERT_TRUE(until("getComputedStyle(document.querySelector('.qv-bubble')).visibility === 'visible'"));
  EXPECT_EQ(ask("document.querySelector('.qv-bubble-title').textContent"), Json("Click Orders"));
  EXPECT_EQ(ask("document.querySelector('.qv-badge').textContent"), Json("Now in Files"));
  picture(viewer->id, "viewer-step");
  key("Right");
  ASSERT_TRUE(until("document.querySelector('.qv-text-title')?.textContent === 'Check the total'"));
  picture(viewer->id, "viewer-text-step");
  // The viewer follows the app's appearance, which the home panel's page sets.
  ASSERT_TRUE(drive("/home.html"));
  EXPECT_EQ(ask("globalThis.__TRAVOLINE_IPC__.invoke('set_app_appearance', {chosen: 'dark'})"), Json("dark"));
  ASSERT_TRUE(drive("/viewer.html"));
  EXPECT_TRUE(until("document.documentElement.dataset.theme === 'dark'")) << "the viewer did not turn dark";
  key("Left");
  ASSERT_TRUE(until("document.querySelector('.qv-position')?.textContent === 'Step 1 of 3'"));
  ASSERT_TRUE(until("getComputedStyle(document.querySelector('.qv-bubble')).visibility === 'visible'"));
  picture(viewer->id, "viewer-step-dark");
  key("Right");
  ASSERT_TRUE(until("document.querySelector('.qv-text-title')"));
  key("End");
  ASSERT_TRUE(until("document.querySelector('.qv-position')?.textContent === 'Step 3 of 3'"));

  // "f" enters full screen, Escape leaves it, a second Escape hides the viewer.
  key("f");
  ASSERT_TRUE(within(20s, [&] { return full_screen(viewer->id); })) << "the window is not in full screen";
  ASSERT_TRUE(until("document.querySelector('.qv-full')"));
  std::optional<TopWindow> full;
  within(10s, [&] {
    for (auto& w : shell::testing::top_windows(desktop->display()))
      if (w.id == viewer->id && w.width == 1280) full = w;
    return full.has_value();
  });
  EXPECT_TRUE(full.has_value()) << "the window does not fill the screen";
  picture(viewer->id, "viewer-full-screen");
  key("Escape");
  ASSERT_TRUE(within(20s, [&] { return !full_screen(viewer->id); })) << "Escape left the window in full screen";
  ASSERT_TRUE(until("!document.querySelector('.qv-full')"));
  EXPECT_TRUE(shown(kTitle).has_value()) << "the first Escape closed the viewer";
  // Leaving full screen gives the page its keys back.
  xdotool({"windowactivate", "--sync", std::to_string(viewer->id)});
  key("Escape");
  EXPECT_TRUE(gone(viewer->id)) << "the second Escape did not hide the viewer";

  // Presented again, Edit opens the guide in Review and hides the viewer.
  auto again = present();
  ASSERT_TRUE(again) << "the viewer does not show again";
  ASSERT_TRUE(until("document.querySelector('.qv-cover-title')"));
  ASSERT_TRUE(session->click(".qv-edit"));
  std::optional<TopWindow> review;
  within(30s, [&] {
    for (auto& w : shell::testing::top_windows(desktop->display()))
      if (w.viewable && (w.title == "Edit guide" || w.title == "Review recording")) review = w;
    return review.has_value();
  });
  EXPECT_TRUE(review.has_value()) << "the review window does not show";
  EXPECT_TRUE(gone(again->id)) << "the viewer stays after Edit";
  ASSERT_TRUE(drive("/index.html"));
  EXPECT_TRUE(until("document.title === 'Edit guide'"));
  if (review) picture(review->id, "review-after-edit");
}

}  // namespace
