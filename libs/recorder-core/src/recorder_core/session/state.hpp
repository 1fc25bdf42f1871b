#pragma once
// The live steps of the one recording: a recorded step and its page form, the session that
// holds the steps, its phase for the pages, and the tests that let a typing capture take the
// last step's place.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "base/json_fields.hpp"
#include "recorder_core/capture/element.hpp"
#include "recorder_core/capture/geometry.hpp"
#include "recorder_core/capture/outcome.hpp"
#include "recorder_core/capture/step/frame.hpp"
#include "recorder_core/capture/title.hpp"
#include "recorder_core/session/recording/phase.hpp"

namespace recorder_core::capture::step {
struct CapturedStep;  // capture/step/captured.hpp, which needs the press from here
}

namespace recorder_core::session::state {

// The press that made a step.
struct Press {
  bool right = false;  // the right button, else the left
  std::uint32_t count = 1;
  bool control = false;
  bool option = false;
  bool shift = false;
  bool command = false;
  bool operator==(const Press&) const = default;
};
// The click the press makes, as the step words say it.
capture::title::ClickKind click_kind_of(const Press& press);

// One recorded step.
struct SessionStep {
  std::uint64_t index = 0;  // position in the session
  std::uint64_t seq = 0;    // unique within the recording; names the frame file
  std::optional<capture::element::ElementInfo> element;
  capture::step::FrameRef frame;
  capture::geometry::Geometry geometry;
  std::uint64_t captured_at_ms = 0;
  bool accessibility_granted = false;
  capture::title::Wording wording;
  std::filesystem::path frame_file;  // in the recording folder
  Press press;
  double click_x = 0;  // global screen points
  double click_y = 0;
  double marker_x = 0;  // frame pixels
  double marker_y = 0;
};

// The page form: "index", "seq", "click", "element", "frame", the geometry's five keys,
// "capturedAtMs", "accessibilityGranted", then the words' four keys.
base::json::Ordered to_json(const SessionStep& step);

// A recorded step brought back from a manifest.
struct Reopened {
  std::uint64_t seq = 0;
  std::uint64_t captured_at_ms = 0;
  capture::title::Wording wording;
  std::optional<capture::element::ElementInfo> element;
  capture::geometry::Geometry geometry;
  capture::title::Input input = capture::title::Input::press;
  Press press;  // as stored, read as input only for a press
  double click_x = 0;
  double click_y = 0;
  double marker_x = 0;
  double marker_y = 0;
  bool accessibility_granted = false;
  std::filesystem::path frame_file;
  std::string frame_url;
  std::uint32_t pixel_width = 0;
  std::uint32_t pixel_height = 0;
  double scale = 0;  // as stored
  std::uint32_t inset_x = 0;
  std::uint32_t inset_y = 0;
  capture::element::Rect display;  // the screen area the frame shows, points
  std::optional<std::vector<capture::redact::Mark>> boxes;
};

// Two click points' coordinates compared bit for bit; a NaN never matches.
bool same_point(double a, double b);

// A session operation made in the wrong phase.
struct SessionError {
  static constexpr std::string_view kText = "a session is already recording or has already stopped";
  std::string_view message() const { return kText; }
  bool operator==(const SessionError&) const = default;
};

// The seq after every one of `used`: 0 for none, else one past the largest; none when the
// largest is the last a seq can be, so no frame name is ever taken twice.
std::optional<std::uint64_t> next_free_seq(std::span<const std::uint64_t> used);

// The live steps of the one recording.
struct Session {
  std::vector<SessionStep> steps;      // each step's index is its position
  std::vector<std::uint64_t> removed;  // seqs removed while recording, in removal order
  recording::Phase phase = recording::Phase::idle;
  bool paused = false;           // only while recording
  std::uint64_t started_at = 0;  // ms since the Unix epoch
  // Greater than every seq in `steps` and `removed`; none once the last seq was given out.
  std::optional<std::uint64_t> next_seq = 0;

  // Appends the captured step under the next seq; its index.
  std::expected<std::uint64_t, SessionError> append_step(const capture::step::CapturedStep& captured,
                                                         std::filesystem::path frame_file);
  // Takes out the steps whose seq is at least `seq`, in order; the rest are renumbered.
  std::vector<SessionStep> take_since(std::uint64_t seq);
  // Idle and empty, seqs from 0 again.
  void discard();

  // Late facts about a recent click, while recording. The step they belong to is the earliest
  // of the last three click steps at exactly that point captured at `since` or later; the
  // changed step, or none.
  // What the click opened, when the step has none noted yet.
  std::optional<SessionStep> note_outcome(std::uint64_t since, capture::outcome::Outcome outcome, double x,
                                          double y);
  // The state a click left a switch in, when the step's control has none yet.
  std::optional<SessionStep> note_switched(std::uint64_t since, capture::element::SwitchState state, double x,
                                           double y);
  // A press that makes the last click a double or triple click: the same button, one more
  // click, at most 8 points away and 5000 ms later; the changed step, or none.
  std::optional<SessionStep> upgrade_last(double x, double y, const Press& press, std::uint64_t at);
  // Takes the step out, renumbering the later ones; its seq joins `removed`.
  std::optional<SessionStep> remove_while_recording(std::uint64_t seq);
  // No seq is left for another step.
  bool exhausted() const { return !next_seq.has_value(); }

  // A stopped session of steps read back: numbered by position, seqs after theirs.
  static Session reopened(std::vector<SessionStep> steps, std::uint64_t started_at);
};

// The session's phase for the pages, tagged by "phase".
struct IdlePhase {
  bool operator==(const IdlePhase&) const = default;
};
struct RecordingPhase {
  std::uint64_t startedAt = 0;
  std::uint64_t stepCount = 0;
  bool paused = false;
  bool operator==(const RecordingPhase&) const = default;
};
struct StoppedPhase {
  std::uint64_t stepCount = 0;
  bool operator==(const StoppedPhase&) const = default;
};
using SessionState = std::variant<IdlePhase, RecordingPhase, StoppedPhase>;
const base::json::Fields<IdlePhase>& json_fields(std::type_identity<IdlePhase>);
const base::json::Fields<RecordingPhase>& json_fields(std::type_identity<RecordingPhase>);
const base::json::Fields<StoppedPhase>& json_fields(std::type_identity<StoppedPhase>);

// How a new capture may take the last step's place.
struct Joining {
  enum class How {
    Never,
    Near,  // only within 1500 ms of the last step's capture, on a near field
    Same,  // on the same field, whenever it comes
  };
  How how = How::Never;
  std::uint64_t at = 0;  // Near: the new capture's time, ms since the Unix epoch
};

// Whether the capture typed into the last step's field: the same title, and the controls'
// bounds overlapping (near) or matching (same); without bounds, click points at most a point
// apart. A NaN makes either false.
bool near_field(const SessionStep& last, const capture::step::CapturedStep& captured);
bool same_field(const SessionStep& last, const capture::step::CapturedStep& captured);

}  // namespace recorder_core::session::state

template <>
inline constexpr bool base::log::sensitive<recorder_core::session::state::SessionStep> = true;

namespace base::json {

// A step is written by its own writer (state.cpp): its geometry and words lie flat in it.
template <>
struct Io<recorder_core::session::state::SessionStep> {
  template <class J>
  static J write(const recorder_core::session::state::SessionStep& step, NonFinite) {
    return J(recorder_core::session::state::to_json(step));
  }
  static bool holds_non_finite(const recorder_core::session::state::SessionStep&) { return false; }
  static const Node& node() {
    static const Node kScalar{};
    return kScalar;
  }
};

}  // namespace base::json
