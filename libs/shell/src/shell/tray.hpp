#pragma once
// The tray: icons in the menu bar, each with its picture, a title beside it, a tooltip and a
// menu, and the pointer and menu events on them. The shell's own service, not a plugin: every
// app has it. One interface, with a backend per platform; in memory on the headless shell
// (platform/headless_tray.hpp), where a test places, clicks and chooses.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/seam.hpp"
#include "shell/app.hpp"

namespace shell::tray {

// RGBA pixels, row by row; a template picture is drawn in the menu bar's own colour.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Bytes rgba;
  bool is_template = false;
  bool operator==(const Image&) const = default;
};

// Where an icon sits on screen, in points.
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Rect&) const = default;
};

struct Entry {
  enum class Kind { plain, check, separator };
  Kind kind = Kind::plain;
  std::string id;
  std::string label;
  bool enabled = true;
  bool checked = false;     // check entries
  std::string accelerator;  // the key equivalent shown beside it, "" for none
  bool operator==(const Entry&) const = default;

  static Entry separator() { return Entry{Kind::separator, {}, {}, true, false, {}}; }
};
using TrayMenu = std::vector<Entry>;

struct Icon {
  std::string id;
  std::optional<Image> image;
  std::string title;  // shown beside the picture
  std::string tooltip;
  bool operator==(const Icon&) const = default;
};

enum class Button { left, right, middle };

struct Event {
  // menu_opened, menu_closed: the system opened or closed the icon's menu by itself.
  enum class Kind { pressed, released, double_clicked, entered, moved, left, chosen, menu_opened, menu_closed };
  Kind kind = Kind::pressed;
  std::string icon;
  std::string entry;             // chosen: the menu entry's id
  Button button = Button::left;  // pressed, released, double_clicked
  Rect rect;                     // where the icon is
  bool operator==(const Event&) const = default;
};
using Listener = std::function<void(const Event&)>;

class Tray {
 public:
  virtual ~Tray() = default;
  // Shows a new icon; its events go to `listener`. Fails for an id already shown.
  virtual std::expected<void, std::string> add(Icon icon, Listener listener) = 0;
  // A new picture, title and tooltip for the icon with that id; false when there is none.
  virtual bool update(const Icon& icon) = 0;
  virtual bool remove(std::string_view id) = 0;
  // Where the icon was last seen; none before the system placed it.
  virtual std::optional<Rect> rect(std::string_view id) const = 0;
  // Attaches a menu to the icon, or detaches it with none.
  virtual bool set_menu(std::string_view id, std::optional<TrayMenu> menu) = 0;
  // The attached menu's entries by index; false without a menu or for an index beyond it.
  virtual bool insert_entry(std::string_view id, std::size_t index, Entry entry) = 0;
  virtual bool remove_entry(std::string_view id, std::size_t index) = 0;
  virtual bool set_entry(std::string_view id, std::size_t index, Entry entry) = 0;
  // Opens the icon's menu under it and returns once it has closed; false where the system opens
  // it only by itself (or there is no menu).
  virtual bool show_menu(std::string_view id) = 0;
  // The system opens an attached menu by itself on a click and reports no clicks and no
  // rectangle (an indicator): the menu stays attached, and its opening and closing are heard
  // as menu_opened and menu_closed.
  virtual bool menu_opens_itself() const { return false; }
};

// The tray in use: in memory unless a platform backend installs its own.
base::Seam<Tray>& tray_seam();

// The app's tray, for one use.
std::shared_ptr<Tray> of(const App& app);

}  // namespace shell::tray
