#include "shell/platform/headless_tray.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

namespace shell::platform {

std::expected<void, std::string> HeadlessTray::add(tray::Icon icon, tray::Listener listener) {
  std::lock_guard lock(mutex_);
  if (icons_.contains(icon.id))
    return std::unexpected(fmt::format("a tray icon with the id `{}` is already shown", icon.id));
  std::string id = icon.id;
  icons_.emplace(std::move(id), Shown{std::move(icon), std::move(listener), std::nullopt, std::nullopt});
  return {};
}

bool HeadlessTray::update(const tray::Icon& icon) {
  std::lock_guard lock(mutex_);
  auto it = icons_.find(icon.id);
  if (it == icons_.end()) return false;
  it->second.icon = icon;
  return true;
}

bool HeadlessTray::remove(std::string_view id) {
  std::lock_guard lock(mutex_);
  auto it = icons_.find(id);
  if (it == icons_.end()) return false;
  icons_.erase(it);
  return true;
}

std::optional<tray::Rect> HeadlessTray::rect(std::string_view id) const {
  std::lock_guard lock(mutex_);
  auto it = icons_.find(id);
  return it == icons_.end() ? std::nullopt : it->second.rect;
}

bool HeadlessTray::set_menu(std::string_view id, std::optional<tray::TrayMenu> menu) {
  std::lock_guard lock(mutex_);
  auto it = icons_.find(id);
  if (it == icons_.end()) return false;
  it->second.menu = std::move(menu);
  return true;
}

bool HeadlessTray::insert_entry(std::string_view id, std::size_t index, tray::Entry entry) {
  std::lock_guard lock(mutex_);
  auto it = icons_.find(id);
  if (it == icons_.end() || !it->second.menu || index > it->second.menu->size()) return false;
  auto& entries = *it->second.menu;
  entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(index), std::move(entry));
  return true;
}

bool HeadlessTray::remove_entry(std::string_view id, std::size_t index) {
  std::lock_guard lock(mutex_);
  auto it = icons_.find(id);
  if (it == icons_.end() || !it->second.menu || index >= it->second.menu->size()) return false;
  auto& entries = *it->second.menu;
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

bool HeadlessTray::set_entry(std::string_view id, std::size_t index, tray::Entry entry) {
  std::lock_guard lock(mutex_);
  auto it = icons_.find(id);
  if (it == icons_.end() || !it->second.menu || index >= it->second.menu->size()) return false;
  (*it->second.menu)[index] = std::move(entry);
  return true;
}

bool HeadlessTray::show_menu(std::string_view id) {
  std::vector<std::string> queued;
  std::function<void()> while_open;
  {
    std::lock_guard lock(mutex_);
    auto it = icons_.find(id);
    if (opens_itself_ || it == icons_.end() || !it->second.menu) return false;
    ++it->second.menus_shown;
    queued = std::exchange(it->second.queued, {});
    while_open = std::exchange(it->second.while_open, {});
  }
  // Outside the lock: the choices' handlers change the menu.
  if (while_open) while_open();
  for (const std::string& entry : queued) choose(id, entry);
  return true;
}

bool HeadlessTray::menu_opens_itself() const {
  std::lock_guard lock(mutex_);
  return opens_itself_;
}

void HeadlessTray::set_menu_opens_itself(bool itself) {
  std::lock_guard lock(mutex_);
  opens_itself_ = itself;
}

void HeadlessTray::queue_choices(std::string_view icon, std::vector<std::string> entries,
                                 std::function<void()> while_open) {
  std::lock_guard lock(mutex_);
  auto it = icons_.find(icon);
  if (it == icons_.end()) return;
  it->second.queued = std::move(entries);
  it->second.while_open = std::move(while_open);
}

bool HeadlessTray::system_opens_menu(std::string_view icon, bool open) {
  {
    std::lock_guard lock(mutex_);
    auto it = icons_.find(icon);
    if (it == icons_.end() || !it->second.menu) return false;
  }
  tray::Event e;
  e.kind = open ? tray::Event::Kind::menu_opened : tray::Event::Kind::menu_closed;
  e.icon = std::string(icon);
  return fire(std::move(e));
}

int HeadlessTray::menus_shown(std::string_view id) const {
  std::lock_guard lock(mutex_);
  auto it = icons_.find(id);
  return it == icons_.end() ? 0 : it->second.menus_shown;
}

std::optional<tray::Icon> HeadlessTray::icon(std::string_view id) const {
  std::lock_guard lock(mutex_);
  auto it = icons_.find(id);
  if (it == icons_.end()) return std::nullopt;
  return it->second.icon;
}

std::optional<tray::TrayMenu> HeadlessTray::menu(std::string_view id) const {
  std::lock_guard lock(mutex_);
  auto it = icons_.find(id);
  return it == icons_.end() ? std::nullopt : it->second.menu;
}

bool HeadlessTray::place(std::string_view id, tray::Rect rect) {
  std::lock_guard lock(mutex_);
  auto it = icons_.find(id);
  if (it == icons_.end()) return false;
  it->second.rect = rect;
  return true;
}

bool HeadlessTray::fire(tray::Event event) {
  tray::Listener listener;
  {
    std::lock_guard lock(mutex_);
    auto it = icons_.find(event.icon);
    if (it == icons_.end()) return false;
    event.rect = it->second.rect.value_or(tray::Rect{});
    listener = it->second.listener;
  }
  // Outside the lock: a listener may change the icon or its menu.
  if (listener) listener(event);
  return true;
}

bool HeadlessTray::choose(std::string_view icon, std::string_view entry) {
  {
    std::lock_guard lock(mutex_);
    auto it = icons_.find(icon);
    if (it == icons_.end() || !it->second.menu) return false;
    const auto& entries = *it->second.menu;
    bool offered = std::any_of(entries.begin(), entries.end(), [&](const tray::Entry& e) {
      return e.kind != tray::Entry::Kind::separator && e.enabled && e.id == entry;
    });
    if (!offered) return false;
  }
  tray::Event chosen;
  chosen.kind = tray::Event::Kind::chosen;
  chosen.icon = std::string(icon);
  chosen.entry = std::string(entry);
  return fire(std::move(chosen));
}

}  // namespace shell::platform
