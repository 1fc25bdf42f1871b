#include "recorder_core/capture/assist.hpp"

#include "base/log.hpp"

namespace recorder_core::capture::assist {

base::Seam<Touch>& touch_seam() {
  static base::Seam<Touch> seam([] {
    return std::make_shared<Touch>([](std::int32_t, TypingHint) -> std::optional<base::clock::Duration> {
      return std::nullopt;
    });
  });
  return seam;
}

std::optional<base::clock::Duration> touch(std::int32_t pid, TypingHint hint) { return (*touch_seam().get())(pid, hint); }

void touch_focused() { base::log::debug("capture::assist::touch_focused"); }

void restore_all() { base::log::debug("capture::assist::restore_all"); }

void restore_at_exit() { base::log::debug("capture::assist::restore_at_exit"); }

}  // namespace recorder_core::capture::assist
