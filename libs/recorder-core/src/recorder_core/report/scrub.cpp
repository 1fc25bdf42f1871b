#include "recorder_core/report/scrub.hpp"

#include <array>
#include <string_view>
#include <utility>
#include <vector>

namespace recorder_core::report {
namespace {

using base::json::Value;

struct UsageName {
  std::string_view name;
  std::vector<std::string_view> extras;
};

const std::vector<UsageName>& usage_names() {
  static const std::vector<UsageName> names = {
      {"usage.recording_finished",
       {"steps", "seconds", "dropped", "dropped_behind", "dropped_no_screenshot", "dropped_not_redacted",
        "dropped_redaction_behind", "dropped_not_saved", "dropped_after_stop", "dropped_not_allowed",
        "dropped_as_administrator", "text_on_card"}},
      {"usage.upload_finished", {"steps", "seconds", "added", "linked"}},
      {"usage.polished", {"steps"}},
  };
  return names;
}

bool non_negative_integer(const Value& v) {
  return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
}

bool word_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// Words of 1 to 32 of A-Z, 0-9 and "_", separated by single spaces.
bool plain_words(std::string_view text) {
  std::size_t word = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ') {
      if (word == 0 || i + 1 == text.size()) return false;
      word = 0;
    } else if (!word_char(text[i]) || ++word > 32) {
      return false;
    }
  }
  return word > 0;
}

Value reduced_exception(const Value& captured) {
  const bool native = captured.contains("type") && captured["type"] == "native";
  Value out = {{"type", native ? "native" : "panic"}};
  if (native && captured.contains("value") && captured["value"].is_string() &&
      plain_words(captured["value"].get_ref<const std::string&>())) {
    out["value"] = captured["value"];
  }
  if (captured.contains("stacktrace")) out["stacktrace"] = frames_only(captured["stacktrace"]);
  return out;
}

}  // namespace

Value frames_only(const Value& stacktrace) {
  Value frames = Value::array();
  if (stacktrace.is_object() && stacktrace.contains("frames") && stacktrace["frames"].is_array()) {
    for (const Value& frame : stacktrace["frames"]) {
      if (!frame.is_object()) continue;
      Value kept = Value::object();
      for (const char* key : {"function", "module", "lineno", "in_app"}) {
        if (frame.contains(key)) kept[key] = frame[key];
      }
      frames.push_back(std::move(kept));
    }
  }
  return {{"frames", std::move(frames)}};
}

std::optional<Value> scrub(Value event) {
  if (!event.is_object()) return std::nullopt;
  Value out = Value::object();
  for (const char* key : {"event_id", "timestamp", "platform", "release", "environment", "sdk"}) {
    if (event.contains(key)) out[key] = std::move(event[key]);
  }
  if (event.contains("message") && event["message"].is_string()) {
    const auto& message = event["message"].get_ref<const std::string&>();
    for (const UsageName& usage : usage_names()) {
      if (message != usage.name) continue;
      out["message"] = message;
      if (event.contains("level")) out["level"] = event["level"];
      Value extra = Value::object();
      if (event.contains("extra") && event["extra"].is_object()) {
        for (std::string_view name : usage.extras) {
          auto found = event["extra"].find(name);
          if (found != event["extra"].end() && non_negative_integer(*found)) extra[std::string(name)] = *found;
        }
      }
      out["extra"] = std::move(extra);
      return out;
    }
  }
  Value exceptions = Value::array();
  if (event.contains("exception") && event["exception"].is_array()) {
    for (const Value& e : event["exception"]) {
      if (e.is_object()) exceptions.push_back(reduced_exception(e));
    }
  }
  if (exceptions.empty()) return std::nullopt;
  out["exception"] = std::move(exceptions);
  out["level"] = "fatal";
  return out;
}

}  // namespace recorder_core::report
