#pragma once
// The accessibility switches a recording turns on in the apps it records. Stand-in until they
// land: none is ever turned on, so each call is only logged.
#include <cstdint>
#include <functional>
#include <optional>

#include "base/clock.hpp"
#include "base/seam.hpp"

namespace recorder_core::capture::assist {

// Whether a reading found a field the user types into.
enum class TypingHint { undecided, yes };
// Turns an app's switches on when it needs them; answers how long its tree takes to settle.
using Touch = std::function<std::optional<base::clock::Duration>(std::int32_t pid, TypingHint hint)>;
// The process's touch: none turned on, no wait, until the switches land.
base::Seam<Touch>& touch_seam();
std::optional<base::clock::Duration> touch(std::int32_t pid, TypingHint hint);

// Turns the switches on for the focused app when it belongs to the recording target.
void touch_focused();
// Turns every switch the recording turned on back off.
void restore_all();
// The same, during exit.
void restore_at_exit();

}  // namespace recorder_core::capture::assist
