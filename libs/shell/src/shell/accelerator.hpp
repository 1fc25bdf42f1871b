#pragma once
// The shell's key text ("Ctrl+Alt+Cmd+R", "CmdOrCtrl+,", "Ctrl++", "Shift+F5", "Alt+Space"),
// read once into modifiers and a key for every backend that shows or grabs a shortcut.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace shell::accelerator {

// A key with a name of its own, not a character.
enum class Named : std::uint8_t {
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
  f13, f14, f15, f16, f17, f18, f19, f20,
  space, tab, enter, escape, backspace, delete_key, insert,
  up, down, left, right, home, end, page_up, page_down
};

struct Accelerator {
  bool control = false;  // "Ctrl", "Control", and "CmdOrCtrl" off macOS
  bool alt = false;      // "Alt", "Option"
  bool shift = false;
  bool super = false;    // "Cmd", "Command", "Super", "Meta"
  // A character as typed (upper-case letters read as their lower case), or a named key.
  std::variant<char32_t, Named> key = char32_t{0};
  // The same chord however its text was spelled.
  auto operator<=>(const Accelerator&) const = default;
};

// None when the text names no key, an unknown modifier or key, or a key twice. Case does not
// matter; the key may also be the name a key event's code gives a character ("Minus" is "-",
// "BracketLeft" is "[").
std::optional<Accelerator> read(std::string_view text);

// The named key's spelling in the key text ("F5", "Space", "PageUp").
std::string_view name_of(Named key);

}  // namespace shell::accelerator
