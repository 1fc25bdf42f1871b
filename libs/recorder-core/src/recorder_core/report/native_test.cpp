#include "recorder_core/report/native.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "base/testing/scratch.hpp"
#include "recorder_core/report.hpp"
#include "recorder_core/report/native/platform/memory.hpp"
#include "recorder_core/report/recorded.hpp"
#include "recorder_core/report/scrub.hpp"

namespace recorder_core::report::native {
namespace {

using base::json::Value;
using base::test_files::plant;
namespace fsys = std::filesystem;

constexpr const char* kId = "com.example.orlumo";
// The pass reads the system's wall clock; the logs are dated from it.
const std::int64_t kNow = base::clock::system().wall_ms() / 1000;
constexpr std::int64_t kDay = 86'400;

void set_mtime(const fsys::path& p, std::int64_t seconds) {
  timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

std::string header(std::string bundle = kId, std::string bug_type = "309", std::string version = "1.5.1") {
  return Value{{"app_name", "orlumo"}, {"app_version", version}, {"bug_type", bug_type}, {"bundleID", bundle}}.dump();
}

Value body_with(Value frames, Value images) {
  return {{"exception", {{"type", "SEGV_MAPERR"}, {"signal", "SIGSEGV"}}},
          {"termination", {{"namespace", "SIGNAL"}}},
          {"faultingThread", 0},
          {"threads", Value::array({{{"frames", std::move(frames)}}})},
          {"usedImages", std::move(images)}};
}

std::string log_text(const std::string& head = header()) {
  return head + "\n" +
         body_with(Value::array({{{"imageIndex", 0}, {"symbol", "crash_here"}}}), Value::array({{{"name", "orlumo"}}}))
             .dump();
}

std::vector<std::string> names(const std::vector<fsys::path>& paths) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(p.filename());
  return out;
}

class NativeLogs : public base::test_files::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    logs_ = dir_ / "crash-logs";
    fsys::create_directories(logs_);
  }
  void put(const std::string& name, std::int64_t mtime = kNow - 60, const std::string& text = log_text()) {
    plant(logs_ / name, text);
    set_mtime(logs_ / name, mtime);
  }
  base::clock::VirtualClock clock_{kNow * 1000};
  fsys::path logs_;
};

TEST_F(NativeLogs, UnreadLogs) {
  struct Case {
    const char* meaning;
    std::optional<std::string> record;
    std::vector<std::string> unread;
  };
  put("orlumo-2026-01-01-000000.ips", kNow - 10 * kDay);
  put("orlumo-2026-01-05-000000.ips", kNow - 2 * kDay);
  put("orlumo-2026-01-05-000000-1.ips", kNow - kDay);
  put("orlumo-2026-01-06-000000.ips", kNow + kDay);  // a clock set back since
  put("other-2026-01-06-000000.ips");
  put("orlumo-2026-01-06-000000.txt");
  put("orlumo.ips");
  put("orlumo-\xff\xfe.ips");
  const std::vector<Case> cases = {
      {"no record: the last 7 days, not the future", std::nullopt,
       {"orlumo-2026-01-05-000000-1.ips", "orlumo-2026-01-05-000000.ips"}},
      {"a record: those after it by bytes", "orlumo-2026-01-05-000000.ips", {"orlumo-2026-01-06-000000.ips"}},
      {"a name extending the record sorts after it", "orlumo-2026-01-05-000000",
       {"orlumo-2026-01-05-000000-1.ips", "orlumo-2026-01-05-000000.ips", "orlumo-2026-01-06-000000.ips"}},
      {"a record with a trailing LF", "orlumo-2026-01-05-000000-1.ips\n",
       {"orlumo-2026-01-05-000000.ips", "orlumo-2026-01-06-000000.ips"}},
      {"an empty record: every log, whatever its age", "",
       {"orlumo-2026-01-01-000000.ips", "orlumo-2026-01-05-000000-1.ips", "orlumo-2026-01-05-000000.ips",
        "orlumo-2026-01-06-000000.ips"}},
      {"a record past them all", "orlumo-2027", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(names(unread(logs_, c.record, clock_)), c.unread) << c.meaning;
  EXPECT_TRUE(unread(dir_ / "missing", std::nullopt, clock_).empty());
}

TEST(EventOf, TheHeaderMustNameThisApplicationsCrashReport) {
  struct Case {
    const char* meaning;
    std::string text;
    bool event;
  };
  const std::vector<Case> cases = {
      {"this application's", log_text(), true},
      {"an empty version", log_text(header(kId, "309", "")), true},
      {"another bundleID", log_text(header("com.example.other")), false},
      {"another bug type", log_text(header(kId, "288")), false},
      {"a version with a blank", log_text(header(kId, "309", "1.5 beta")), false},
      {"a version with a plus", log_text(header(kId, "309", "1.5.1+2")), false},
      {"no line feed", header(), false},
      {"a header that is no object", "[]\n{}", false},
      {"a version that is no string",
       Value{{"app_version", 1}, {"bug_type", "309"}, {"bundleID", kId}}.dump() + "\n{}", false},
      {"a body that is no JSON", header() + "\n{\"exception\":", false},
  };
  for (const Case& c : cases) EXPECT_EQ(event_of(c.text, kId).has_value(), c.event) << c.meaning;

  const auto e = event_of(log_text(), kId);
  ASSERT_TRUE(e);
  EXPECT_EQ((*e)["release"], "orlumo@1.5.1");
  EXPECT_EQ((*e)["level"], "fatal");
  EXPECT_EQ((*e)["event_id"].get<std::string>().size(), 32u);
  EXPECT_EQ((*e)["exception"], Value::array({{{"type", "native"},
                                              {"value", "SEGV_MAPERR SIGSEGV SIGNAL"},
                                              {"stacktrace",
                                               {{"frames", Value::array({{{"function", "crash_here"},
                                                                          {"module", "orlumo"},
                                                                          {"in_app", true}}})}}}}}));
}

TEST(Cause, PlainPartsJoinedInOrder) {
  struct Case {
    Value body;
    std::string cause;
  };
  const std::vector<Case> cases = {
      {{{"exception", {{"type", "EXC_BAD_ACCESS"}, {"signal", "SIGSEGV"}}}, {"termination", {{"namespace", "SIGNAL"}}}},
       "EXC_BAD_ACCESS SIGSEGV SIGNAL"},
      {{{"exception", {{"type", "Exc_bad"}, {"signal", "SIGSEGV"}}}, {"termination", {{"namespace", "SIGNAL"}}}},
       "SIGSEGV SIGNAL"},
      {{{"exception", {{"type", std::string(33, 'A')}, {"signal", "SIGBUS"}}}}, "SIGBUS"},
      {{{"exception", {{"type", std::string(32, 'A')}}}}, std::string(32, 'A')},
      {{{"exception", {{"type", 11}, {"signal", ""}}}, {"termination", "SIGNAL"}}, ""},
      {Value::array(), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(cause(c.body), c.cause) << c.body.dump();
}

TEST(Stack, TheInnermost64OutermostFirst) {
  Value frames = Value::array();
  for (int i = 0; i < 100; ++i) frames.push_back({{"imageIndex", i % 2}, {"symbol", "f" + std::to_string(i)}});
  const Value trace = stack(body_with(frames, Value::array({{{"name", "orlumo"}}, {{"name", "libc.so.6"}}})));
  ASSERT_EQ(trace["frames"].size(), 64u);
  EXPECT_EQ(trace["frames"][0], (Value{{"function", "f63"}, {"module", "libc.so.6"}, {"in_app", false}}));
  EXPECT_EQ(trace["frames"][63], (Value{{"function", "f0"}, {"module", "orlumo"}, {"in_app", true}}));
}

TEST(Stack, ABadImageIndexLeavesTheModuleOut) {
  const Value images = Value::array({{{"name", "orlumo"}}, {{"name", 7}}});
  const Value frames = Value::array({{{"symbol", "missing"}},
                                     {{"symbol", "negative"}, {"imageIndex", -1}},
                                     {{"symbol", "fraction"}, {"imageIndex", 0.5}},
                                     {{"symbol", "text"}, {"imageIndex", "0"}},
                                     {{"symbol", "beyond"}, {"imageIndex", 2}},
                                     {{"symbol", "nameless"}, {"imageIndex", 1}},
                                     {{"imageIndex", 0}}});
  const Value trace = stack(body_with(frames, images));
  EXPECT_EQ(trace["frames"], Value::array({{{"module", "orlumo"}, {"in_app", true}},
                                           {{"function", "nameless"}, {"in_app", false}},
                                           {{"function", "beyond"}, {"in_app", false}},
                                           {{"function", "text"}, {"in_app", false}},
                                           {{"function", "fraction"}, {"in_app", false}},
                                           {{"function", "negative"}, {"in_app", false}},
                                           {{"function", "missing"}, {"in_app", false}}}));
  for (const Value& body : {Value{{"faultingThread", 1}, {"threads", Value::array({Value::object()})}},
                            Value{{"faultingThread", -1}, {"threads", Value::array()}},
                            Value{{"faultingThread", 0}, {"threads", Value::array({{{"frames", "x"}}})}}}) {
    EXPECT_EQ(stack(body), (Value{{"frames", Value::array()}})) << body.dump();
  }
}

// A client whose envelopes are kept, reports allowed.
class NativePass : public NativeLogs {
 protected:
  void SetUp() override {
    NativeLogs::SetUp();
    record_ = dir_ / "data" / std::string(RECORD);
    reset_for_tests();
    Options o;
    o.address = Address{"0123456789abcdef0123456789abcdef", "reports.example.net", "1"};
    o.before_send = scrub;
    o.transport = recording_into(recorded_);
    start_for_tests(std::move(o));
    ALLOWED = true;
  }
  void TearDown() override {
    join_for_tests();
    reset_for_tests();
    NativeLogs::TearDown();
  }
  std::vector<std::string> sent_symbols() {
    std::vector<std::string> out;
    for (const auto& e : recorded_->taken()) {
      out.push_back(e.event["exception"][0]["stacktrace"]["frames"][0]["function"]);
    }
    return out;
  }
  std::string log_named(const std::string& symbol) {
    return header() + "\n" +
           body_with(Value::array({{{"imageIndex", 0}, {"symbol", symbol}}}), Value::array({{{"name", "orlumo"}}})).dump();
  }
  fsys::path record_;
  std::shared_ptr<Recorded> recorded_ = std::make_shared<Recorded>();
};

TEST_F(NativePass, TheNewestFiveOfEightThenTheRecord) {
  for (int i = 1; i <= 8; ++i) put("orlumo-2026-01-0" + std::to_string(i) + "-000000.ips", kNow - 60, log_named("f" + std::to_string(i)));
  report_unread(logs_, record_, kId);
  EXPECT_EQ(sent_symbols(), (std::vector<std::string>{"f8", "f7", "f6", "f5", "f4"}));
  EXPECT_EQ(base::test_files::slurp(record_), "orlumo-2026-01-08-000000.ips");
  report_unread(logs_, record_, kId);
  EXPECT_EQ(recorded_->taken().size(), 5u) << "the other three are never sent";
}

TEST_F(NativePass, NoRecordAndAnOldLogSendsTheRecentNewestFirst) {
  put("orlumo-2026-01-01-000000.ips", kNow - 10 * kDay, log_named("old"));
  put("orlumo-2026-01-09-000000.ips", kNow - kDay, log_named("b"));
  put("orlumo-2026-01-10-000000.ips", kNow - 60, log_named("c"));
  report_unread(logs_, record_, kId);
  EXPECT_EQ(sent_symbols(), (std::vector<std::string>{"c", "b"}));
  EXPECT_EQ(base::test_files::slurp(record_), "orlumo-2026-01-10-000000.ips");
}

TEST_F(NativePass, BadLogsAreNotSentNothingCrashesAndTheRecordMovesOn) {
  std::string deep = header() + "\n";
  for (int i = 0; i < 10'000; ++i) deep += "[";
  put("orlumo-2026-01-01-000000.ips", kNow, log_text().substr(0, 120));
  put("orlumo-2026-01-02-000000.ips", kNow, deep);
  put("orlumo-2026-01-03-000000.ips", kNow, header() + "\n{\"exception\":{\"type\":\"\xff\xfe\"}}");
  put("orlumo-2026-01-04-000000.ips", kNow, log_text().substr(0, log_text().find('\n')));
  base::test_files::plant_sparse(logs_ / "orlumo-2026-01-05-000000.ips", (1 << 20) + 1);
  plant(dir_ / "elsewhere.ips", log_named("through_a_link"));
  fsys::create_symlink(dir_ / "elsewhere.ips", logs_ / "orlumo-2026-01-06-000000.ips");
  fsys::create_directories(record_.parent_path());
  plant(record_, "");  // an empty record: all are unread
  report_unread(logs_, record_, kId);
  EXPECT_TRUE(recorded_->taken().empty());
  EXPECT_EQ(base::test_files::slurp(record_), "orlumo-2026-01-06-000000.ips");
}

TEST_F(NativePass, NothingIsReadWhileReportsAreOffOrTheClientCannotSend) {
  auto logs = std::make_shared<platform::MemoryCrashLogs>(logs_);
  auto scoped = platform::crash_logs_seam().scoped(logs);
  put("orlumo-2026-01-01-000000.ips", kNow, log_named("f"));
  ::setenv("XDG_DATA_HOME", (dir_ / "xdg").c_str(), 1);
  ALLOWED = false;
  report_since_last_launch(kId);
  join_for_tests();
  EXPECT_FALSE(fsys::exists(dir_ / "xdg"));
  reset_for_tests();
  start_for_tests(Options{});  // no address: the client cannot send
  ALLOWED = true;
  report_since_last_launch(kId);
  join_for_tests();
  EXPECT_FALSE(fsys::exists(dir_ / "xdg"));
  ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace recorder_core::report::native
