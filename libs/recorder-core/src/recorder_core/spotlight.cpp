#include "recorder_core/spotlight.hpp"

#include <mutex>

#include "recorder_core/pane_card.hpp"

namespace recorder_core::spotlight {

namespace {

struct Recorded {
  std::mutex mutex;
  std::optional<geometry::Rect> card;
  std::vector<std::optional<geometry::Shape>> drawn;
  std::vector<std::pair<int, bool>> holds;
  int holder = 0;
};
Recorded& recorded() {
  static Recorded r;
  return r;
}

constexpr double kInset = 12;

}  // namespace

geometry::Rect geometry::card(const std::optional<Shape>& target, const std::optional<Rect>& anchor,
                              const std::vector<Display>& displays) {
  (void)target, (void)anchor;
  {
    auto& r = recorded();
    std::lock_guard lock(r.mutex);
    if (r.card) return *r.card;
  }
  if (displays.empty()) return {0, 0, kCardWidth, kCardHeight};
  const Rect& v = displays.front().visible;
  const double x = v.x + kInset + (v.width - 2 * kInset - kCardWidth) / 2;
  const double y = v.y + v.height - kInset - kCardHeight;
  return {x, y, kCardWidth, kCardHeight};
}

void geometry::set_card_for_tests(std::optional<Rect> place) {
  auto& r = recorded();
  std::lock_guard lock(r.mutex);
  r.card = place;
}

void draw(const shell::App& app, const std::optional<geometry::Shape>& shape) {
  (void)app;
  auto& r = recorded();
  std::lock_guard lock(r.mutex);
  r.drawn.push_back(shape);
}

void clear(const shell::App& app) { draw(app, std::nullopt); }

void hold(int holder, bool on) {
  auto& r = recorded();
  std::lock_guard lock(r.mutex);
  r.holds.emplace_back(holder, on);
  if (on)
    r.holder = holder;
  else if (r.holder == holder)
    r.holder = 0;
}

int holder() {
  auto& r = recorded();
  std::lock_guard lock(r.mutex);
  return r.holder;
}

void escape(const shell::App& app) {
  if (holder() == 1) pane_card::hide(app);
}

std::vector<std::optional<geometry::Shape>> drawn_for_tests() {
  auto& r = recorded();
  std::lock_guard lock(r.mutex);
  return r.drawn;
}

std::vector<std::pair<int, bool>> holds_for_tests() {
  auto& r = recorded();
  std::lock_guard lock(r.mutex);
  return r.holds;
}

void reset_for_tests() {
  auto& r = recorded();
  std::lock_guard lock(r.mutex);
  r.card.reset();
  r.drawn.clear();
  r.holds.clear();
  r.holder = 0;
}

}  // namespace recorder_core::spotlight
