#include "shell/platform/headless_global_shortcut.hpp"

#include <algorithm>

namespace shell::platform {

std::expected<void, std::string> HeadlessGlobalShortcut::register_shortcut(std::string_view shortcut,
                                                                           global_shortcut::Pressed pressed) {
  auto chord = accelerator::read(shortcut);
  if (!chord) return std::unexpected(global_shortcut::unreadable(shortcut));
  std::lock_guard lock(mutex_);
  if (auto it = refused_.find(*chord); it != refused_.end()) return std::unexpected(it->second);
  registered_.insert_or_assign(*chord, Grab{std::string(shortcut), std::move(pressed)});
  return {};
}

void HeadlessGlobalShortcut::unregister_shortcut(std::string_view shortcut) {
  auto chord = accelerator::read(shortcut);
  if (!chord) return;
  std::lock_guard lock(mutex_);
  registered_.erase(*chord);
}

bool HeadlessGlobalShortcut::is_registered(std::string_view shortcut) const {
  auto chord = accelerator::read(shortcut);
  std::lock_guard lock(mutex_);
  return chord && registered_.contains(*chord);
}

bool HeadlessGlobalShortcut::press(std::string_view shortcut) {
  auto chord = accelerator::read(shortcut);
  if (!chord) return false;
  Grab grab;
  {
    std::lock_guard lock(mutex_);
    auto it = registered_.find(*chord);
    if (it == registered_.end()) return false;
    grab = it->second;
  }
  // Outside the lock: a handler may register or let go of keys.
  if (grab.pressed) grab.pressed(grab.text);
  return true;
}

void HeadlessGlobalShortcut::refuse(std::string shortcut, std::string error) {
  auto chord = accelerator::read(shortcut);
  if (!chord) return;
  std::lock_guard lock(mutex_);
  refused_.insert_or_assign(*chord, std::move(error));
}

std::vector<std::string> HeadlessGlobalShortcut::registered() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [chord, grab] : registered_) out.push_back(grab.text);
  std::ranges::sort(out);
  return out;
}

}  // namespace shell::platform
