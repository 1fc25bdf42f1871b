#pragma once
// A closed typing burst becoming a step: where its field is, whether typing there is
// recorded, and the picture it joins or takes.
#include <cstdint>

#include "recorder_core/capture/step/pipeline.hpp"
#include "shell/app.hpp"

namespace recorder_core::capture::step {

// How long the field reader has to answer the field's rectangle.
inline constexpr base::clock::Duration kFieldReadWait = std::chrono::seconds(3);

// Worker thread. With the keeping of the press that closed it, the burst joins that picture
// when the field lies in its shot; otherwise it takes a picture of its own for the stage. An
// app that did not answer, when the typing then makes no step, ends the recording.
void capture_typing(const shell::App& app, TypedBurst burst, std::uint64_t generation, Keeping* keeping);

}  // namespace recorder_core::capture::step
