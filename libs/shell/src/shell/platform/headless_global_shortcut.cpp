#include "shell/platform/headless_global_shortcut.hpp"

namespace shell::platform {

std::expected<void, std::string> HeadlessGlobalShortcut::register_shortcut(std::string_view shortcut,
                                                                           global_shortcut::Pressed pressed) {
  std::lock_guard lock(mutex_);
  if (auto it = refused_.find(shortcut); it != refused_.end()) return std::unexpected(it->second);
  registered_.insert_or_assign(std::string(shortcut), std::move(pressed));
  return {};
}

void HeadlessGlobalShortcut::unregister_shortcut(std::string_view shortcut) {
  std::lock_guard lock(mutex_);
  if (auto it = registered_.find(shortcut); it != registered_.end()) registered_.erase(it);
}

bool HeadlessGlobalShortcut::is_registered(std::string_view shortcut) const {
  std::lock_guard lock(mutex_);
  return registered_.find(shortcut) != registered_.end();
}

bool HeadlessGlobalShortcut::press(std::string_view shortcut) {
  global_shortcut::Pressed pressed;
  {
    std::lock_guard lock(mutex_);
    auto it = registered_.find(shortcut);
    if (it == registered_.end()) return false;
    pressed = it->second;
  }
  // Outside the lock: a handler may register or let go of keys.
  if (pressed) pressed(shortcut);
  return true;
}

void HeadlessGlobalShortcut::refuse(std::string shortcut, std::string error) {
  std::lock_guard lock(mutex_);
  refused_.insert_or_assign(std::move(shortcut), std::move(error));
}

std::vector<std::string> HeadlessGlobalShortcut::registered() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [shortcut, pressed] : registered_) out.push_back(shortcut);
  return out;
}

}  // namespace shell::platform
