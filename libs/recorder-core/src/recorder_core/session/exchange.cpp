#include "recorder_core/session/exchange.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>
#include <variant>

#include "recorder_core/capture/element.hpp"
#include "recorder_core/capture/frame.hpp"
#include "recorder_core/session/library.hpp"
#include "recorder_core/session/manifest/reading.hpp"
#include "recorder_core/session/manifest/rewrites.hpp"
#include "recorder_core/session/store/filing.hpp"
#include "recorder_core/session/store/holds.hpp"
#include "recorder_core/session/store/layout.hpp"

namespace recorder_core::session::exchange {

namespace {

using capture::element::clean_to;

constexpr std::size_t kTitleMost = 120;
constexpr std::size_t kGuideTitleMost = 200;
constexpr std::size_t kDescriptionMost = 2000;
constexpr std::size_t kNameMost = 120;
// The version an imported guide says it was written by.
constexpr std::string_view kImportedBy = "1.5.1";

}  // namespace

std::optional<Outgoing> outgoing(const std::filesystem::path& root, std::string_view id) {
  auto held = store::guide_held(root, id);
  if (!held) return std::nullopt;
  const auto* readable = std::get_if<store::Readable>(&*held);
  if (!readable) return std::nullopt;
  const manifest::Manifest& m = readable->manifest;
  Outgoing out;
  out.steps = library::drafted(root, id, m, [](const std::string&) { return std::string(); });
  if (out.steps.size() != m.steps.size()) return std::nullopt;
  // Repairs and the collection come from the file as it is now; without it, the guide goes
  // out without them.
  std::vector<std::pair<std::uint64_t, manifest::Value>> repairs;
  if (auto again = store::guide_manifest(root, id)) {
    repairs = manifest::repairs(again->second);
    if (auto json = base::json::parse(again->second, manifest::read_options()))
      out.collection = manifest::Kept::collection(*json);
  }
  for (const draft::DraftStep& step : out.steps) {
    std::optional<base::json::Value> repair;
    for (const auto& [seq, value] : repairs)
      if (seq == step.seq) repair = value;
    out.repairs.push_back(std::move(repair));
  }
  out.title = library::title_of(m);
  out.system = m.recording.system;
  out.zoom_enabled = m.recording.zoomEnabled;
  return out;
}

namespace {

// A percent of the frame, 0 for a value that is no number.
double percent(double v) {
  if (!std::isfinite(v) || v < 0) return 0;
  return std::min(v, 100.0);
}

std::optional<manifest::PercentBox> box_of(const std::optional<Percent>& r) {
  if (!r) return std::nullopt;
  manifest::PercentBox b;
  b.x = percent(r->x);
  b.y = percent(r->y);
  b.width = std::min(percent(r->width), 100 - b.x);
  b.height = std::min(percent(r->height), 100 - b.y);
  if (!(b.width > 0 && b.height > 0)) return std::nullopt;
  return b;
}

std::optional<std::string> cleaned(const std::optional<std::string>& text, std::size_t most) {
  if (!text) return std::nullopt;
  return clean_to(*text, most);
}

manifest::Verb verb_of(capture::title::Action action) {
  switch (action) {
    case capture::title::Action::type: return manifest::Verb::type;
    case capture::title::Action::key: return manifest::Verb::key;
    case capture::title::Action::click: break;
  }
  return manifest::Verb::click;
}

// The text steps after every step, numbered on from the last step across the whole guide; a
// number goes even to a text step that is then dropped.
void add_text_steps(const Incoming& guide, std::vector<manifest::Step>& steps) {
  std::uint64_t seq = guide.steps.size() + 1;
  for (std::size_t i = 0; i < guide.steps.size(); ++i)
    for (const IncomingText& t : guide.steps[i].texts) {
      const std::uint64_t own = seq++;
      // A link that cannot be used is dropped, not the text step.
      auto link = extras::cleaned_link(t.link);
      auto made = extras::text_step(own, {t.title, t.description, link ? *link : std::optional<extras::Link>{}, t.notes});
      if (!made) continue;
      made->uid = t.uid;
      steps[i].after.push_back(std::move(*made));
    }
}

manifest::Step step_of(const IncomingStep& in, std::size_t i, std::uint64_t now_ms, std::uint64_t display) {
  manifest::Step s;
  s.index = i;
  s.seq = i + 1;
  s.capturedAt = now_ms + i;
  s.action = verb_of(in.action);
  s.zoom = in.zoom;
  s.outcome = in.outcome;
  s.title = clean_to(in.title, kTitleMost).value_or(std::string());
  if (!s.title.empty()) s.rename = s.title;
  s.description = cleaned(in.description, kDescriptionMost);
  const double x = percent(in.click_x);
  const double y = percent(in.click_y);
  s.clickX = x;
  s.clickY = y;
  s.targetRect = box_of(in.target_rect);
  s.zoomRegion = box_of(in.zoom_region);
  const double px = x / 100 * in.frame.width;
  const double py = y / 100 * in.frame.height;
  s.click = manifest::Point{px, py};
  s.marker = manifest::Pixel{px, py};
  s.display = display;
  s.frame = manifest::FrameFile{store::frame_name(i + 1), in.frame.width, in.frame.height, 1, {}};
  if (in.control) s.element = element_of(*in.control);
  s.accessibilityGranted = in.control.has_value();
  s.redacted = true;
  if (auto name = cleaned(in.app_name, kNameMost))
    s.app = manifest::StepApp{std::move(*name), cleaned(in.app_key, kNameMost), std::nullopt};
  if (in.notes.size() <= extras::kMaxNotes)
    if (auto notes = extras::cleaned_notes(in.notes)) s.notes = std::move(*notes);
  if (auto annotations = extras::cleaned_annotations(in.annotations)) s.annotations = std::move(*annotations);
  return s;
}

}  // namespace

std::optional<manifest::Element> element_of(const IncomingControl& control) {
  auto role = clean_to(control.role, kNameMost);
  if (!role) return std::nullopt;
  manifest::Element e;
  e.role = std::move(*role);
  e.name = cleaned(control.name, kNameMost);
  e.identifier = cleaned(control.identifier, kNameMost);
  e.surface = cleaned(control.surface, kNameMost);
  e.section = cleaned(control.section, kNameMost);
  e.near = cleaned(control.near, kNameMost);
  for (const std::string& sibling : control.siblings)
    if (auto s = clean_to(sibling, kNameMost)) e.siblings.push_back(std::move(*s));
  e.switched = control.switched;
  return e;
}

manifest::Manifest manifest_of(const Incoming& guide, std::uint64_t now_ms) {
  manifest::Manifest m;
  manifest::About& r = m.recording;
  r.appVersion = std::string(kImportedBy);
  r.startedAt = now_ms;
  r.endedAt = now_ms;
  r.end = manifest::End{};
  r.accounting.captured = guide.steps.size();
  r.title = clean_to(guide.title, kGuideTitleMost);
  r.zoomEnabled = guide.zoom_enabled;
  r.system = guide.system;
  for (std::size_t i = 0; i < guide.steps.size(); ++i) {
    const IncomingFrame& f = guide.steps[i].frame;
    // One display per distinct picture size, in the order first met.
    auto same = [&](const manifest::Display& d) { return d.width == f.width && d.height == f.height; };
    auto at = std::ranges::find_if(r.displays, same);
    if (at == r.displays.end()) at = r.displays.insert(r.displays.end(), manifest::Display{0, 0, double(f.width), double(f.height), 1});
    const auto display = static_cast<std::uint64_t>(at - r.displays.begin());
    m.steps.push_back(step_of(guide.steps[i], i, now_ms, display));
  }
  add_text_steps(guide, m.steps);
  return m;
}

std::expected<Prepared, IncomingError> prepare_incoming(Incoming guide, std::int64_t now_ms) {
  using Kind = IncomingError::Kind;
  if (guide.steps.empty()) return std::unexpected(IncomingError{Kind::noSteps});
  Prepared p;
  for (std::size_t i = 0; i < guide.steps.size(); ++i) {
    const IncomingFrame& frame = guide.steps[i].frame;
    if (!frame.bytes) return std::unexpected(IncomingError{Kind::frame, i});
    const auto* data = reinterpret_cast<const std::uint8_t*>(frame.bytes->data());
    auto again = capture::frame::imported_frame(std::span(data, frame.bytes->size()), frame.width, frame.height);
    if (!again) return std::unexpected(IncomingError{Kind::frame, i});
    p.frames.emplace_back(i + 1, std::string(again->begin(), again->end()));
  }
  const manifest::Manifest m = manifest_of(guide, static_cast<std::uint64_t>(std::max<std::int64_t>(0, now_ms)));
  auto bytes = m.to_bytes(std::nullopt);
  if (!bytes) return std::unexpected(IncomingError{Kind::notWritten});
  std::vector<std::pair<std::uint64_t, std::string>> uids;
  for (std::size_t i = 0; i < guide.steps.size(); ++i) {
    const IncomingStep& s = guide.steps[i];
    if (s.repair && s.repair->is_object()) {
      bytes = manifest::repaired(*bytes, i + 1, *s.repair);
      if (!bytes) return std::unexpected(IncomingError{Kind::notWritten});
    }
    if (s.uid) uids.emplace_back(i + 1, *s.uid);
  }
  if (guide.collection) {
    bytes = manifest::collected(*bytes, guide.collection);
    if (!bytes) return std::unexpected(IncomingError{Kind::notWritten});
  }
  // A failed uid rewrite files the guide with the uids it has.
  if (auto uided = manifest::uided(*bytes, uids)) bytes = std::move(uided);
  p.manifest = std::move(*bytes);
  p.id = std::move(guide.id);
  return p;
}

std::expected<std::string, IncomingError> file_prepared(const std::filesystem::path& root, Prepared prepared,
                                                        bool replace) {
  std::optional<store::WantedId> wanted;
  if (prepared.id) wanted = store::WantedId{*prepared.id, replace};
  auto id = store::file_new_guide(root, prepared.frames, prepared.manifest, wanted);
  if (!id) return std::unexpected(IncomingError{IncomingError::Kind::notWritten});
  return std::move(*id);
}

std::expected<std::string, IncomingError> file_incoming(const std::filesystem::path& root, Incoming guide,
                                                        std::int64_t now_ms, bool replace) {
  auto prepared = prepare_incoming(std::move(guide), now_ms);
  if (!prepared) return std::unexpected(prepared.error());
  return file_prepared(root, std::move(*prepared), replace);
}

}  // namespace recorder_core::session::exchange
