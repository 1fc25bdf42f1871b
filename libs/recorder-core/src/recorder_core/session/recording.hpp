#pragma once
// The one recording of the process: its state behind `RECORDING`, the atomics read without a
// lock, the other locks, and the one picture of it that every page and the tray show.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <utility>
#include <vector>

#include "base/json_fields.hpp"
#include "base/names.hpp"
#include "recorder_core/capture/outcome.hpp"
#include "recorder_core/capture/unblurred.hpp"
#include "recorder_core/session/draft.hpp"
#include "recorder_core/session/manifest/records.hpp"
#include "recorder_core/session/readiness/answer.hpp"
#include "recorder_core/session/recording/ends.hpp"
#include "recorder_core/session/recording/phase.hpp"
#include "recorder_core/session/state.hpp"
#include "recorder_core/session/store/recording.hpp"
#include "recorder_core/upload/environment.hpp"
#include "shell/app.hpp"

namespace recorder_core::session::recording {

// ---- The recording

enum class AttemptKind : std::uint8_t { AtStart = 0, After = 1, Recapture = 2 };

// A one-step attempt on the draft.
struct Attempt {
  std::optional<std::uint64_t> anchor;  // the step index the page named
  AttemptKind kind = AttemptKind::AtStart;
  std::uint64_t anchor_seq = 0;  // the step replaced, followed, or holding the text step replaced
  bool replaces_text = false;
  std::uint64_t number = 0;     // the index or text step seq the page sent
  std::uint64_t at = 0;         // text steps of the anchor kept before the new step
  std::uint64_t first_seq = 0;  // the first seq of steps the attempt captures
  bool armed = false;           // from arming until its count-in begins
};

// Click feedback that came before its step.
struct PendingOutcome {
  double x = 0;  // the click point, global points
  double y = 0;
  std::uint64_t since = 0;      // the press time the watcher reports
  std::uint64_t parked_at = 0;  // ms since the Unix epoch
  capture::outcome::Outcome outcome = capture::outcome::Outcome::window;
};
struct PendingDrag {
  std::optional<std::string> place;  // what the drag ended on
  double x = 0;                      // the press, global points
  double y = 0;
  std::uint64_t parked_at = 0;
  bool moved = false;  // the drag moved a window
};

struct Recording {
  state::Session session;
  std::optional<store::SessionStore> store;  // the open folder, holding its lock
  std::optional<draft::Draft> draft;
  std::optional<Attempt> attempt;
  std::optional<draft::DraftStep> kept_step;    // replaced by the last recapture, kept for undo
  std::uint64_t recaptured_seq = 0;             // the step that replaced `kept_step`
  std::optional<std::uint64_t> placed_seq;      // the last attempt's step, until the review is told
  std::optional<std::uint64_t> ended_at;        // ms since the Unix epoch
  std::optional<EndReason> ended_because;       // not set by the user's own stop
  std::optional<manifest::Unreadable> damaged;  // reopened from a manifest not to be written over
  bool unsaved = false;                         // the last manifest write failed
  std::string app_version;                      // the version that made the recording
  std::optional<std::string> title;
  bool zoom_enabled = true;
  std::optional<std::string> copy;  // the library guide this draft is a working copy of
  std::optional<manifest::Linked> linked;
  manifest::Upload upload;
  capture::unblurred::Unblurred kinds_left;
  bool data_masking = false;
  std::optional<upload::environment::System> system;
  std::optional<base::json::Value> old_manifest;  // as last read, so unknown keys survive
  bool burning = false;                           // coverings are being burned into frames
  std::optional<PendingOutcome> pending_outcome;
  std::optional<PendingDrag> pending_drag;

  Recording();
};

// ---- The atomics, read without a lock

inline std::atomic<Phase> PHASE{Phase::idle};
inline std::atomic<bool> PAUSED{false};  // only while PHASE is recording
inline std::atomic<bool> COUNTING_IN{false};
inline std::atomic<bool> ATTEMPT_ARMED{false};
inline std::atomic<std::uint64_t> DROPPED_CLICKS{0};
inline std::array<std::atomic<std::uint64_t>, 8> DROPPED_BY{};  // by DropReason
inline std::atomic<std::uint64_t> IGNORED_CLICKS{0};
inline std::atomic<std::uint64_t> RECORDED_BYTES{0};
inline std::atomic<std::uint64_t> SCREENSHOTS_FAILED{0};  // in a row
inline std::atomic<bool> WRITE_PENDING{false};
inline std::atomic<bool> COPY_CHANGED{false};
inline std::atomic<bool> CLOSING{false};

// ---- The locks, taken in this order: TURN, COVERING, RECORDING, COUNT

// Orders the commands that change the session; guards no data.
inline std::mutex TURN;
// Lets the covering commands run one at a time.
inline std::mutex COVERING;

// The one Recording, made empty on first use, behind its mutex.
class RecordingLock {
 public:
  // The recording while its mutex is held.
  class Held {
   public:
    Recording& operator*() const { return *recording_; }
    Recording* operator->() const { return recording_; }

   private:
    friend class RecordingLock;
    Held(std::unique_lock<std::mutex> lock, Recording& recording)
        : lock_(std::move(lock)), recording_(&recording) {}
    std::unique_lock<std::mutex> lock_;
    Recording* recording_;
  };

  Held lock() const;
  std::optional<Held> try_lock() const;
};
inline constexpr RecordingLock RECORDING{};

// A count-in that a stop may cancel.
struct CountIn {
  std::mutex mutex;
  bool cancelled = false;
  std::condition_variable_any changed;
};
inline CountIn COUNT;

// ---- Why a click was dropped, and the words of an end

enum class DropReason {
  behind,
  noScreenshot,
  notRedacted,
  redactionBehind,
  notSaved,
  afterStop,
  notAllowed,
  asAdministrator,
};
constexpr auto names_of(DropReason) {
  using R = DropReason;
  return base::names<R>({{R::behind, "behind"},
                         {R::noScreenshot, "noScreenshot"},
                         {R::notRedacted, "notRedacted"},
                         {R::redactionBehind, "redactionBehind"},
                         {R::notSaved, "notSaved"},
                         {R::afterStop, "afterStop"},
                         {R::notAllowed, "notAllowed"},
                         {R::asAdministrator, "asAdministrator"}});
}
inline std::string_view code(DropReason reason) { return base::code_of(reason); }
// The reason's counter in DROPPED_BY.
inline std::atomic<std::uint64_t>& dropped_by(DropReason reason) {
  return DROPPED_BY[static_cast<std::size_t>(reason)];
}
// DROPPED_BY as counts.
DropCounts drop_counts();

// The tray's word key for an end ("tray.endSteps" ...).
std::string_view tray_word(EndReason reason);

// ---- The picture of the session

// Where an attempt's step goes in the draft, counting steps and text steps from 1.
struct Place {
  std::uint64_t number = 0;
  std::uint64_t total = 0;
  bool operator==(const Place&) const = default;
};

struct SessionSnapshot {
  state::SessionState state;
  std::uint64_t droppedClicks = 0;
  DropCounts droppedBy;
  std::uint64_t ignoredClicks = 0;
  std::optional<std::string> folder;  // invalid UTF-8 replaced
  std::uint64_t bytes = 0;
  std::optional<EndReason> endedBecause;
  std::optional<manifest::Unreadable> damaged;
  bool unsaved = false;
  std::uint64_t removedWhileRecording = 0;
  bool waitingForMacos = false;
  bool editing = false;
  std::optional<std::uint64_t> recapturing;  // a recapture's anchor seq
  bool adding = false;
  bool armed = false;
  std::optional<std::uint64_t> recaptured;  // while a replaced step is kept for undo
  std::optional<Place> place;
  bool operator==(const SessionSnapshot&) const = default;
};

// The answer of a start or an attempt, tagged by "outcome".
struct Started {
  SessionSnapshot session;
};
struct NotReady {
  readiness::CaptureReadiness readiness;
};
struct Refused {
  std::string message;  // already in the user's language
};
using StartOutcome = std::variant<Started, NotReady, Refused>;

struct DiscardOutcome {
  SessionSnapshot session;
  std::optional<std::string> problem;  // why the folder could not be deleted
};

// The payload of "session://step".
struct StepRecorded {
  state::SessionStep step;
  std::uint64_t droppedClicks = 0;
  std::uint64_t ignoredClicks = 0;
  std::uint64_t bytes = 0;
};

// The payload of "session://dropped".
struct ClickDropped {
  DropReason reason = DropReason::behind;
  std::uint64_t droppedClicks = 0;
  std::uint64_t ignoredClicks = 0;
};

const base::json::Fields<Place>& json_fields(std::type_identity<Place>);
const base::json::Fields<SessionSnapshot>& json_fields(std::type_identity<SessionSnapshot>);
const base::json::Fields<Started>& json_fields(std::type_identity<Started>);
const base::json::Fields<NotReady>& json_fields(std::type_identity<NotReady>);
const base::json::Fields<Refused>& json_fields(std::type_identity<Refused>);
const base::json::Fields<DiscardOutcome>& json_fields(std::type_identity<DiscardOutcome>);
const base::json::Fields<StepRecorded>& json_fields(std::type_identity<StepRecorded>);
const base::json::Fields<ClickDropped>& json_fields(std::type_identity<ClickDropped>);

// The snapshot of a recording the caller has locked, with the atomics.
SessionSnapshot snapshot(const Recording& recording);
// The snapshot under RECORDING.
SessionSnapshot current();
// A count-in runs or a recording is under way; no lock taken.
bool under_way();
// The steps as the pages see them: the draft's, else the session's.
std::vector<draft::DraftStep> steps_now(const Recording& recording);
// Tells every window that the pipeline's waiting for macOS changed.
void waiting_changed(const shell::App& app);
// "session://state" to every window: the snapshot given, or the current one.
void tell_state(const shell::App& app, const SessionSnapshot& snapshot);
void tell_state(const shell::App& app);

// ---- Changing the recording

// PHASE and PAUSED after the session's phase or paused flag changed.
void mirror(const state::Session& session);
// Everything of the previous recording but the session and the store, which are the caller's.
void forget_what_it_was(Recording& recording);
// The click and byte counters back to 0.
void reset_counters();

// A word looked up the first time it is used, in the language in use then, and kept.
class KeptWord {
 public:
  explicit constexpr KeptWord(std::string_view key) : key_(key) {}
  const std::string& text() const;
  std::string_view key() const { return key_; }

 private:
  std::string_view key_;
};
inline constexpr KeptWord WORKER_FAILED{"capture.workerFailed"};
inline constexpr KeptWord STOPPED_IN_THE_WAY{"capture.stoppedInTheWay"};
inline constexpr KeptWord NOTHING_TO_RECAPTURE{"capture.nothingToRecapture"};

// The review window closed over a library guide's copy that was never changed: the copy goes and
// the session is idle. Anything else stays.
void let_go_of_unchanged_copy(const shell::App& app);

// Tests only: an empty recording, every atomic cleared and the persister stopped.
void reset_for_tests();

// ---- The stopped recording's draft, handed on

struct ForUpload {
  std::filesystem::path folder;
  std::vector<draft::DraftStep> steps;
  manifest::Upload upload;
  std::optional<std::string> title;
  std::optional<manifest::Linked> linked;
  std::optional<upload::environment::System> system;
  std::uint64_t startedAt = 0;  // ms since the Unix epoch
  bool zoomEnabled = true;
};
// Whether the recording holds a readable draft in that folder (compared component by component).
bool is_uploading(const Recording& recording, const std::filesystem::path& folder);
// The recording's draft as handed on; none while idle, or without a readable draft in its store.
std::optional<ForUpload> for_upload_of(const Recording& recording);
// The same under RECORDING.
std::optional<ForUpload> for_upload();

}  // namespace recorder_core::session::recording
