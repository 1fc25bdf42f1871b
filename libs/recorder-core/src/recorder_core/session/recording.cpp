#include "recorder_core/session/recording.hpp"

#include <algorithm>
#include <map>

#include "base/unicode.hpp"
#include "recorder_core/capture/step.hpp"
#include "recorder_core/language/language.hpp"
#include "recorder_core/session/recording/feedback.hpp"
#include "recorder_core/session/recording/persist.hpp"
#include "recorder_core/session/recording/recovery.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "recorder_core/startup.hpp"
#include "recorder_core/version.hpp"
#include "recorder_core/words/words.hpp"

namespace recorder_core::session::recording {

namespace json = base::json;

Recording::Recording() : app_version(APP_VERSION) {}

// ---- RECORDING

namespace {

struct Guarded {
  std::mutex mutex;
  Recording recording;
};

// Never destroyed: the persister may still run while the process exits.
Guarded& guarded() {
  static Guarded* made = new Guarded;
  return *made;
}

}  // namespace

RecordingLock::Held RecordingLock::lock() const {
  Guarded& g = guarded();
  return Held(std::unique_lock(g.mutex), g.recording);
}

std::optional<RecordingLock::Held> RecordingLock::try_lock() const {
  Guarded& g = guarded();
  std::unique_lock lock(g.mutex, std::try_to_lock);
  if (!lock.owns_lock()) return std::nullopt;
  return Held(std::move(lock), g.recording);
}

// ---- counters and words

DropCounts drop_counts() {
  auto n = [](DropReason reason) { return dropped_by(reason).load(); };
  using R = DropReason;
  return DropCounts{n(R::behind),   n(R::noScreenshot), n(R::notRedacted), n(R::redactionBehind),
                    n(R::notSaved), n(R::afterStop),    n(R::notAllowed),  n(R::asAdministrator)};
}

std::string_view tray_word(EndReason reason) {
  using R = EndReason;
  switch (reason) {
    case R::stepCeiling:
      return "tray.endSteps";
    case R::sizeCeiling:
      return "tray.endSize";
    case R::diskFull:
      return "tray.endDiskFull";
    case R::captureLost:
      return "tray.endCaptureLost";
    case R::fellBehind:
      return "tray.endFellBehind";
    case R::appNotResponding:
      return "tray.endNotResponding";
    case R::saveFailed:
      return "tray.endSaveFailed";
    case R::screenshotsFailing:
      return "tray.endScreenshots";
    case R::captureNotAllowed:
      return "tray.endNotAllowed";
    case R::windowClosed:
      return "tray.endWindowClosed";
    case R::appQuit:
      return "tray.endAppQuit";
    case R::displayDisconnected:
      return "tray.endDisplay";
    case R::recaptured:
      return "tray.endRecaptured";
    case R::interrupted:
      return "tray.endInterrupted";
    case R::other:
      break;
  }
  return "tray.endOther";
}

const std::string& KeptWord::text() const {
  static std::mutex mutex;
  static std::map<std::string, std::string, std::less<>> kept;
  std::lock_guard lock(mutex);
  auto it = kept.find(key_);
  if (it == kept.end()) it = kept.emplace(std::string(key_), words::t_in(key_, language::IN_USE.get())).first;
  return it->second;
}

// ---- tables

const json::Fields<Place>& json_fields(std::type_identity<Place>) {
  static const json::Fields<Place> kFields{"Place",
                                           {
                                               json::field("number", &Place::number),
                                               json::field("total", &Place::total),
                                           }};
  return kFields;
}

const json::Fields<SessionSnapshot>& json_fields(std::type_identity<SessionSnapshot>) {
  using S = SessionSnapshot;
  static const json::Fields<S> kFields{"SessionSnapshot",
                                       {
                                           json::field("state", &S::state),
                                           json::field("droppedClicks", &S::droppedClicks),
                                           json::field("droppedBy", &S::droppedBy),
                                           json::field("ignoredClicks", &S::ignoredClicks),
                                           json::field("folder", &S::folder),
                                           json::field("bytes", &S::bytes),
                                           json::field("endedBecause", &S::endedBecause),
                                           json::field("damaged", &S::damaged),
                                           json::field("unsaved", &S::unsaved),
                                           json::field("removedWhileRecording", &S::removedWhileRecording),
                                           json::field("waitingForMacos", &S::waitingForMacos),
                                           json::field("editing", &S::editing),
                                           json::field("recapturing", &S::recapturing),
                                           json::field("adding", &S::adding),
                                           json::field("armed", &S::armed),
                                           json::field("recaptured", &S::recaptured),
                                           json::field("place", &S::place),
                                       }};
  return kFields;
}

const json::Fields<Started>& json_fields(std::type_identity<Started>) {
  static const json::Fields<Started> kFields{"Started",
                                             {
                                                 json::tag<Started>("outcome", "started"),
                                                 json::field("session", &Started::session),
                                             }};
  return kFields;
}

const json::Fields<NotReady>& json_fields(std::type_identity<NotReady>) {
  static const json::Fields<NotReady> kFields{"NotReady",
                                              {
                                                  json::tag<NotReady>("outcome", "notReady"),
                                                  json::field("readiness", &NotReady::readiness),
                                              }};
  return kFields;
}

const json::Fields<Refused>& json_fields(std::type_identity<Refused>) {
  static const json::Fields<Refused> kFields{"Refused",
                                             {
                                                 json::tag<Refused>("outcome", "refused"),
                                                 json::field("message", &Refused::message),
                                             }};
  return kFields;
}

const json::Fields<DiscardOutcome>& json_fields(std::type_identity<DiscardOutcome>) {
  static const json::Fields<DiscardOutcome> kFields{"DiscardOutcome",
                                                    {
                                                        json::field("session", &DiscardOutcome::session),
                                                        json::field("problem", &DiscardOutcome::problem),
                                                    }};
  return kFields;
}

const json::Fields<StepRecorded>& json_fields(std::type_identity<StepRecorded>) {
  static const json::Fields<StepRecorded> kFields{
      "StepRecorded",
      {
          json::field("step", &StepRecorded::step),
          json::field("droppedClicks", &StepRecorded::droppedClicks),
          json::field("ignoredClicks", &StepRecorded::ignoredClicks),
          json::field("bytes", &StepRecorded::bytes),
      }};
  return kFields;
}

const json::Fields<ClickDropped>& json_fields(std::type_identity<ClickDropped>) {
  static const json::Fields<ClickDropped> kFields{
      "ClickDropped",
      {
          json::field("reason", &ClickDropped::reason),
          json::field("droppedClicks", &ClickDropped::droppedClicks),
          json::field("ignoredClicks", &ClickDropped::ignoredClicks),
      }};
  return kFields;
}

// ---- the snapshot

namespace {

// Where the attempt's step goes among the draft's steps and their text steps.
std::optional<Place> place_of(const Attempt& attempt, const draft::Draft& draft) {
  std::uint64_t items = 0;
  for (const auto& step : draft.steps) items += 1 + step.after.size();
  if (attempt.kind == AttemptKind::AtStart) return Place{1, items + 1};
  std::uint64_t before = 0;
  for (const auto& step : draft.steps) {
    if (step.seq != attempt.anchor_seq) {
      before += 1 + step.after.size();
      continue;
    }
    if (attempt.kind == AttemptKind::Recapture) return Place{before + 1, items};
    if (!attempt.replaces_text) {
      const std::uint64_t kept = std::min<std::uint64_t>(step.after.size(), attempt.at);
      return Place{before + 1 + kept + 1, items + 1};
    }
    for (std::size_t j = 0; j < step.after.size(); ++j) {
      if (step.after[j].seq == attempt.number) return Place{before + 2 + j, items};
    }
    return std::nullopt;
  }
  return std::nullopt;
}

state::SessionState state_of(const Recording& r) {
  const state::Session& s = r.session;
  switch (s.phase) {
    case Phase::idle:
      break;
    case Phase::recording:
      return state::RecordingPhase{s.started_at,
                                   r.draft && r.attempt ? r.draft->steps.size() : s.steps.size(), s.paused};
    case Phase::stopped:
      return state::StoppedPhase{r.draft ? r.draft->steps.size() : s.steps.size()};
  }
  return state::IdlePhase{};
}

}  // namespace

SessionSnapshot snapshot(const Recording& r) {
  SessionSnapshot out;
  out.state = state_of(r);
  out.droppedClicks = DROPPED_CLICKS.load();
  out.droppedBy = drop_counts();
  out.ignoredClicks = IGNORED_CLICKS.load();
  if (r.store) out.folder = base::unicode::lossy(r.store->folder().native());
  out.bytes = RECORDED_BYTES.load();
  out.endedBecause = r.ended_because;
  out.damaged = r.damaged;
  out.unsaved = r.unsaved;
  out.removedWhileRecording = r.session.removed.size();
  out.waitingForMacos = capture::step::ASKING.load();
  out.editing = r.copy.has_value();
  if (r.attempt) {
    if (r.attempt->kind == AttemptKind::Recapture) out.recapturing = r.attempt->anchor_seq;
    out.adding = r.attempt->kind != AttemptKind::Recapture;
    out.armed = r.attempt->armed;
    if (r.draft) out.place = place_of(*r.attempt, *r.draft);
  }
  if (r.kept_step) out.recaptured = r.recaptured_seq;
  return out;
}

SessionSnapshot current() { return snapshot(*RECORDING.lock()); }

bool under_way() { return COUNTING_IN.load() || PHASE.load() == Phase::recording; }

std::vector<draft::DraftStep> steps_now(const Recording& r) {
  if (r.draft) return r.draft->steps;
  std::vector<draft::DraftStep> out;
  out.reserve(r.session.steps.size());
  for (const auto& step : r.session.steps) out.push_back(draft::DraftStep::of(step));
  return out;
}

void tell_state(const shell::App& app, const SessionSnapshot& snapshot) {
  app.emit("session://state", json::to_value(snapshot));
}
void tell_state(const shell::App& app) { tell_state(app, current()); }
void waiting_changed(const shell::App& app) { tell_state(app); }

// ---- the draft handed on

bool is_uploading(const Recording& r, const std::filesystem::path& folder) {
  return !r.damaged && r.draft && r.store && store::same_path(r.store->folder(), folder);
}

std::optional<ForUpload> for_upload_of(const Recording& r) {
  if (r.session.phase == Phase::idle || !r.store || !is_uploading(r, r.store->folder())) return std::nullopt;
  return ForUpload{r.store->folder(), steps_now(r), r.upload,     r.title,
                   r.linked,          r.system,    r.session.started_at, r.zoom_enabled};
}

std::optional<ForUpload> for_upload() { return for_upload_of(*RECORDING.lock()); }

// ---- changes

void mirror(const state::Session& session) {
  PHASE.store(session.phase, std::memory_order_release);
  PAUSED.store(session.phase == Phase::recording && session.paused, std::memory_order_release);
}

void forget_what_it_was(Recording& r) {
  r.ended_because.reset();
  r.draft.reset();
  r.app_version = std::string(APP_VERSION);
  r.ended_at.reset();
  r.old_manifest.reset();
  r.damaged.reset();
  r.upload = manifest::Upload{};
  r.title.reset();
  r.zoom_enabled = true;
  r.kinds_left = capture::unblurred::Unblurred{};
  r.data_masking = false;
  r.unsaved = false;
  r.burning = false;
  r.linked.reset();
  r.system.reset();
  r.copy.reset();
  r.pending_drag.reset();
  r.pending_outcome.reset();
  r.attempt.reset();
  ATTEMPT_ARMED.store(false, std::memory_order_release);
  r.kept_step.reset();
  r.placed_seq.reset();
}

void reset_counters() {
  DROPPED_CLICKS.store(0, std::memory_order_release);
  for (auto& n : DROPPED_BY) n.store(0, std::memory_order_release);
  IGNORED_CLICKS.store(0, std::memory_order_release);
  RECORDED_BYTES.store(0, std::memory_order_release);
  SCREENSHOTS_FAILED.store(0, std::memory_order_release);
}

void reset_for_tests() {
  wait_for_closers_for_tests();
  stop_persister_for_tests();
  *RECORDING.lock() = Recording{};
  PHASE = Phase::idle;
  PAUSED = false;
  COUNTING_IN = false;
  ATTEMPT_ARMED = false;
  reset_counters();
  WRITE_PENDING = false;
  COPY_CHANGED = false;
  CLOSING = false;
  {
    std::lock_guard count(COUNT.mutex);
    COUNT.cancelled = false;
  }
  capture::step::ASKING = false;
  capture::step::DRAINING = false;
  capture::unblurred::IN_FORCE = capture::unblurred::Unblurred{};
}

}  // namespace recorder_core::session::recording

namespace recorder_core::startup {

Callees::Session Callees::Session::standard() {
  return {
      .reopen_at_launch = session::recording::reopen_at_launch,
      .on_exit = session::recording::on_exit,
      .on_display_lost =
          [](shell::App& app) { session::recording::end_for_lost_display(app, std::chrono::seconds(5)); },
  };
}

}  // namespace recorder_core::startup
