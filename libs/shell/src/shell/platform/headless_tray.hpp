#pragma once
// The tray in memory: icons and their menus kept for a test to read; the test places an icon
// as the system would and sends pointer events and menu choices, heard on its own thread.
#include <map>
#include <mutex>

#include "shell/tray.hpp"

namespace shell::platform {

class HeadlessTray : public tray::Tray {
 public:
  std::expected<void, std::string> add(tray::Icon icon, tray::Listener listener) override;
  bool update(const tray::Icon& icon) override;
  bool remove(std::string_view id) override;
  std::optional<tray::Rect> rect(std::string_view id) const override;
  bool set_menu(std::string_view id, std::optional<tray::TrayMenu> menu) override;
  bool insert_entry(std::string_view id, std::size_t index, tray::Entry entry) override;
  bool remove_entry(std::string_view id, std::size_t index) override;
  bool set_entry(std::string_view id, std::size_t index, tray::Entry entry) override;
  bool show_menu(std::string_view id) override;
  bool menu_opens_itself() const override;

  // ---- The system's side ----
  std::optional<tray::Icon> icon(std::string_view id) const;
  std::optional<tray::TrayMenu> menu(std::string_view id) const;
  // Where the system put the icon.
  bool place(std::string_view id, tray::Rect rect);
  // A pointer event on the icon named by `event.icon`, with its rectangle filled in; false
  // when there is no such icon.
  bool fire(tray::Event event);
  // A choice of the enabled menu entry `entry`; false when the icon's menu has none.
  bool choose(std::string_view icon, std::string_view entry);
  // How often the icon's menu was opened by the app.
  int menus_shown(std::string_view id) const;
  // Plays an indicator: show_menu refuses, and the system opens the menu by itself.
  void set_menu_opens_itself(bool itself);
  // The next show_menu of the icon calls `while_open` and then delivers these choices, one
  // after the other, before it returns, as a user would while the menu is on screen.
  void queue_choices(std::string_view icon, std::vector<std::string> entries,
                     std::function<void()> while_open = {});
  // The system opened or closed the icon's menu by itself: menu_opened, menu_closed.
  bool system_opens_menu(std::string_view icon, bool open);

 private:
  struct Shown {
    tray::Icon icon;
    tray::Listener listener;
    std::optional<tray::TrayMenu> menu;
    std::optional<tray::Rect> rect;
    int menus_shown = 0;
    std::vector<std::string> queued;
    std::function<void()> while_open;
  };
  bool opens_itself_ = false;
  mutable std::mutex mutex_;
  std::map<std::string, Shown, std::less<>> icons_;
};

}  // namespace shell::platform
