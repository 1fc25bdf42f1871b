#pragma once
// When each stage of one press's road was passed, on the steady clock, so that the debug log
// shows where a step's time went: one line per kept press.
#include <chrono>
#include <optional>
#include <string>

namespace recorder_core::capture::step {

struct Trace {
  using At = std::optional<std::chrono::steady_clock::time_point>;
  At tapped;    // the tap handed the press on
  At judged;    // the filters let it through
  At offered;   // its job went to the worker's queue
  At taken;     // the worker began it
  At own;       // this program's surfaces were known
  At grabbed;   // the screenshot was taken
  At handed;    // the keeping went to the stage's queue
  At staged;    // the stage began it
  At read;      // the text was read
  At walked;    // every walk had answered
  At redacted;  // the marks were blurred in
  At encoded;   // the frame was encoded
  At reading;   // the control's reading was there
  At gathered;  // the text around the press was gathered
  At recorded;  // the session held the step, its frame written

  static std::chrono::steady_clock::time_point now() { return std::chrono::steady_clock::now(); }
  // "tapped at T ms; offered +0.2, taken +0.4, ..." with T on the steady clock and each stage
  // passed in ms after the tap; a stage not passed is left out.
  std::string line() const;
};

}  // namespace recorder_core::capture::step
