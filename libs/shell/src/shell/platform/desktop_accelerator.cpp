// The shell's key text in GTK's accelerator form, for the menu bar, the tray and shortcuts.
#include <gtk/gtk.h>

#include <fmt/format.h>

#include "base/log.hpp"
#include "shell/accelerator.hpp"
#include "shell/platform/desktop.hpp"

namespace shell::platform {

namespace {

std::string_view gtk_name(accelerator::Named key) {
  using N = accelerator::Named;
  switch (key) {
    case N::space: return "space";
    case N::tab: return "Tab";
    case N::enter: return "Return";
    case N::escape: return "Escape";
    case N::backspace: return "BackSpace";
    case N::delete_key: return "Delete";
    case N::insert: return "Insert";
    case N::up: return "Up";
    case N::down: return "Down";
    case N::left: return "Left";
    case N::right: return "Right";
    case N::home: return "Home";
    case N::end: return "End";
    case N::page_up: return "Page_Up";
    case N::page_down: return "Page_Down";
    default: return accelerator::name_of(key);  // "F1" ... "F20" as GTK names them
  }
}

}  // namespace

std::optional<unsigned> gdk_keyval_of(const accelerator::Accelerator& chord) {
  guint value = 0;
  if (const char32_t* c = std::get_if<char32_t>(&chord.key))
    value = gdk_unicode_to_keyval(*c);
  else
    value = gdk_keyval_from_name(std::string(gtk_name(std::get<accelerator::Named>(chord.key))).c_str());
  if (value == 0 || value == GDK_KEY_VoidSymbol || !gdk_keyval_name(value)) return std::nullopt;
  return value;
}

std::optional<std::string> gtk_accelerator(std::string_view text) {
  auto read = accelerator::read(text);
  std::string key;
  if (read) {
    if (auto value = gdk_keyval_of(*read)) {
      if (const char* name = gdk_keyval_name(*value)) key = name;
    }
  }
  if (key.empty()) {
    base::log::warning("the key text `{}` gives no accelerator", text);
    return std::nullopt;
  }
  return fmt::format("{}{}{}{}{}", read->control ? "<Control>" : "", read->shift ? "<Shift>" : "",
                     read->alt ? "<Alt>" : "", read->super ? "<Super>" : "", key);
}

bool gtk_accepts(std::string_view accelerator) {
  guint key = 0;
  GdkModifierType mods{};
  gtk_accelerator_parse(std::string(accelerator).c_str(), &key, &mods);
  return key != 0;
}

}  // namespace shell::platform
