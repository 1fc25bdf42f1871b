#pragma once
// A small valid manifest for tests, as the manifest's writer gives it, and edits of it by JSON
// pointer.
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/json_fields.hpp"
#include "recorder_core/session/manifest/reading.hpp"
#include "recorder_core/session/manifest/records.hpp"

namespace recorder_core::session::manifest::testing {

inline base::json::Value json(std::string_view text) {
  auto v = base::json::parse(text);
  return v ? *v : base::json::Value();
}

inline std::string compact(const base::json::Value& v) {
  auto text = base::json::write(v);
  return text ? *text : std::string();
}

// A click on a button, in frame 1 of display 0.
inline Step click_step() {
  Step s;
  s.seq = 1;
  s.capturedAt = 1000;
  s.title = "Click OK";
  s.click = Point{10, 20};
  s.marker = Pixel{20, 40};
  s.frame = FrameFile{"step-000001.webp", 800, 600, 2, {}};
  s.accessibilityGranted = true;
  return s;
}

// The step's written object.
inline const std::string kStep = compact(base::json::to_value(click_step()));

// A recording of one display; its steps and its version given as JSON text.
inline std::string manifest_text(std::string_view steps = kStep, std::string_view v = "1") {
  Manifest m;
  m.recording.appVersion = "1.5.1";
  m.recording.startedAt = 1000;
  m.recording.displays = {Display{0, 0, 1440, 900, 2}};
  m.recording.accounting.captured = 1;
  auto value = base::json::to_value(m);
  value["v"] = json(v);
  value["steps"] = json("[" + std::string(steps) + "]");
  return compact(value);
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
  return compact(v);
}

}  // namespace recorder_core::session::manifest::testing
