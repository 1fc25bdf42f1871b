// The real program on a virtual display, its Settings window driven through WebDriver.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "webdriver.hpp"

namespace {

using shell::testing::Child;
using shell::testing::Desktop;
using shell::testing::Json;
using shell::testing::settle;

TEST(OrlumoDesktop, TheSettingsPageReachesOnlyItsGrantedCommands) {
  auto desktop = Desktop::get();
  if (!desktop) GTEST_SKIP() << "the desktop cannot start here: " << desktop.error();
  auto session = (*desktop)->session(ORLUMO_BINARY, {"--automation=settings"});
  ASSERT_TRUE(session.has_value()) << session.error();
  auto page = [&](const std::string& promise) {
    auto answer = (*session)->execute_async(settle(promise));
    EXPECT_TRUE(answer.has_value()) << (answer ? "" : answer.error());
    return answer ? *answer : Json();
  };
  const std::string ipc = "globalThis.__TRAVOLINE_IPC__";
  struct Case {
    const char* meaning;
    std::string promise;
    Json want;
  };
  for (const Case& c : std::vector<Case>{
           {"the language is set before the page", "typeof globalThis.__TRAVOLINE_LANGUAGE__", {{"ok", "string"}}},
           {"a granted command", ipc + ".invoke('permission_state', {})",
            {{"ok", {{"screen_recording", true}, {"accessibility", true}}}}},
           {"a command of another window", ipc + ".invoke('fit_home', { card: true })",
            {{"rejected", "Command fit_home not allowed by ACL"}}},
           {"an unknown command", ipc + ".invoke('no_such_command', {})",
            {{"rejected", "Command no_such_command not found"}}},
       })
    EXPECT_EQ(page(c.promise), c.want) << c.meaning;
}

TEST(OrlumoDesktop, SigtermEndsTheProgramWithZero) {
  auto desktop = Desktop::get();
  if (!desktop) GTEST_SKIP() << "the desktop cannot start here: " << desktop.error();
  // Its own data folder, so it runs as a first instance beside any other.
  auto data = std::filesystem::temp_directory_path() / ("orlumo-sigterm-" + std::to_string(getpid()));
  std::filesystem::create_directories(data);
  std::string before = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  auto app = Child::spawn({ORLUMO_BINARY, "--automation=settings"});
  setenv("XDG_DATA_HOME", before.c_str(), 1);
  ASSERT_TRUE(app.has_value()) << app.error();
  // Up once it listens for later launches.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool up = false;
  while (!up && std::chrono::steady_clock::now() < until) {
    for (auto& entry : std::filesystem::recursive_directory_iterator(data))
      if (entry.path().filename() == "instance.sock") up = true;
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(up) << "the program never listened";
  ASSERT_TRUE(app->signal(SIGTERM));
  EXPECT_EQ(app->wait(), 0);
  std::filesystem::remove_all(data);
}

}  // namespace
