#include "recorder_core/journey/dock_blur.hpp"

#include <cstdint>
#include <memory>

#include "recorder_core/journey/dock_blur/platform.hpp"

namespace recorder_core::journey::dock_blur {

namespace {

// The two blurs, made on first need and then only moved, shown and hidden; main thread only.
struct Blurs {
  std::optional<std::uint64_t> window;  // the native window they were made in
  std::unique_ptr<platform::Blur> view;
  std::unique_ptr<platform::Blur> shot;
};
Blurs& blurs() {
  static Blurs kept;
  return kept;
}

// The window's content in points, from its bottom-left corner; none when it cannot be read.
std::optional<Rect> content_of(const shell::Window& card) {
  const auto size = card.inner_size();
  const auto scale = card.scale_factor();
  if (!size || !scale || !(*scale > 0)) return std::nullopt;
  return Rect{0, 0, size->width / *scale, size->height / *scale};
}

}  // namespace

void place(const shell::Window& card, const std::optional<Rect>& dock, bool shot_open) {
  const auto app = card.app();
  if (!app || !app->is_main_thread()) return;
  const auto window = card.native_window_number();
  const auto content = content_of(card);
  if (!window || !content) return;
  Blurs& kept = blurs();
  // Blurs live in one window: a card window made anew gets its own.
  if (kept.window != window) {
    kept.view.reset();
    kept.shot.reset();
    kept.window = window;
  }
  const auto painter = platform::painter_seam().get();

  if (shot_open) {
    if (!kept.shot) kept.shot = painter->blur(card, kShotRadius);
    if (kept.shot) {
      kept.shot->set_frame(*content);
      kept.shot->set_visible(true);
    }
  } else if (kept.shot) {
    kept.shot->set_visible(false);
  }

  if (!kept.view) kept.view = painter->blur(card, kDockRadius);
  if (!kept.view) return;
  if (dock && !shot_open) {
    kept.view->set_frame(Rect{dock->x, content->height - dock->y - dock->height, dock->width, dock->height});
    kept.view->set_visible(true);
  } else {
    kept.view->set_visible(false);
  }
}

void forget() {
  Blurs& kept = blurs();
  kept.view.reset();
  kept.shot.reset();
  kept.window.reset();
}

}  // namespace recorder_core::journey::dock_blur
