// The keychain against the real Secret Service, and without one. Each world runs in a process
// of its own, as a session bus, once reached, stays the process's for good:
//   keyring     a private session bus with gnome-keyring's Secret Service, unlocked;
//   no-service  a private session bus that has no Secret Service and activates nothing;
//   no-bus      no session bus at all.
// Every world has its own HOME and XDG folders, and no display to start a bus or a prompt on.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

#include "base/ids.hpp"
#include "base/testing/scratch.hpp"
#include "keyring.hpp"
#include "recorder_core/identity.hpp"
#include "travoline_orlumo/keychain.hpp"
#include "travoline_orlumo/keychain/testing/cases.hpp"
#include "travoline_orlumo/testing/ai_settings.hpp"

extern char** environ;

namespace travoline_orlumo::keychain {
namespace {

namespace fs = std::filesystem;
using base::test_files::slurp;
using testing::files_holding;
using testing::Keyring;
using testing::TempFolder;

using Answer = std::expected<std::optional<std::string>, Failed>;

constexpr const char* kWorldVariable = "ORLUMO_KEYCHAIN_WORLD";
constexpr const char* kRootVariable = "ORLUMO_KEYCHAIN_ROOT";

struct World {
  const char* name;
  const char* suite;
  bool bus;
};
constexpr World kWorlds[] = {
    {"keyring", "KeychainOnItsOwnKeyring", true},
    {"no-service", "KeychainWithoutASecretService", true},
    {"no-bus", "KeychainWithoutABus", false},
};

fs::path world_root() { return std::getenv(kRootVariable); }

// The one keyring of the keyring world, started on first use.
std::expected<Keyring*, std::string> own_keyring() {
  static std::optional<std::expected<Keyring, std::string>> started;
  if (!started) started.emplace(Keyring::start(world_root() / "keyring"));
  if (!*started) return std::unexpected(started->error());
  return &**started;
}

#define REQUIRE_KEYRING()                                                               \
  if (auto keyring = own_keyring(); !keyring)                                           \
  GTEST_SKIP() << "gnome-keyring cannot start here: " << keyring.error()

std::string fresh_service() { return "org.travoline.keychain-test." + base::ids::random_id(); }

TEST(KeychainOnItsOwnKeyring, AnswersTheSharedCases) {
  REQUIRE_KEYRING();
  testing::run_cases([] {
    const std::string service = fresh_service();
    return [service](int which) -> std::shared_ptr<Keys> {
      return std::make_shared<Keychain>(service + "." + std::to_string(which));
    };
  });
}

TEST(KeychainOnItsOwnKeyring, OneItemPerAccountLabelledWithTheProductAndAccountOnly) {
  REQUIRE_KEYRING();
  const std::string service = fresh_service();
  Keychain keys(service);
  ASSERT_TRUE(keys.set("ai-openai", "sk-first-secret"));
  ASSERT_TRUE(keys.set("ai-openai", "sk-second-secret"));
  auto labels = testing::item_labels(service, "ai-openai");
  ASSERT_TRUE(labels.has_value()) << labels.error();
  ASSERT_EQ(labels->size(), 1u) << "a second set replaces the item";
  const std::string& label = labels->front();
  EXPECT_NE(label.find(recorder_core::identity::identity().name), std::string::npos) << label;
  EXPECT_NE(label.find("ai-openai"), std::string::npos) << label;
  EXPECT_EQ(label.find("secret"), std::string::npos) << label;
  ASSERT_TRUE(keys.remove("ai-openai"));
  labels = testing::item_labels(service, "ai-openai");
  ASSERT_TRUE(labels.has_value()) << labels.error();
  EXPECT_TRUE(labels->empty());
}

TEST(KeychainOnItsOwnKeyring, ASecretThatCouldNotComeBackTheSameIsRefused) {
  REQUIRE_KEYRING();
  struct Case {
    const char* meaning;
    std::string secret;
  };
  const Case cases[] = {
      {"a NUL byte would cut the text short", std::string("sk-\0tail", 8)},
      {"bytes that are not UTF-8 would read back as no item", "sk-\xff\xfe"},
  };
  Keychain keys(fresh_service());
  ASSERT_TRUE(keys.set("ai-custom", "sk-kept"));
  for (const Case& c : cases) {
    EXPECT_EQ(keys.set("ai-custom", c.secret), std::unexpected(Failed{})) << c.meaning;
    EXPECT_EQ(keys.get("ai-custom"), Answer("sk-kept")) << c.meaning << ": the old secret stays";
  }
}

TEST(KeychainOnItsOwnKeyring, TheProcessKeysAreTheApplicationsService) {
  REQUIRE_KEYRING();
  keys_seam().reset();
  ASSERT_TRUE(keychain::keys()->set("ai-gemini", "gm-of-the-process"));
  Keychain named(recorder_core::identity::identity().identifier);
  EXPECT_EQ(named.get("ai-gemini"), Answer("gm-of-the-process"));
  EXPECT_TRUE(named.remove("ai-gemini"));
  keys_seam().reset();
}

// Without a Secret Service: every call fails, at once, and the secret lands nowhere.

// The call's answer; the test program ends failed when it does not come back well inside
// D-Bus's own 25-second reply timeout, which is the wait this guards against.
template <class Call>
auto promptly(const char* what, Call call) -> decltype(call()) {
  auto promise = std::make_shared<std::promise<decltype(call())>>();
  auto answer = promise->get_future();
  std::thread([promise, call] { promise->set_value(call()); }).detach();
  if (answer.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    std::fprintf(stderr, "%s hung: a caller would wait on the keychain\n", what);
    std::_Exit(1);
  }
  return answer.get();
}

void every_operation_fails() {
  Keychain keys(recorder_core::identity::identity().identifier);
  struct Case {
    const char* operation;
    std::function<bool()> failed;
  };
  const Case cases[] = {
      {"get", [&] { return !keys.get("ai-openai").has_value(); }},
      {"set", [&] { return !keys.set("ai-openai", "sk-nowhere").has_value(); }},
      {"remove", [&] { return !keys.remove("ai-openai").has_value(); }},
      {"get after a failed set", [&] { return !keys.get("ai-openai").has_value(); }},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(promptly(c.operation, c.failed)) << c.operation << " answered as if there were a keychain";
  }
}

void set_ai_key_refuses_and_keeps_the_hint() {
  ai::testing::Settings s;
  // The hint of a key that was set while a keychain answered.
  ASSERT_NE(s.set_ai("openAi", "").find("gpt"), std::string::npos);
  ASSERT_NE(s.set_key("sk-old-key-0001").find("0001"), std::string::npos);
  const std::string before = slurp(s.file);

  auto scoped = keys_seam().scoped(std::make_shared<Keychain>(recorder_core::identity::identity().identifier));
  const std::string secret = "sk-never-kept-" + base::ids::random_id();
  EXPECT_EQ(promptly("set_ai_key", [&] { return s.set_key(secret); }), R"(!"keychain")");
  EXPECT_EQ(slurp(s.file), before) << "ai.json keeps its old hint";
  EXPECT_EQ(s.set_key(""), R"(!"keychain")") << "removing the key needs the keychain too";
  EXPECT_EQ(slurp(s.file), before);
  EXPECT_NE(s.call("translation_target", shell::Json::object(), "library").find(R"("setUp":false)"),
            std::string::npos);

  for (const fs::path& where : {world_root(), s.dir})
    EXPECT_EQ(files_holding(where, secret), std::vector<fs::path>{}) << "the secret went to a file under " << where;
}

TEST(KeychainWithoutASecretService, EveryOperationFailsAtOnce) { every_operation_fails(); }
TEST(KeychainWithoutASecretService, SetAiKeyRefusesKeychainAndKeepsTheOldHint) {
  set_ai_key_refuses_and_keeps_the_hint();
}
TEST(KeychainWithoutABus, EveryOperationFailsAtOnce) { every_operation_fails(); }
TEST(KeychainWithoutABus, SetAiKeyRefusesKeychainAndKeepsTheOldHint) { set_ai_key_refuses_and_keeps_the_hint(); }

// ---- the worlds ----

// A session bus that knows no service to start: a call to a missing name fails at once.
constexpr const char* kBusConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=@ROOT@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

std::vector<std::string> world_environment(const World& world, const fs::path& root) {
  std::vector<std::string> env;
  const std::vector<std::string> dropped = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                            "XDG_RUNTIME_DIR", "DISPLAY", "WAYLAND_DISPLAY",
                                            "DBUS_SESSION_BUS_ADDRESS", kWorldVariable, kRootVariable};
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    if (std::ranges::find(dropped, entry.substr(0, entry.find('='))) == dropped.end()) env.emplace_back(entry);
  }
  for (auto& setting : testing::private_folders(root)) env.push_back(std::move(setting));
  env.push_back(std::string(kWorldVariable) + "=" + world.name);
  env.push_back(std::string(kRootVariable) + "=" + root.string());
  return env;
}

// Runs this program's tests of `world` in a child; its exit code.
int run_world(const World& world, int argc, char** argv) {
  TempFolder root(std::string("orlumo-keychain-") + world.name);
  std::vector<std::string> args;
  if (world.bus) {
    std::string config = kBusConfig;
    config.replace(config.find("@ROOT@"), 6, root.path.string());
    std::ofstream(root.path / "bus.conf") << config;
    args = {"dbus-run-session", "--config-file=" + (root.path / "bus.conf").string(), "--"};
  }
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
  args.push_back(std::string("--gtest_filter=") + world.suite + ".*");
  std::vector<char*> argp;
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);
  std::vector<std::string> env = world_environment(world, root.path);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::printf("[ world    ] %s\n", world.name);
  std::fflush(stdout);
  pid_t pid = -1;
  if (int rc = posix_spawnp(&pid, argp[0], nullptr, nullptr, argp.data(), envp.data()); rc != 0) {
    std::printf("[  SKIPPED ] %s: %s cannot start: %s\n", world.name, argp[0], std::strerror(rc));
    return 0;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!fs::exists(root.path / "ran")) {
    std::printf("[  SKIPPED ] %s: no session bus could start here\n", world.name);
    return 0;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace
}  // namespace travoline_orlumo::keychain

int main(int argc, char** argv) {
  using namespace travoline_orlumo::keychain;
  if (std::getenv(kWorldVariable) != nullptr) {
    std::ofstream(world_root() / "ran") << "1";
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
  }
  int worst = 0;
  for (const World& world : kWorlds) worst = std::max(worst, run_world(world, argc, argv));
  return worst;
}
