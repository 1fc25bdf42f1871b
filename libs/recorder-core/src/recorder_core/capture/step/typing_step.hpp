#pragma once
// A closed typing burst becoming a step. Stand-in until the typing step lands.
#include <cstdint>

#include "base/log.hpp"
#include "recorder_core/capture/step/pipeline.hpp"
#include "shell/app.hpp"

namespace recorder_core::capture::step {

// With the keeping of the press that closed it, the burst joins that picture as its first
// gesture; alone it would make its own picture, which the stand-in only logs.
inline void capture_typing(const shell::App& app, TypedBurst burst, std::uint64_t generation, Keeping* keeping) {
  (void)app, (void)burst;
  if (keeping == nullptr) {
    base::log::debug("capture::step::capture_typing {}", generation);
    return;
  }
  keeping->taken.insert(keeping->taken.begin(), Taken{std::make_unique<TypingTaken>()});
}

}  // namespace recorder_core::capture::step
