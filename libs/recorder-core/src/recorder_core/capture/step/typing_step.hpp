#pragma once
// A closed typing burst becoming a step. Stand-in until the typing step lands.
#include <cstdint>

#include "base/ids.hpp"
#include "base/log.hpp"
#include "recorder_core/capture/step/pipeline.hpp"
#include "shell/app.hpp"

namespace recorder_core::capture::step {

// With the keeping of the press that closed it, the burst joins that picture as its first
// gesture; alone it would make its own picture, which the stand-in only logs.
inline void capture_typing(const shell::App& app, TypedBurst burst, std::uint64_t generation, Keeping* keeping) {
  (void)app;
  if (keeping == nullptr) {
    base::log::debug("capture::step::capture_typing {}", generation);
    return;
  }
  auto typed = std::make_unique<TypingTaken>();
  typed->again = burst.again;
  typed->id = base::ids::random_id();
  if (burst.field.first_read && burst.field.first_read->place) {
    typed->rect = *burst.field.first_read->place;
    typed->x = typed->rect.x + typed->rect.width / 2;
    typed->y = typed->rect.y + typed->rect.height / 2;
  }
  typed->field = std::move(burst.field);
  typed->captured_at = now_ms();
  keeping->taken.insert(keeping->taken.begin(), Taken{std::move(typed)});
}

}  // namespace recorder_core::capture::step
