// The crash-log handlers for real: a small program installs them and dies by a signal; its
// logs are read back as the next launch reads them and sent to a loopback service.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "base/testing/certificates.hpp"
#include "base/testing/https_server.hpp"
#include "base/testing/scratch.hpp"
#include "recorder_core/capture/pii.hpp"
#include "recorder_core/report.hpp"
#include "recorder_core/report/native.hpp"
#include "recorder_core/report/native/platform/crash_logs.hpp"
#include "recorder_core/report/send.hpp"

extern char** environ;

namespace recorder_core::report::native::platform {
namespace {

namespace fsys = std::filesystem;
using namespace std::chrono_literals;
using base::json::Value;

constexpr const char* kApp = "com.example.orlumo";
// The sanitizers catch fatal signals themselves; the program must meet its own handlers.
constexpr const char* kSanitizersStandAside =
    "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:detect_leaks=0";

// Runs the crash program with `env` put over the test's environment; its wait status.
int run_crash_program(const std::string& how, const std::vector<std::string>& env_over,
                      const std::vector<std::string>& more = {}) {
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& over : env_over) replaced = replaced || over.starts_with(name + "=");
    if (!replaced) env_text.push_back(entry);
  }
  env_text.insert(env_text.end(), env_over.begin(), env_over.end());
  std::vector<char*> env;
  for (auto& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  std::vector<std::string> args = {ORLUMO_REPORT_CRASH_PROGRAM, kApp, how};
  args.insert(args.end(), more.begin(), more.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, ORLUMO_REPORT_CRASH_PROGRAM, &quiet, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

std::vector<fsys::path> logs_in(const fsys::path& folder) {
  std::vector<fsys::path> out;
  std::error_code ec;
  for (fsys::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) out.push_back(it->path());
  std::sort(out.begin(), out.end());
  return out;
}

// A loopback report service that answers every post, and its authority's roots in a file.
struct Service {
  base::testing::Identity authority = base::testing::authority();
  base::testing::HttpsServer server{base::testing::signed_by(authority)};
  explicit Service(const fsys::path& roots) {
    base::testing::write_pem(roots, authority);
    server.then([](base::testing::Peer& p) {
      p.read_request();
      p.send(base::testing::answer_with(200, "{}"));
    });
  }
  std::string address() const {
    return "https://0123456789abcdef0123456789abcdef@127.0.0.1:" + std::to_string(server.port()) + "/42";
  }
};

struct Death {
  const char* how;
  int signal;
  const char* cause;
  const char* function;  // an in-app frame's
};
const std::vector<Death> kDeaths = {
    {"segv", SIGSEGV, "SEGV_MAPERR SIGSEGV SIGNAL", "crash_by_segv"},
    {"bus", SIGBUS, "SI_TKILL SIGBUS SIGNAL", "crash_by_bus"},
    {"fpe", SIGFPE, "SI_TKILL SIGFPE SIGNAL", "crash_by_fpe"},
    {"abort", SIGABRT, "SI_TKILL SIGABRT SIGNAL", "crash_by_abort"},
};

// Home and state folders whose names hold an e-mail address and a phone number.
class CrashLogsForReal : public base::test_files::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    home_ = dir_ / ("home " + email_);
    state_ = dir_ / ("state " + phone_);
    fsys::create_directories(home_);
    fsys::create_directories(state_);
  }
  std::vector<std::string> env() const {
    return {"HOME=" + home_.string(), "XDG_STATE_HOME=" + state_.string(),
            "XDG_DATA_HOME=" + (home_ / ".local" / "share").string(), std::string("ASAN_OPTIONS=") + kSanitizersStandAside,
            std::string("UBSAN_OPTIONS=") + kSanitizersStandAside};
  }
  fsys::path folder() const { return state_ / kApp / "crash-logs"; }
  // Each death of the table, in turn.
  void die_each() {
    for (const Death& d : kDeaths) {
      const std::size_t before = logs_in(folder()).size();
      const int status = run_crash_program(d.how, env());
      ASSERT_TRUE(WIFSIGNALED(status)) << d.how << ": status " << status;
      EXPECT_EQ(WTERMSIG(status), d.signal) << d.how;
      ASSERT_EQ(logs_in(folder()).size(), before + 1) << d.how << ": one log";
    }
  }

  const std::string email_ = "ana.lopez@example.com";
  const std::string phone_ = "+1 415 555 0199";
  fsys::path home_;
  fsys::path state_;
};


TEST_F(CrashLogsForReal, EachDeathLeavesOneLogTheNextLaunchReads) {
  die_each();
  struct stat st {};
  ASSERT_EQ(::stat(folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  const auto logs = logs_in(folder());
  ASSERT_EQ(logs.size(), kDeaths.size());
  for (const auto& log : logs) {
    EXPECT_EQ(base::test_files::mode_of(log), 0600u) << log;
    const std::string name = log.filename();
    EXPECT_TRUE(name.starts_with("orlumo-20") && name.ends_with(".ips")) << name;
    const std::string text = base::test_files::slurp(log);
    auto event = event_of(text, kApp);
    ASSERT_TRUE(event) << text;
    const Value& exception = (*event)["exception"][0];
    const std::string cause = exception["value"];
    auto death = std::find_if(kDeaths.begin(), kDeaths.end(), [&](const Death& d) { return cause == d.cause; });
    ASSERT_NE(death, kDeaths.end()) << cause;
    bool named = false;
    for (const Value& frame : exception["stacktrace"]["frames"]) {
      if (frame["in_app"] == true && frame.contains("function")) {
        named = named || frame["function"].get<std::string>().find(death->function) != std::string::npos;
      }
    }
    EXPECT_TRUE(named) << death->how << ": " << text;
    // Neither folder's name, nor any path, is in the log.
    EXPECT_EQ(text.find(email_), std::string::npos);
    EXPECT_EQ(text.find(phone_), std::string::npos);
    EXPECT_EQ(text.find('/'), std::string::npos) << text;
  }
}

TEST_F(CrashLogsForReal, SentToTheServiceTheyCarryNoPersonalInformation) {
  // The detectors would notice both names.
  ASSERT_FALSE(capture::pii::find(email_).value().empty());
  ASSERT_FALSE(capture::pii::find(phone_).value().empty());
  die_each();

  Service service(dir_ / "roots.pem");
  auto& server = service.server;
  auto settings = std::make_shared<SendSettings>();
  settings->http.ca_file = dir_ / "roots.pem";
  auto scoped = send_settings_seam().scoped(settings);
  ::setenv("XDG_STATE_HOME", state_.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home_ / ".local" / "share").c_str(), 1);
  reset_for_tests();
  auto logs = std::shared_ptr<CrashLogs>(host_crash_logs());
  auto scoped_logs = crash_logs_seam().scoped(logs);
  start(true, service.address());
  report_since_last_launch(kApp);
  join_for_tests();
  ASSERT_TRUE(CLIENT.load()->flush(10s));
  ::unsetenv("XDG_STATE_HOME");
  ::unsetenv("XDG_DATA_HOME");
  reset_for_tests();

  server.wait_done(kDeaths.size());
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), kDeaths.size());
  for (const std::string& request : requests) {
    const std::string body = request.substr(request.find("\r\n\r\n") + 4);
    EXPECT_EQ(body.find(email_), std::string::npos) << body;
    EXPECT_EQ(body.find(phone_), std::string::npos) << body;
    EXPECT_NE(body.find("\"type\":\"native\""), std::string::npos) << body;
    const auto found = capture::pii::find(body);
    ASSERT_TRUE(found) << "the search was withheld";
    EXPECT_TRUE(found->empty()) << found->size() << " findings, the first at byte "
                                << (found->empty() ? 0 : found->front().range.start) << " of " << body;
  }
  const auto record = base::test_files::slurp(home_ / ".local" / "share" / kApp / std::string(RECORD));
  EXPECT_EQ(record, logs_in(folder()).back().filename().string());
}

TEST_F(CrashLogsForReal, AnEscapedExceptionIsOnePanicReportAndNoLog) {
  Service service(dir_ / "roots.pem");
  auto& server = service.server;
  const int status = run_crash_program("panic", env(), {service.address(), (dir_ / "roots.pem").string()});
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  EXPECT_TRUE(logs_in(folder()).empty()) << "one death, one report";

  server.wait_done(1);
  ASSERT_EQ(server.requests().size(), 1u);
  const std::string body = server.requests()[0].substr(server.requests()[0].find("\r\n\r\n") + 4);
  const Value event = Value::parse(body.substr(body.rfind('\n') + 1));
  EXPECT_EQ(event["level"], "fatal");
  ASSERT_EQ(event["exception"].size(), 1u);
  const Value& panic = event["exception"][0];
  EXPECT_EQ(panic["type"], "panic");
  EXPECT_FALSE(panic.contains("value")) << "the message stays home";
  EXPECT_EQ(body.find(email_), std::string::npos);
  bool named = false;
  for (const Value& frame : panic["stacktrace"]["frames"]) {
    for (const auto& [key, _] : frame.items()) {
      EXPECT_TRUE(key == "function" || key == "module" || key == "lineno" || key == "in_app") << key;
    }
    named = named || (frame["in_app"] == true &&
                      frame.value("function", std::string()).find("crash_program::crash_by_panic") != std::string::npos);
  }
  EXPECT_TRUE(named) << body;
}

TEST_F(CrashLogsForReal, TheFolderKeepsTheNewest20) {
  fsys::create_directories(folder());
  for (int i = 0; i < 25; ++i) {
    base::test_files::plant(folder() / ("orlumo-2020-01-01-0000" + std::to_string(10 + i) + ".ips"), "x");
  }
  base::test_files::plant(folder() / "notes.txt", "kept");
  const int status = run_crash_program("abort", env());
  ASSERT_TRUE(WIFSIGNALED(status));
  const auto left = logs_in(folder());
  ASSERT_EQ(left.size(), 21u);  // 20 logs and the other file
  EXPECT_EQ(left.front().filename(), "notes.txt");
  EXPECT_EQ(left[1].filename(), "orlumo-2020-01-01-000016.ips") << "the oldest went";
  EXPECT_TRUE(left.back().filename().string().starts_with("orlumo-20"));
}

}  // namespace
}  // namespace recorder_core::report::native::platform
