#include "shell/platform/headless_autostart.hpp"

namespace shell::platform {

std::expected<void, std::string> HeadlessAutostart::enable(const autostart::Item& item) {
  std::lock_guard lock(mutex_);
  if (failure_) return std::unexpected(*failure_);
  enabled_[item.name] = item;  // a later enable replaces the arguments, as a rewritten item would
  return {};
}

std::expected<void, std::string> HeadlessAutostart::disable(const autostart::Item& item) {
  std::lock_guard lock(mutex_);
  if (failure_) return std::unexpected(*failure_);
  enabled_.erase(item.name);
  return {};
}

std::expected<bool, std::string> HeadlessAutostart::is_enabled(const autostart::Item& item) {
  std::lock_guard lock(mutex_);
  if (failure_) return std::unexpected(*failure_);
  return enabled_.contains(item.name);
}

std::vector<autostart::Item> HeadlessAutostart::enabled() const {
  std::lock_guard lock(mutex_);
  std::vector<autostart::Item> out;
  for (const auto& [name, item] : enabled_) out.push_back(item);
  return out;
}

void HeadlessAutostart::fail_with(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(error);
}

}  // namespace shell::platform
