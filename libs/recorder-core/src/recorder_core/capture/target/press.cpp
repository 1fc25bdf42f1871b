#include <algorithm>

#include "recorder_core/capture/target.hpp"

namespace recorder_core::capture::target {

namespace {

// A NaN coordinate lies inside nothing.
bool inside(const frame::DisplayBounds& b, double x, double y) {
  return x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height;
}

}  // namespace

std::int32_t press_host_if(std::int32_t pid, bool draws, double x, double y,
                           const std::vector<windows::Listed>& on_screen,
                           const std::function<bool(std::int32_t)>& regular,
                           const std::function<std::optional<std::int32_t>()>& regular_in_front) {
  if (!draws) return pid;
  for (const windows::Listed& w : on_screen) {
    if (w.pid == pid || !regular(w.pid)) continue;
    if (inside(w.bounds, x, y)) return w.pid;
  }
  return regular_in_front().value_or(pid);
}

std::int32_t press_host_if(std::int32_t pid, bool draws, double x, double y) {
  if (!draws) return pid;
  return press_host_if(pid, draws, x, y, windows::on_screen(), is_regular, platform::regular_in_front);
}

namespace press {

std::optional<Stack> Stack::now() {
  Resolved target = in_use();
  if (std::holds_alternative<Resolved::AnyScreen>(target.value)) return std::nullopt;
  Stack stack;
  stack.windows = windows::on_screen();
  if (const auto* display = std::get_if<Resolved::OnDisplay>(&target.value))
    stack.bounds = displays::bounds_of(display->display);
  stack.target = std::move(target);
  stack.regular = is_regular;
  stack.menu_bar_host = menu_bar_app_of_press;
  return stack;
}

bool takes(const std::optional<Stack>& stack, bool named, std::int32_t pid, double x, double y) {
  if (!stack) return true;
  const auto& target = stack->target.value;
  if (std::holds_alternative<Resolved::AnyScreen>(target)) return true;
  if (std::holds_alternative<Resolved::OnDisplay>(target))
    return stack->bounds && inside(*stack->bounds, x, y);

  std::int32_t owner = 0;
  if (named) {
    owner = stack->menu_bar_host(pid, x, y);
  } else {
    auto under = std::ranges::find_if(stack->windows, [&](const windows::Listed& w) {
      return stack->regular(w.pid) && inside(w.bounds, x, y);
    });
    if (under == stack->windows.end()) return false;
    owner = under->pid;
  }

  if (const auto* app = std::get_if<Resolved::App>(&target)) return owner == app->pid;
  const auto& window = std::get<Resolved::Window>(target);
  if (owner != window.pid) return false;
  auto t = std::ranges::find_if(stack->windows,
                                [&](const windows::Listed& w) { return w.number == window.number; });
  if (t == stack->windows.end() || !inside(t->bounds, x, y)) return false;
  auto front = frontmost_at(stack->windows, window.pid, x, y);
  return front && belongs_with(*t, *front);
}

std::optional<windows::Listed> frontmost_at(const std::vector<windows::Listed>& windows, std::int32_t pid,
                                            double x, double y) {
  for (const windows::Listed& w : windows)
    if (w.pid == pid && inside(w.bounds, x, y)) return w;
  return std::nullopt;
}

bool belongs_with(const windows::Listed& target, const windows::Listed& other) {
  if (other.number == target.number) return true;
  if (other.pid != target.pid) return false;
  if (other.layer > target.layer) return true;
  const auto& t = target.bounds;
  const auto& o = other.bounds;
  // Within the target's width, one point of slack each side; its top edge within the
  // target's height (a sheet may reach below the window).
  return o.x >= t.x - 1 && o.x + o.width <= t.x + t.width + 1 && o.y >= t.y - 1 && o.y < t.y + t.height;
}

std::vector<std::uint32_t> kept_with(const std::vector<windows::Listed>& windows,
                                     const windows::Listed& target) {
  std::vector<std::uint32_t> out;
  for (const windows::Listed& w : windows)
    if (belongs_with(target, w)) out.push_back(w.number);
  return out;
}

}  // namespace press

}  // namespace recorder_core::capture::target
