// Rewrites of a saved guide's manifest, each from the old bytes to the new.
#include "recorder_core/session/manifest/rewrites.hpp"

#include <algorithm>

#include "recorder_core/session/manifest/reading.hpp"
#include "recorder_core/session/store/layout.hpp"

namespace recorder_core::session::manifest {

namespace {

// The manifest written over its own value and parsed again, for edits at the JSON level.
std::optional<Value> rewritten_value(std::string_view bytes) {
  auto loaded = parse(bytes);
  if (!loaded) return std::nullopt;
  auto written = loaded->manifest.to_bytes(loaded->json);
  if (!written) return std::nullopt;
  auto json = base::json::parse(*written, read_options());
  if (!json) return std::nullopt;
  return std::move(*json);
}

}  // namespace

std::optional<Appended> appended(std::string_view guide, const Manifest& recording) {
  auto loaded = parse(guide);
  if (!loaded) return std::nullopt;
  Manifest& m = loaded->manifest;
  // Text steps are numbered too, so the next number clears every one the guide uses.
  std::uint64_t highest = 0;
  for (const auto& s : m.steps) {
    highest = std::max(highest, s.seq);
    for (const auto& t : s.after) highest = std::max(highest, t.seq);
  }
  for (auto seq : m.removed) highest = std::max(highest, seq);
  std::uint64_t next = highest + 1;

  Appended out;
  for (const auto& step : recording.steps) {
    if (store::covering_parts(step.frame.file)) return std::nullopt;
    if (step.display >= recording.recording.displays.size()) return std::nullopt;
    const Display& display = recording.recording.displays[step.display];
    auto& displays = m.recording.displays;
    auto at = std::find(displays.begin(), displays.end(), display);
    const std::uint64_t position = static_cast<std::uint64_t>(at - displays.begin());
    if (at == displays.end()) displays.push_back(display);

    Step copy = step;
    copy.index = m.steps.size();
    copy.seq = next++;
    copy.display = position;
    copy.frame.file = store::frame_name(copy.seq);
    for (auto& t : copy.after) {
      t.seq = next++;
      t.uid.reset();
    }
    out.renames.emplace_back(step.frame.file, copy.frame.file);
    m.steps.push_back(std::move(copy));
  }
  m.v = std::max(m.v, recording.v);
  m.recording.accounting.captured += recording.steps.size();
  if (!m.check()) return std::nullopt;
  auto bytes = m.to_bytes(loaded->json);
  if (!bytes) return std::nullopt;
  out.bytes = std::move(*bytes);
  return out;
}

std::optional<std::string> repaired(std::string_view bytes, std::uint64_t seq, const Value& repair) {
  auto json = rewritten_value(bytes);
  if (!json) return std::nullopt;
  auto steps = json->find("steps");
  if (steps == json->end() || !steps->is_array()) return std::nullopt;
  for (auto& step : *steps) {
    if (!step.is_object()) continue;
    auto s = step.find("seq");
    if (s == step.end() || !s->is_number_unsigned() || s->get<std::uint64_t>() != seq) continue;
    step["repair"] = repair;
    return print(std::move(*json));
  }
  return std::nullopt;
}

std::optional<std::string> retitled(std::string_view bytes, const std::optional<std::string>& title) {
  auto loaded = parse(bytes);
  if (!loaded) return std::nullopt;
  loaded->manifest.recording.title = title;
  return loaded->manifest.to_bytes(loaded->json);
}

std::optional<std::string> collected(std::string_view bytes, const std::optional<std::string>& name) {
  auto json = rewritten_value(bytes);
  if (!json) return std::nullopt;
  std::optional<std::string> cleaned = name ? collection_name(*name) : std::nullopt;
  if (cleaned) {
    (*json)["collection"] = *cleaned;
  } else {
    json->erase("collection");
  }
  return print(std::move(*json));
}

std::optional<std::string> discarded(std::string_view bytes) {
  auto loaded = parse(bytes);
  if (!loaded) return std::nullopt;
  loaded->manifest.recording.end = End{End::How::discarded, recording::EndReason::other};
  return loaded->manifest.to_bytes(loaded->json);
}

}  // namespace recorder_core::session::manifest
