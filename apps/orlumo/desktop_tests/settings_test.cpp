// The real program's Settings window, with folders of its own on the shared virtual display: open
// at login writes and removes the autostart entry, the Redaction sub-page switches a kind, and the
// window is pictured; a start at login restarted from the page runs again without "--at-login".
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pictures.hpp"
#include "programs.hpp"
#include "settings_page.hpp"
#include "webdriver.hpp"

namespace {

namespace fs = std::filesystem;
using shell::testing::Desktop;
using shell::testing::Json;
using shell::testing::settle;
using orlumo_testing::parent_of;
using orlumo_testing::read_file;
using orlumo_testing::eventually;
using orlumo_testing::SettingsPage;

constexpr const char* kIdentifier = "com.travoline.orlumo";
const std::string kIpc = "globalThis.__TRAVOLINE_IPC__";

TEST(OrlumoSettings, OpenAtLoginAndARedactionSwitchGoThroughTheRealCommands) {
  auto desktop = Desktop::shared();
  if (!desktop) GTEST_SKIP() << "the desktop cannot start here: " << desktop.error();
  shell::testing::OwnFolders folders(**desktop);
  const char* config = std::getenv("XDG_CONFIG_HOME");
  ASSERT_TRUE(config);
  const fs::path entry = fs::path(config) / "autostart" / (std::string(kIdentifier) + ".desktop");
  const std::string program = fs::canonical(ORLUMO_BINARY).string();

  auto session = (*desktop)->session(ORLUMO_BINARY, {"--automation=settings"});
  ASSERT_TRUE(session.has_value()) << session.error();
  SettingsPage page(**session);
  const std::string login = "document.querySelector('input[aria-label=\"Open at login\"]')";
  ASSERT_TRUE(page.shows(login + "?.disabled === false")) << "the open-at-login row never read its state";
  EXPECT_EQ(page.read(login + ".checked"), Json(false));
  EXPECT_EQ(page.read("document.querySelector('.settings-footer')?.textContent.startsWith('Travoline Orlumo ')"),
            Json(true));

  // On: the entry names the program resolved at start-up and "--at-login", and reads "on".
  ASSERT_TRUE(page.click("input[aria-label=\"Open at login\"]"));
  ASSERT_TRUE(eventually([&] { return fs::exists(entry); })) << "no autostart entry at " << entry;
  const std::string text = read_file(entry);
  EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nExec=" + program + " --at-login\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nName=Travoline Orlumo\n"), std::string::npos) << text;
  EXPECT_EQ(page.run(kIpc + ".invoke('open_at_login_state', {})"), (Json{{"ok", "on"}}));
  EXPECT_TRUE(page.shows(login + ".checked"));
  EXPECT_EQ(page.run(kIpc + ".invoke('plugin:autostart|enable', {})"), (Json{{"ok", nullptr}}))
      << "enabling again replaces the entry";

  // Off: the entry is gone and reads "off".
  ASSERT_TRUE(page.click("input[aria-label=\"Open at login\"]"));
  EXPECT_TRUE(eventually([&] { return !fs::exists(entry); })) << "the entry stayed";
  EXPECT_EQ(page.run(kIpc + ".invoke('open_at_login_state', {})"), (Json{{"ok", "off"}}));
  EXPECT_TRUE(page.shows(login + ".checked === false"));

  // The Redaction section, then its sub-page: email addresses left unblurred.
  ASSERT_TRUE(page.click("nav.settings-sidebar button:nth-of-type(3)"));
  EXPECT_TRUE(page.shows("!document.getElementById('redaction').hidden"));
  EXPECT_TRUE(page.shows("document.querySelector('#redaction .settings-value')?.textContent === 'All'"));
  ASSERT_TRUE(page.click("button[aria-label=\"Manage Redaction options\"]"));
  EXPECT_TRUE(page.shows("document.querySelector('.settings-page.open input[data-kind=email]')?.checked === true"));
  // A click lands where the switch is drawn: the sub-page has to finish sliding in first.
  EXPECT_TRUE(page.shows("document.querySelector('.settings-page.open')?.getAnimations().length === 0"));
  ASSERT_TRUE(page.click(".settings-page.open input[data-kind=email]"));
  EXPECT_TRUE(eventually([&] {
    return page.run(kIpc + ".invoke('unblurred_kinds', {})") == Json{{"ok", Json::array({"email"})}};
  })) << "the switch did not reach the native side";
  EXPECT_TRUE(page.shows("document.querySelector('.settings-page.open input[data-kind=email]').checked === false"));
  EXPECT_EQ(page.read("document.querySelector('.settings-titlebar h1').textContent"),
            Json("Auto-redaction in recordings"));
  auto shot = shell::testing::screenshot(**session, "settings-redaction");
  EXPECT_TRUE(shot.has_value()) << (shot ? "" : shot.error());

  // Back to the section: the count follows the switch.
  ASSERT_TRUE(page.click(".settings-back"));
  EXPECT_TRUE(page.shows("document.querySelector('#redaction .settings-value')?.textContent === '4 of 5'"));
  ASSERT_TRUE(page.click("nav.settings-sidebar button:nth-of-type(1)"));
  EXPECT_TRUE(page.shows("!document.getElementById('general').hidden"));
  // Two frames drawn, so the window shows the section and not what was there before.
  page.run("new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::optional<shell::testing::TopWindow> settings;
  for (auto& w : shell::testing::top_windows((*desktop)->display()))
    if (w.viewable && w.title == "Settings") settings = w;
  ASSERT_TRUE(settings.has_value()) << "the Settings window does not show";
  auto window = shell::testing::grab_window((*desktop)->display(), settings->id, "settings-general");
  EXPECT_TRUE(window.has_value()) << (window ? "" : window.error());
}

// The command line of a process, its arguments apart.
std::vector<std::string> command_line(pid_t pid) {
  std::string text = read_file("/proc/" + std::to_string(pid) + "/cmdline");
  std::vector<std::string> args;
  for (std::size_t at = 0; at < text.size();) {
    auto end = text.find('\0', at);
    if (end == std::string::npos) end = text.size();
    args.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return args;
}

// The one program the driver started for this test.
std::optional<pid_t> our_program() {
  auto found = orlumo_testing::our_programs(ORLUMO_BINARY);
  if (found.size() != 1) return std::nullopt;
  return found.front();
}

TEST(OrlumoSettings, ARestartFromAStartAtLoginRunsAgainWithoutIt) {
  auto desktop = Desktop::shared();
  if (!desktop) GTEST_SKIP() << "the desktop cannot start here: " << desktop.error();
  shell::testing::OwnFolders folders(**desktop);
  const char* data = std::getenv("XDG_DATA_HOME");
  ASSERT_TRUE(data);
  const fs::path socket = fs::path(data) / kIdentifier / "instance.sock";

  auto session = (*desktop)->session(ORLUMO_BINARY, {"--automation=settings", "--at-login", "--keep-me"});
  ASSERT_TRUE(session.has_value()) << session.error();
  SettingsPage page(**session);
  ASSERT_TRUE(page.shows("document.querySelector('.settings-nav') !== null"));
  auto before = our_program();
  ASSERT_TRUE(before.has_value());
  const auto started = command_line(*before);
  ASSERT_NE(std::find(started.begin(), started.end(), "--at-login"), started.end());
  ASSERT_TRUE(fs::exists(socket));

  // The page's answer never comes: the program starts again in its place.
  (void)(*session)->execute(kIpc + ".invoke('restart_app', {}); return true;");
  std::vector<std::string> again;
  EXPECT_TRUE(eventually([&] {
    again = command_line(*before);
    return !again.empty() && std::find(again.begin(), again.end(), "--at-login") == again.end();
  })) << "the program did not start again";
  EXPECT_EQ(again, (std::vector<std::string>{ORLUMO_BINARY, "--automation=settings", "--keep-me"}));
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(*before) + "/exe"), fs::canonical(ORLUMO_BINARY));
  // Back on its instance socket: a later launch is handed over and ends at once.
  ASSERT_TRUE(eventually([&] { return fs::exists(socket); }));
  auto later = shell::testing::Child::spawn({ORLUMO_BINARY});
  ASSERT_TRUE(later.has_value()) << later.error();
  EXPECT_EQ(later->wait(), 0);
  EXPECT_EQ(our_program(), before) << "the later launch did not stay";
  kill(*before, SIGTERM);
  EXPECT_TRUE(eventually([&] { return parent_of(*before) == 0; }));
}

}  // namespace
