#pragma once
// Where a guided run stands. One plain value that only `Run::on` changes: it takes an event
// and the instant it happened and moves the run on. It reads no clock, does no input or
// output and never blocks, so the same events at the same instants always end the same way.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "base/clock.hpp"
#include "recorder_core/capture/element.hpp"
#include "recorder_core/capture/outcome.hpp"

namespace recorder_core::journey::state {

using base::clock::Instant;
using capture::outcome::Outcome;
// Global screen points, top-left origin.
using Rect = capture::element::Rect;

// What the run knows of one guide step.
struct StepMark {
  bool typing = false;  // typing into a field
  bool told = false;    // a key chord, or a step the run can only tell
  std::optional<Outcome> outcome;
  bool operator==(const StepMark&) const = default;
};

struct Stage {
  struct Start {
    bool operator==(const Start&) const = default;
  };
  struct Looking {
    Instant since;
    bool operator==(const Looking&) const = default;
  };
  struct Showing {
    Rect rect;
    bool operator==(const Showing&) const = default;
  };
  struct NotFound {
    bool operator==(const NotFound&) const = default;
  };
  struct Closed {
    bool operator==(const Closed&) const = default;
  };
  struct Away {
    bool operator==(const Away&) const = default;
  };
  struct Absent {
    bool operator==(const Absent&) const = default;
  };
  struct Told {
    bool operator==(const Told&) const = default;
  };
  struct Held {
    Instant since;
    bool operator==(const Held&) const = default;
  };
  struct Waiting {
    Instant since;
    bool operator==(const Waiting&) const = default;
  };
  struct Done {
    bool operator==(const Done&) const = default;
  };
  struct Stopped {
    bool operator==(const Stopped&) const = default;
  };
  using Value = std::variant<Start, Looking, Showing, NotFound, Closed, Away, Absent, Told, Held, Waiting, Done, Stopped>;
  enum class Kind : std::uint8_t {
    Start, Looking, Showing, NotFound, Closed, Away, Absent, Told, Held, Waiting, Done, Stopped
  };

  Value value;

  Stage() = default;
  template <class S>
    requires std::is_constructible_v<Value, S>
  Stage(S stage) : value(std::move(stage)) {}  // NOLINT: a stage reads as its kind

  Kind kind() const { return static_cast<Kind>(value.index()); }
  template <class S>
  const S* as() const {
    return std::get_if<S>(&value);
  }
  bool operator==(const Stage&) const = default;
};

struct Event {
  struct Begin {};
  struct Found {
    Rect rect;
  };
  struct Missing {};
  struct Away {};
  struct Wait {};
  struct Closed {};
  struct Absent {};
  struct Tick {};
  struct Click {
    double x = 0;
    double y = 0;
  };
  struct ChordHeld {};
  struct TargetClicked {};
  struct Typed {};
  struct FocusMoved {};
  struct SwitchSeen {};
  struct Back {};
  struct Next {};
  struct Pause {};
  struct Resume {};
  struct Stop {};
  using Value = std::variant<Begin, Found, Missing, Away, Wait, Closed, Absent, Tick, Click, ChordHeld, TargetClicked,
                             Typed, FocusMoved, SwitchSeen, Back, Next, Pause, Resume, Stop>;

  Value value;

  template <class E>
    requires std::is_constructible_v<Value, E>
  Event(E event) : value(std::move(event)) {}  // NOLINT: an event reads as its kind

  template <class E>
  bool is() const {
    return std::holds_alternative<E>(value);
  }
};

// The limits of a run, measured against the instants passed in.
inline constexpr base::clock::Duration kLookingLimit = std::chrono::seconds(3);
inline constexpr base::clock::Duration kTypingPause = std::chrono::milliseconds(1500);
inline constexpr base::clock::Duration kHeldWait = std::chrono::milliseconds(300);
inline constexpr base::clock::Duration kNothingExpectedWait = std::chrono::milliseconds(400);
inline constexpr base::clock::Duration kExpectedWait = std::chrono::seconds(2);
inline constexpr double kClickTolerance = 6;

struct Run {
  std::vector<StepMark> steps;
  std::optional<Instant> typing_since;
  Stage stage;
  std::optional<Outcome> expected;
  std::size_t index = 0;
  bool paused = false;
  bool away_seen = false;

  // Applies one event at `now`. Events that mean nothing in the stage change nothing.
  void on(const Event& event, Instant now);

 private:
  StepMark current() const;
  bool on_typing_step() const { return current().typing; }
  void wait_for_outcome(Instant now);
  void advance(Instant now);
  void go_back(Instant now);
  void enter_step(Instant now);
  void by_stage(const Event& event, Instant now);
};

}  // namespace recorder_core::journey::state
