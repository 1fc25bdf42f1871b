#include "recorder_core/journey/dock_blur.hpp"

namespace recorder_core::journey::dock_blur {

void place(const shell::Window& card, const std::optional<Rect>& dock, bool shot_open) {
  (void)card, (void)dock, (void)shot_open;
}

}  // namespace recorder_core::journey::dock_blur
