#include "recorder_core/report/scrub.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace recorder_core::report {
namespace {

using base::json::Value;

// The six fields every event keeps, as the client fills them.
Value base_event() {
  return {{"event_id", "0123456789abcdef0123456789abcdef"},
          {"timestamp", "2026-05-04T03:02:01.000Z"},
          {"platform", "native"},
          {"release", "travoline-orlumo@1.5.1"},
          {"environment", "production"},
          {"sdk", {{"name", "orlumo-report"}, {"version", "1.5.1"}}}};
}

Value with(Value event, const Value& more) {
  for (auto& [k, v] : more.items()) event[k] = v;
  return event;
}

Value native_with_value(const std::string& value) {
  return with(base_event(), {{"exception", Value::array({{{"type", "native"}, {"value", value}}})}});
}

TEST(Scrub, EventsAreRebuiltFromTheirAllowList) {
  struct Case {
    const char* meaning;
    Value event;
    std::optional<Value> left;  // none: not sent
  };
  const Value kept = base_event();
  const std::vector<Case> cases = {
      {"usage: allowed extras kept, others and everything else dropped",
       with(base_event(), {{"level", "info"},
                           {"message", "usage.recording_finished"},
                           {"extra", {{"steps", 12}, {"seconds", 90}, {"title", "Quarterly report"}}},
                           {"user", {{"email", "ana@example.com"}}},
                           {"tags", {{"host", "desk"}}},
                           {"server_name", "desk"}}),
       with(kept, {{"level", "info"}, {"message", "usage.recording_finished"}, {"extra", {{"steps", 12}, {"seconds", 90}}}})},
      {"usage: a negative, a fraction and a text are dropped",
       with(base_event(), {{"level", "info"},
                           {"message", "usage.recording_finished"},
                           {"extra", {{"steps", 3}, {"seconds", -1}, {"dropped", 1.5}, {"dropped_behind", "2"}}}}),
       with(kept, {{"level", "info"}, {"message", "usage.recording_finished"}, {"extra", {{"steps", 3}}}})},
      {"usage: another name's extras are not this one's",
       with(base_event(), {{"level", "info"}, {"message", "usage.polished"}, {"extra", {{"steps", 4}, {"seconds", 9}}}}),
       with(kept, {{"level", "info"}, {"message", "usage.polished"}, {"extra", {{"steps", 4}}}})},
      {"a usage name with a trailing blank is no usage event",
       with(base_event(), {{"level", "info"}, {"message", "usage.recording_finished "}, {"extra", {{"steps", 1}}}}),
       std::nullopt},
      {"a plain message never leaves", with(base_event(), {{"level", "error"}, {"message", "something went wrong"}}),
       std::nullopt},
      {"a panic: one panic exception, no message, four-field frames, level fatal",
       with(base_event(),
            {{"level", "error"},
             {"message", "called unwrap on /home/ana"},
             {"threads", Value::array()},
             {"exception",
              Value::array({{{"type", "std::runtime_error"},
                             {"value", "no such file /home/ana/x"},
                             {"mechanism", {{"handled", false}}},
                             {"stacktrace",
                              {{"frames", Value::array({{{"function", "main"},
                                                         {"module", "orlumo"},
                                                         {"lineno", 7},
                                                         {"in_app", true},
                                                         {"abs_path", "/home/ana/src/main.cpp"},
                                                         {"vars", {{"user", "ana"}}}}})},
                               {"registers", {{"rip", "0x1"}}}}}}})}}),
       with(kept, {{"level", "fatal"},
                   {"exception",
                    Value::array({{{"type", "panic"},
                                   {"stacktrace",
                                    {{"frames", Value::array({{{"function", "main"},
                                                               {"module", "orlumo"},
                                                               {"lineno", 7},
                                                               {"in_app", true}}})}}}}})}})},
      {"native: two words of capitals keep their value", native_with_value("EXC_BAD_ACCESS SIGSEGV"),
       with(kept, {{"level", "fatal"},
                   {"exception", Value::array({{{"type", "native"}, {"value", "EXC_BAD_ACCESS SIGSEGV"}}})}})},
      {"native: two blanks lose it", native_with_value("SEGV_MAPERR  SIGSEGV"),
       with(kept, {{"level", "fatal"}, {"exception", Value::array({{{"type", "native"}}})}})},
      {"native: a lower-case letter loses it", native_with_value("SEGV_MAPERR SIGSEGv"),
       with(kept, {{"level", "fatal"}, {"exception", Value::array({{{"type", "native"}}})}})},
      {"native: a word of 33 characters loses it", native_with_value(std::string(33, 'A') + " SIGSEGV"),
       with(kept, {{"level", "fatal"}, {"exception", Value::array({{{"type", "native"}}})}})},
      {"native: a word of 32 characters keeps it", native_with_value(std::string(32, 'A')),
       with(kept, {{"level", "fatal"}, {"exception", Value::array({{{"type", "native"}, {"value", std::string(32, 'A')}}})}})},
      {"native: a trailing blank loses it", native_with_value("SIGSEGV "),
       with(kept, {{"level", "fatal"}, {"exception", Value::array({{{"type", "native"}}})}})},
      {"an empty exception list is not sent", with(base_event(), {{"exception", Value::array()}}), std::nullopt},
  };
  for (const Case& c : cases) {
    auto left = scrub(c.event);
    EXPECT_EQ(left, c.left) << c.meaning << "\n got: " << (left ? left->dump() : "none");
  }
}

TEST(Scrub, FramesOnlyKeepsFourFieldsOfEachFrame) {
  const Value trace = {{"frames", Value::array({{{"function", "f"}, {"package", "/usr/lib/x.so"}, {"instruction_addr", "0x1"}},
                                                {{"module", "libc.so.6"}, {"in_app", false}},
                                                "not a frame"})},
                       {"registers", {{"rip", "0x2"}}}};
  EXPECT_EQ(frames_only(trace), (Value{{"frames", Value::array({{{"function", "f"}},
                                                                {{"module", "libc.so.6"}, {"in_app", false}}})}}));
  EXPECT_EQ(frames_only(Value("x")), (Value{{"frames", Value::array()}}));
}

}  // namespace
}  // namespace recorder_core::report
