#pragma once
// Recorded steps and their limits: a finished capture appended as a new step, or taking the
// place of the last one when it typed into the same field.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <variant>

#include "recorder_core/capture/step/captured.hpp"
#include "recorder_core/session/recording.hpp"
#include "recorder_core/session/state.hpp"
#include "shell/app.hpp"

namespace recorder_core::session::recording {

// The recording's limits: steps, bytes of frames, and the free space it leaves on the disk.
inline constexpr std::uint64_t kStepCeiling = 500;
inline constexpr std::uint64_t kSizeCeiling = 2'147'483'647;
inline constexpr std::uint64_t kLeastFree = 1'073'741'824;
// How soon after the last step a Near capture may still take its place.
inline constexpr std::uint64_t kNearWithinMs = 1500;

// What `record` settles while it holds the lock, and acts on after releasing it.
struct Kept {
  state::SessionStep step;  // a copy for the event
  std::optional<EndReason> end;
};
struct AfterStop {};
struct Ignored {};
struct NotSaved {
  EndReason end = EndReason::saveFailed;
};
struct NotRedacted {};
using Admitted = std::variant<Kept, AfterStop, Ignored, NotSaved, NotRedacted>;

// The bytes of a frame file, 0 when its size cannot be read.
std::uint64_t frame_size(const std::filesystem::path& file);
// Takes `bytes` off RECORDED_BYTES without ever going below 0.
void take_off(std::uint64_t bytes);

// Appends the capture as a new step, writing its frame, and ends the recording on another
// thread when a limit is reached or a one-step attempt has its step.
void record(const shell::App& app, const capture::step::CapturedStep& captured, std::string_view frame);
// Lets a typing capture take the last step's place (same index and seq, its frame rewritten);
// false when nothing changed.
bool take_over(const shell::App& app, const capture::step::CapturedStep& captured, std::string_view frame,
               state::Joining joining);

}  // namespace recorder_core::session::recording
