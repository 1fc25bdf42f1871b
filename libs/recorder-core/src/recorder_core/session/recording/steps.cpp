#include "recorder_core/session/recording/steps.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "base/files.hpp"
#include "base/log.hpp"
#include "recorder_core/capture/step.hpp"
#include "recorder_core/session/recording/feedback.hpp"
#include "recorder_core/session/recording/persist.hpp"
#include "recorder_core/session/store/internal/posix.hpp"

namespace recorder_core::session::recording {

namespace json = base::json;

namespace {

bool is_click(const capture::step::CapturedStep& captured) {
  return captured.wording.action == capture::title::Action::click;
}

EndReason end_of_failed_write(const store::StoreError& error) {
  return error.disk_full() ? EndReason::diskFull : EndReason::saveFailed;
}

// The limit a step reached: the steps now held, the bytes before its frame and the frame's.
std::optional<EndReason> limit_reached(std::uint64_t steps, std::uint64_t before, std::uint64_t length,
                                       const store::SessionStore& store) {
  if (steps >= kStepCeiling) return EndReason::stepCeiling;
  if (length > kSizeCeiling || before > kSizeCeiling - length) return EndReason::sizeCeiling;
  // A volume that cannot be read counts as plenty.
  if (auto free = store::posix::free_bytes(store.folder()); free && *free < kLeastFree)
    return EndReason::diskFull;
  return std::nullopt;
}

Admitted admit(Recording& r, const capture::step::CapturedStep& captured, std::string_view frame) {
  if (!r.store || r.session.phase == Phase::idle) return Ignored{};
  if (r.session.phase == Phase::stopped) return AfterStop{};
  if (!captured.frame.boxes) return NotRedacted{};
  // Every seq was given out: a write under another would replace a kept step's frame.
  if (r.session.exhausted()) return NotSaved{EndReason::saveFailed};
  auto written = r.store->write_frame(*r.session.next_seq, frame);
  if (!written) {
    base::log::warning("a step's screenshot could not be saved: {}", written.error().message());
    return NotSaved{end_of_failed_write(written.error())};
  }
  if (!*written) return Ignored{};
  auto index = r.session.append_step(captured, **written);
  if (!index) return AfterStop{};
  state::SessionStep copy = r.session.steps[*index];
  if (auto changed = apply_parked(r, copy)) copy = std::move(*changed);
  const std::uint64_t before = RECORDED_BYTES.fetch_add(frame.size());
  auto end = limit_reached(*index + 1, before, frame.size(), *r.store);
  if (!end && (r.attempt || (r.linked && r.linked->recapture))) end = EndReason::recaptured;
  return Kept{std::move(copy), end};
}

void count_dropped(const shell::App& app, DropReason reason) {
  const std::uint64_t total = DROPPED_CLICKS.fetch_add(1) + 1;
  dropped_by(reason).fetch_add(1);
  app.emit("session://dropped", json::to_value(ClickDropped{reason, total, IGNORED_CLICKS.load()}));
  persist_soon(app);
}

void announce(const shell::App& app, state::SessionStep step) {
  SCREENSHOTS_FAILED.store(0, std::memory_order_release);
  app.emit("session://step", json::to_value(StepRecorded{std::move(step), DROPPED_CLICKS.load(),
                                                         IGNORED_CLICKS.load(), RECORDED_BYTES.load()}));
  persist_soon(app);
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                           : a + b;
}

}  // namespace

std::uint64_t frame_size(const std::filesystem::path& file) {
  struct stat st {};
  if (base::files::fs()->stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

void take_off(std::uint64_t bytes) {
  std::uint64_t held = RECORDED_BYTES.load();
  while (!RECORDED_BYTES.compare_exchange_weak(held, held - std::min(held, bytes))) {
  }
}

void record(const shell::App& app, const capture::step::CapturedStep& captured, std::string_view frame) {
  Admitted admitted = admit(*RECORDING.lock(), captured, frame);
  std::visit(
      [&](auto& outcome) {
        using O = std::decay_t<decltype(outcome)>;
        if constexpr (std::is_same_v<O, Kept>) {
          announce(app, std::move(outcome.step));
          if (outcome.end) close_elsewhere(app, *outcome.end);
        } else if constexpr (std::is_same_v<O, AfterStop>) {
          if (is_click(captured) && PHASE.load() != Phase::idle) count_dropped(app, DropReason::afterStop);
        } else if constexpr (std::is_same_v<O, NotSaved>) {
          if (PHASE.load() != Phase::idle) count_dropped(app, DropReason::notSaved);
          close_elsewhere(app, outcome.end);
        } else if constexpr (std::is_same_v<O, NotRedacted>) {
          if (is_click(captured)) report_dropped(app, DropReason::notRedacted, 1);
        }
      },
      admitted);
}

bool take_over(const shell::App& app, const capture::step::CapturedStep& captured, std::string_view frame,
               state::Joining joining) {
  std::string old_url;
  state::SessionStep copy;
  std::optional<EndReason> end;
  {
    auto r = RECORDING.lock();
    if (!r->store) return false;
    state::Session& s = r->session;
    if (s.steps.empty() || s.phase != Phase::recording) return false;
    state::SessionStep& last = s.steps.back();
    if (last.wording.action != capture::title::Action::type) return false;
    // An attempt's typing joins only a step of its own, never one of the recording it reopened.
    if (r->attempt && last.seq < r->attempt->first_seq) return false;
    bool joins = false;
    switch (joining.how) {
      case state::Joining::How::Never:
        break;
      case state::Joining::How::Near:
        joins = joining.at <= saturating_add(last.captured_at_ms, kNearWithinMs) &&
                state::near_field(last, captured);
        break;
      case state::Joining::How::Same:
        joins = state::same_field(last, captured);
        break;
    }
    if (!joins) return false;
    const std::uint64_t old_size = frame_size(last.frame_file);
    auto written = r->store->write_frame(last.seq, frame);
    if (!written || !*written) return false;
    take_off(old_size);
    const std::uint64_t before = RECORDED_BYTES.fetch_add(frame.size());
    end = limit_reached(s.steps.size(), before, frame.size(), *r->store);

    old_url = last.frame.url;
    last.frame_file = **written;
    last.frame = captured.frame;
    last.click_x = captured.click.x;
    last.click_y = captured.click.y;
    last.press = captured.kind;
    last.element = captured.element;
    last.geometry = captured.geometry;
    last.marker_x = captured.marker_x;
    last.marker_y = captured.marker_y;
    last.captured_at_ms = captured.captured_at_ms;
    last.accessibility_granted = captured.accessibility_granted;
    last.wording = captured.wording;
    copy = last;
  }
  capture::step::forget_frame(old_url);
  announce(app, std::move(copy));
  if (end) close_elsewhere(app, *end);
  return true;
}

}  // namespace recorder_core::session::recording
