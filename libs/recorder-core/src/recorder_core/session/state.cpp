#include "recorder_core/session/state.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

#include "recorder_core/capture/step.hpp"
#include "recorder_core/capture/tap.hpp"

namespace recorder_core::session::state {

namespace json = base::json;

capture::title::ClickKind click_kind_of(const Press& press) {
  return {{press.control, press.option, press.shift, press.command}, press.count, press.right};
}

json::Ordered to_json(const SessionStep& step) {
  json::Ordered out = json::Ordered::object();
  out["index"] = step.index;
  out["seq"] = step.seq;
  out["click"] = json::to_ordered(capture::tap::ClickPayload{step.click_x, step.click_y});
  out["element"] = json::to_ordered(step.element);
  out["frame"] = json::to_ordered(capture::step::Crossing::of(step.frame));
  capture::geometry::write_flat(step.geometry, out);
  out["capturedAtMs"] = step.captured_at_ms;
  out["accessibilityGranted"] = step.accessibility_granted;
  capture::title::write_flat(step.wording, out);
  return out;
}

std::optional<std::uint64_t> next_free_seq(std::span<const std::uint64_t> used) {
  if (used.empty()) return 0;
  const std::uint64_t largest = *std::max_element(used.begin(), used.end());
  if (largest == std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
  return largest + 1;
}

namespace {

void renumber(std::vector<SessionStep>& steps) {
  for (std::size_t i = 0; i < steps.size(); ++i) steps[i].index = i;
}

}  // namespace

std::expected<std::uint64_t, SessionError> Session::append_step(const capture::step::CapturedStep& captured,
                                                                std::filesystem::path frame_file) {
  if (phase != recording::Phase::recording || !next_seq) return std::unexpected(SessionError{});
  SessionStep step;
  step.index = steps.size();
  step.seq = *next_seq;
  step.element = captured.element;
  step.frame = captured.frame;
  step.geometry = captured.geometry;
  step.captured_at_ms = captured.captured_at_ms;
  step.accessibility_granted = captured.accessibility_granted;
  step.wording = captured.wording;
  step.frame_file = std::move(frame_file);
  step.press = captured.kind;
  step.click_x = captured.click.x;
  step.click_y = captured.click.y;
  step.marker_x = captured.marker_x;
  step.marker_y = captured.marker_y;
  next_seq = next_free_seq(std::span(&step.seq, 1));
  steps.push_back(std::move(step));
  return steps.back().index;
}

std::vector<SessionStep> Session::take_since(std::uint64_t seq) {
  std::vector<SessionStep> taken;
  std::vector<SessionStep> kept;
  for (SessionStep& step : steps) (step.seq >= seq ? taken : kept).push_back(std::move(step));
  steps = std::move(kept);
  renumber(steps);
  return taken;
}

void Session::discard() {
  phase = recording::Phase::idle;
  steps.clear();
  removed.clear();
  next_seq = 0;
}

bool same_point(double a, double b) {
  return !std::isnan(a) && std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

namespace {

// The step a late fact about the click at (x, y) belongs to, among the last three.
SessionStep* clicked_at(Session& s, std::uint64_t since, double x, double y) {
  if (s.phase != recording::Phase::recording) return nullptr;
  SessionStep* chosen = nullptr;
  const std::size_t n = s.steps.size();
  for (std::size_t back = 1; back <= std::min<std::size_t>(3, n); ++back) {
    SessionStep& step = s.steps[n - back];
    if (step.wording.action != capture::title::Action::click) continue;
    if (!same_point(step.click_x, x) || !same_point(step.click_y, y) || step.captured_at_ms < since) continue;
    // Newest first: an equal time keeps the newer one.
    if (!chosen || step.captured_at_ms < chosen->captured_at_ms) chosen = &step;
  }
  return chosen;
}

bool within(double a, double b, double most) { return std::fabs(a - b) <= most; }

}  // namespace

std::optional<SessionStep> Session::note_outcome(std::uint64_t since, capture::outcome::Outcome outcome,
                                                 double x, double y) {
  SessionStep* step = clicked_at(*this, since, x, y);
  if (!step || step->wording.opened) return std::nullopt;
  capture::title::Wording reworded = capture::title::Wording::after(step->wording, outcome);
  if (!reworded.opened) return std::nullopt;
  step->wording = std::move(reworded);
  return *step;
}

std::optional<SessionStep> Session::note_switched(std::uint64_t since, capture::element::SwitchState state,
                                                  double x, double y) {
  SessionStep* step = clicked_at(*this, since, x, y);
  if (!step || !step->element || step->element->switched != capture::element::SwitchState::unknown)
    return std::nullopt;
  step->element->switched = state;
  step->wording = capture::title::Wording::switched(step->wording, state == capture::element::SwitchState::on);
  return *step;
}

std::optional<SessionStep> Session::upgrade_last(double x, double y, const Press& press, std::uint64_t at) {
  if (phase != recording::Phase::recording || steps.empty()) return std::nullopt;
  SessionStep& last = steps.back();
  if (last.wording.action != capture::title::Action::click || last.press.right != press.right)
    return std::nullopt;
  if (press.count != last.press.count + 1) return std::nullopt;
  if (!within(x, last.click_x, 8) || !within(y, last.click_y, 8)) return std::nullopt;
  const std::uint64_t age = at > last.captured_at_ms ? at - last.captured_at_ms : 0;
  if (age > 5000) return std::nullopt;
  last.press = press;
  last.wording = capture::title::Wording::as_gesture(last.wording, capture::title::Gesture::click(click_kind_of(press)));
  return last;
}

std::optional<SessionStep> Session::remove_while_recording(std::uint64_t seq) {
  auto it = std::find_if(steps.begin(), steps.end(), [&](const SessionStep& s) { return s.seq == seq; });
  if (it == steps.end()) return std::nullopt;
  SessionStep removed_step = std::move(*it);
  steps.erase(it);
  renumber(steps);
  removed.push_back(seq);
  return removed_step;
}

Session Session::reopened(std::vector<SessionStep> steps, std::uint64_t started_at) {
  Session session;
  session.steps = std::move(steps);
  renumber(session.steps);
  std::vector<std::uint64_t> seqs;
  for (const SessionStep& step : session.steps) seqs.push_back(step.seq);
  session.next_seq = next_free_seq(seqs);
  session.phase = recording::Phase::stopped;
  session.started_at = started_at;
  return session;
}

const json::Fields<IdlePhase>& json_fields(std::type_identity<IdlePhase>) {
  static const json::Fields<IdlePhase> kFields{"IdlePhase", {json::tag<IdlePhase>("phase", "idle")}};
  return kFields;
}

const json::Fields<RecordingPhase>& json_fields(std::type_identity<RecordingPhase>) {
  static const json::Fields<RecordingPhase> kFields{"RecordingPhase",
                                                    {
                                                        json::tag<RecordingPhase>("phase", "recording"),
                                                        json::field("startedAt", &RecordingPhase::startedAt),
                                                        json::field("stepCount", &RecordingPhase::stepCount),
                                                        json::field("paused", &RecordingPhase::paused),
                                                    }};
  return kFields;
}

const json::Fields<StoppedPhase>& json_fields(std::type_identity<StoppedPhase>) {
  static const json::Fields<StoppedPhase> kFields{"StoppedPhase",
                                                  {
                                                      json::tag<StoppedPhase>("phase", "stopped"),
                                                      json::field("stepCount", &StoppedPhase::stepCount),
                                                  }};
  return kFields;
}

namespace {

using capture::element::Rect;

bool without_nan(const Rect& r) {
  return !std::isnan(r.x) && !std::isnan(r.y) && !std::isnan(r.width) && !std::isnan(r.height);
}

// Both controls' bounds, when both steps read one.
std::optional<std::pair<Rect, Rect>> both_bounds(const SessionStep& last,
                                                 const capture::step::CapturedStep& captured) {
  if (!last.element || !last.element->bounds || !captured.element || !captured.element->bounds)
    return std::nullopt;
  return std::pair{*last.element->bounds, *captured.element->bounds};
}

double overlap(double start1, double size1, double start2, double size2) {
  return std::min(start1 + size1, start2 + size2) - std::max(start1, start2);
}

bool clicks_close(const SessionStep& last, const capture::step::CapturedStep& captured) {
  return std::fabs(last.click_x - captured.click.x) <= 1 && std::fabs(last.click_y - captured.click.y) <= 1;
}

}  // namespace

bool near_field(const SessionStep& last, const capture::step::CapturedStep& captured) {
  if (last.wording.title != captured.wording.title) return false;
  auto bounds = both_bounds(last, captured);
  if (!bounds) return clicks_close(last, captured);
  const auto& [a, b] = *bounds;
  if (!without_nan(a) || !without_nan(b)) return false;
  return overlap(a.x, a.width, b.x, b.width) >= 0.8 * std::max(a.width, b.width) &&
         overlap(a.y, a.height, b.y, b.height) >= 0.5 * std::max(a.height, b.height);
}

bool same_field(const SessionStep& last, const capture::step::CapturedStep& captured) {
  if (last.wording.title != captured.wording.title) return false;
  auto bounds = both_bounds(last, captured);
  if (!bounds) return clicks_close(last, captured);
  const auto& [a, b] = *bounds;
  if (!without_nan(a) || !without_nan(b)) return false;
  return std::fabs(a.x - b.x) <= 1 && std::fabs(a.width - b.width) <= 1 &&
         overlap(a.y, a.height, b.y, b.height) > 1;
}

}  // namespace recorder_core::session::state
