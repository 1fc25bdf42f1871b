// The real program on a virtual display with a window manager: a launch that finds the setup
// marker shows first-run setup, which finishes; and a shortcut recorded in Settings is grabbed
// on the desktop, so another program can no longer have it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "other_grab.hpp"
#include "pictures.hpp"
#include "programs.hpp"
#include "webdriver.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using shell::testing::Desktop;
using shell::testing::Json;
using shell::testing::Session;
using shell::testing::TopWindow;
using shell::testing::within;

constexpr const char* kIdentifier = "com.travoline.orlumo";
const std::string kIpc = "globalThis.__TRAVOLINE_IPC__";

class Page {
 public:
  explicit Page(Session& session) : session_(session) {}
  Json run(const std::string& promise) {
    auto answer = session_.execute_async(shell::testing::settle(promise));
    EXPECT_TRUE(answer.has_value()) << (answer ? "" : answer.error());
    return answer ? *answer : Json();
  }
  Json read(const std::string& expression) { return run("Promise.resolve(" + expression + ")")["ok"]; }
  // Whether `expression` reads true within 90 s: on a loaded machine the first permission
  // check alone can take most of a minute.
  bool shows(const std::string& expression) {
    return within(90s, [&] { return read(expression) == Json(true); });
  }
  bool click(const std::string& css) {
    auto clicked = session_.click(css);
    EXPECT_TRUE(clicked.has_value()) << css << ": " << (clicked ? "" : clicked.error());
    return clicked.has_value();
  }

 private:
  Session& session_;
};

std::optional<TopWindow> titled(const Desktop& desktop, const std::string& title) {
  for (auto& w : shell::testing::top_windows(desktop.display()))
    if (w.viewable && w.title == title) return w;
  return std::nullopt;
}

TEST(OrlumoSetup, AMarkedLaunchShowsSetupWithBothGrantsDoneAndFinishEndsIt) {
  auto desktop = Desktop::shared({.window_manager = true});
  if (!desktop) GTEST_SKIP() << "the desktop cannot start here: " << desktop.error();
  shell::testing::OwnFolders folders(**desktop);
  const char* data = std::getenv("XDG_DATA_HOME");
  ASSERT_TRUE(data);
  const fs::path marker = fs::path(data) / kIdentifier / "setup-under-way";
  fs::create_directories(marker.parent_path());
  std::ofstream(marker).close();

  auto session = (*desktop)->session(ORLUMO_BINARY, {"--automation=setup"});
  ASSERT_TRUE(session.has_value()) << session.error();
  Page page(**session);
  // Linux holds both grants: the final step is the one to take.
  ASSERT_TRUE(page.shows("document.querySelector('.setup-step--active .setup-step-title')?.textContent === 'Finish setup'"))
      << page.read("document.body.innerText").dump();
  EXPECT_EQ(page.read("document.querySelectorAll('.setup-step--done').length"), Json(2));
  EXPECT_EQ(page.read("document.title"), Json("Set up Travoline Orlumo"));
  std::optional<TopWindow> setup;
  ASSERT_TRUE(within(30s, [&] { return (setup = titled(**desktop, "Set up Travoline Orlumo")).has_value(); }))
      << "the setup window does not show";
  EXPECT_EQ(setup->width, 560);
  EXPECT_EQ(setup->height, 540);
  shell::testing::painted(**session);
  auto picture = shell::testing::grab_window((*desktop)->display(), setup->id, "setup");
  EXPECT_TRUE(picture.has_value()) << (picture ? "" : picture.error());
  EXPECT_TRUE(fs::exists(marker)) << "the marker stays until setup finishes";

  ASSERT_TRUE(page.click(".setup-step--active button[data-action=finish]"));
  EXPECT_TRUE(within(30s, [&] { return !fs::exists(marker); })) << "the marker was not removed";
  EXPECT_TRUE(within(30s, [&] { return !titled(**desktop, "Set up Travoline Orlumo"); })) << "setup still shows";
}

constexpr unsigned kK = 0x6b, kR = 0x72;
constexpr unsigned kControl = 4, kAlt = 8, kSuper = 64;

TEST(OrlumoShortcuts, AChordRecordedInSettingsIsGrabbedOnTheDesktop) {
  auto desktop = Desktop::shared({.window_manager = true});
  if (!desktop) GTEST_SKIP() << "the desktop cannot start here: " << desktop.error();
  shell::testing::OwnFolders folders(**desktop);
  auto session = (*desktop)->session(ORLUMO_BINARY, {"--automation=settings"});
  ASSERT_TRUE(session.has_value()) << session.error();
  Page page(**session);
  const std::string record = "document.querySelector('[data-shortcut=record]')";
  const std::string caps = "[..." + record + ".querySelectorAll('.qx-setting__keys kbd')].map((k) => k.textContent).join('')";
  ASSERT_TRUE(page.click("nav.settings-sidebar button:nth-of-type(2)"));
  ASSERT_TRUE(page.shows(caps + " === '⌃⌥⌘R'")) << "the default never showed: " << page.read(caps).dump();
  EXPECT_EQ(page.run(kIpc + ".invoke('shortcuts', {})"),
            (Json{{"ok", {{"record", {{"keys", "Ctrl+Alt+Cmd+R"}, {"registered", true}}},
                          {"pause", {{"keys", "Ctrl+Alt+Cmd+P"}, {"registered", true}}}}}}));

  // A capture ends when the window loses the keyboard, as it may to the home panel a launch
  // shows: then the row is asked again.
  const std::string recorded = caps + " === '⌃⌥K' && !" + record + ".querySelector('.qx-setting__keys--waiting') && !" +
                               record + ".querySelector('button').disabled";
  bool changed = false;
  for (int attempt = 0; attempt < 3 && !changed; ++attempt) {
    ASSERT_TRUE(page.shows("!" + record + ".querySelector('button').disabled"));
    ASSERT_TRUE(page.click("[data-shortcut=record] button"));
    ASSERT_TRUE(page.shows(record + ".querySelector('.qx-setting__keys').textContent === 'Press keys'"));
    page.run("Promise.resolve(window.dispatchEvent(new KeyboardEvent('keydown', { code: 'KeyK', key: 'k', ctrlKey: true, "
             "altKey: true, cancelable: true })))");
    // The chord recorded, or the capture over without it.
    within(30s, [&] {
      return page.read(recorded) == Json(true) ||
             page.read(record + ".querySelector('.qx-setting__keys--waiting') === null") == Json(true);
    });
    changed = page.read(recorded) == Json(true);
  }
  ASSERT_TRUE(changed) << page.read(record + ".textContent").dump();
  auto shot = shell::testing::screenshot(**session, "settings-shortcut");
  EXPECT_TRUE(shot.has_value()) << (shot ? "" : shot.error());
  if (auto settings = titled(**desktop, "Settings")) {
    shell::testing::painted(**session);
    auto window = shell::testing::grab_window((*desktop)->display(), settings->id, "settings-shortcut-window");
    EXPECT_TRUE(window.has_value()) << (window ? "" : window.error());
  }
  EXPECT_EQ(page.run(kIpc + ".invoke('shortcuts', {})"),
            (Json{{"ok", {{"record", {{"keys", "Ctrl+Alt+K"}, {"registered", true}}},
                          {"pause", {{"keys", "Ctrl+Alt+Cmd+P"}, {"registered", true}}}}}}));

  auto other = shell::testing::grab_elsewhere(kK, kControl | kAlt);
  ASSERT_TRUE(other.has_value()) << other.error();
  EXPECT_FALSE(other->grabbed) << "the program holds Ctrl+Alt+K";
  auto old = shell::testing::grab_elsewhere(kR, kControl | kAlt | kSuper);
  ASSERT_TRUE(old.has_value()) << old.error();
  EXPECT_TRUE(old->grabbed) << "the program let go of its old chord";
}

}  // namespace
