// The real program keeps an AI key across a restart: one session bus, one keyring of the
// test's own, the program started twice on a virtual display under WebDriver.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include <fmt/format.h>

#include "keyring.hpp"
#include "programs.hpp"
#include "webdriver.hpp"

namespace {

namespace fs = std::filesystem;
using shell::testing::Desktop;
using shell::testing::Json;
using shell::testing::settle;
using travoline_orlumo::keychain::testing::files_holding;
using travoline_orlumo::keychain::testing::item_labels;
using travoline_orlumo::keychain::testing::Keyring;
using travoline_orlumo::keychain::testing::TempFolder;

constexpr const char* kIdentifier = "com.travoline.orlumo";

using orlumo_testing::parent_of;

// The program the driver started for this test: our binary, below this process.
std::vector<pid_t> our_programs() { return orlumo_testing::our_programs(ORLUMO_BINARY); }

// Ends the program with SIGTERM, as the system does at logout, and waits for it to be gone.
bool end_program() {
  auto programs = our_programs();
  if (programs.size() != 1) return false;
  kill(programs.front(), SIGTERM);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (parent_of(programs.front()) != 0) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

TEST(OrlumoKeychain, AnAiKeySurvivesARestartOfTheProgram) {
  TempFolder root("orlumo-keychain-restart");
  auto keyring = Keyring::start(root.path);
  if (!keyring) GTEST_SKIP() << "gnome-keyring cannot start here: " << keyring.error();
  auto desktop = Desktop::get();
  if (!desktop) GTEST_SKIP() << "the desktop cannot start here: " << desktop.error();

  std::mt19937_64 random(std::random_device{}());
  const std::string key = fmt::format("sk-restart-{:016x}", random());
  const std::string ipc = "globalThis.__TRAVOLINE_IPC__";
  auto page = [&](shell::testing::Session& session, const std::string& promise) {
    auto answer = session.execute_async(settle(promise));
    EXPECT_TRUE(answer.has_value()) << (answer ? "" : answer.error());
    return answer ? *answer : Json();
  };

  {
    auto settings = (*desktop)->session(ORLUMO_BINARY, {"--automation=settings"});
    ASSERT_TRUE(settings.has_value()) << settings.error();
    Json chosen = page(**settings, ipc + ".invoke('set_ai', { provider: 'openAi', model: '' })");
    ASSERT_EQ(chosen["ok"]["provider"], "openAi") << chosen.dump();
    Json set = page(**settings, ipc + ".invoke('set_ai_key', { key: " + Json(key).dump() + " })");
    ASSERT_EQ(set["ok"]["keyHint"], key.substr(key.size() - 4)) << set.dump();
    ASSERT_TRUE(end_program()) << "the program did not end on SIGTERM";
  }
  auto labels = item_labels(kIdentifier, "ai-openai");
  ASSERT_TRUE(labels.has_value()) << labels.error();
  EXPECT_EQ(labels->size(), 1u) << "the key is an item of the keyring";

  {
    auto library = (*desktop)->session(ORLUMO_BINARY, {"--automation=library"});
    ASSERT_TRUE(library.has_value()) << library.error();
    EXPECT_EQ(page(**library, ipc + ".invoke('translation_target', {})"),
              (Json{{"ok", {{"provider", "openAi"}, {"baseUrl", nullptr}, {"setUp", true}}}}));
    EXPECT_TRUE(end_program());
  }

  for (const char* folder : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
    const char* where = std::getenv(folder);
    ASSERT_NE(where, nullptr);
    EXPECT_EQ(files_holding(where, key), std::vector<fs::path>{}) << "the key went to a file under " << where;
  }
}

}  // namespace

int main(int argc, char** argv) {
  shell::testing::in_own_session(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
