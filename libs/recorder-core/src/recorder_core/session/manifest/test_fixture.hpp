#pragma once
// A small valid manifest for tests, and edits of it by JSON pointer.
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace recorder_core::session::manifest::testing {

inline constexpr std::string_view kStep = R"({"index": 0, "seq": 1, "capturedAt": 1000, "action": "click",
  "kind": {"button": "left", "count": 1,
           "modifiers": {"control": false, "option": false, "shift": false, "command": false}},
  "title": "Click OK", "click": {"x": 10, "y": 20}, "marker": {"pixelX": 20, "pixelY": 40},
  "frame": {"file": "step-000001.webp", "pixelWidth": 800, "pixelHeight": 600, "scale": 2},
  "display": 0, "accessibilityGranted": true})";

inline std::string manifest_text(std::string_view steps = kStep, std::string_view v = "1") {
  return std::string(R"({"v": )") + std::string(v) +
         R"(, "recording": {"appVersion": "1.5.1", "startedAt": 1000,
    "displays": [{"x": 0, "y": 0, "width": 1440, "height": 900, "scale": 2}],
    "accounting": {"captured": 1, "dropped": 0, "ignored": 0}},
  "steps": [)" +
         std::string(steps) + R"(], "removed": []})";
}

inline base::json::Value json(std::string_view text) {
  auto v = base::json::parse(text);
  return v ? *v : base::json::Value();
}

// The manifest with the value at `pointer` replaced by `raw` JSON text, or removed when none.
inline std::string edited(std::string_view base, const std::string& pointer,
                          std::optional<std::string_view> raw) {
  auto v = json(base);
  base::json::Value::json_pointer p(pointer);
  if (raw) {
    v[p] = json(*raw);
  } else {
    v[p.parent_pointer()].erase(p.back());
  }
  auto text = base::json::write(v);
  return text ? *text : std::string();
}

}  // namespace recorder_core::session::manifest::testing
