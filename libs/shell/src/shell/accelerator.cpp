#include "shell/accelerator.hpp"

#include <array>
#include <utility>
#include <vector>

#include "base/unicode.hpp"

namespace shell::accelerator {

namespace {

constexpr std::array<std::pair<Named, std::string_view>, 35> kNamed{{
    {Named::f1, "F1"},           {Named::f2, "F2"},         {Named::f3, "F3"},
    {Named::f4, "F4"},           {Named::f5, "F5"},         {Named::f6, "F6"},
    {Named::f7, "F7"},           {Named::f8, "F8"},         {Named::f9, "F9"},
    {Named::f10, "F10"},         {Named::f11, "F11"},       {Named::f12, "F12"},
    {Named::f13, "F13"},         {Named::f14, "F14"},       {Named::f15, "F15"},
    {Named::f16, "F16"},         {Named::f17, "F17"},       {Named::f18, "F18"},
    {Named::f19, "F19"},         {Named::f20, "F20"},
    {Named::space, "Space"},     {Named::tab, "Tab"},       {Named::enter, "Enter"},
    {Named::escape, "Escape"},   {Named::backspace, "Backspace"}, {Named::delete_key, "Delete"},
    {Named::insert, "Insert"},   {Named::up, "Up"},         {Named::down, "Down"},
    {Named::left, "Left"},       {Named::right, "Right"},   {Named::home, "Home"},
    {Named::end, "End"},         {Named::page_up, "PageUp"}, {Named::page_down, "PageDown"},
}};

// Other spellings of the named keys.
constexpr std::array<std::pair<Named, std::string_view>, 6> kAliases{{
    {Named::enter, "Return"},
    {Named::escape, "Esc"},
    {Named::up, "ArrowUp"},
    {Named::down, "ArrowDown"},
    {Named::left, "ArrowLeft"},
    {Named::right, "ArrowRight"},
}};

// The characters of the keys a page's key event names by their place on the keyboard.
constexpr std::array<std::pair<char32_t, std::string_view>, 11> kCharacterNames{{
    {U'-', "Minus"},
    {U'=', "Equal"},
    {U',', "Comma"},
    {U'.', "Period"},
    {U'/', "Slash"},
    {U';', "Semicolon"},
    {U'\'', "Quote"},
    {U'[', "BracketLeft"},
    {U']', "BracketRight"},
    {U'\\', "Backslash"},
    {U'`', "Backquote"},
}};

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The parts between the "+" signs; a "+" right after a "+" (or alone) is the key "+".
std::vector<std::string_view> parts_of(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t plus = text.find('+', start);
    if (plus == start) {  // "++" at the end, or a lone "+": the key itself
      parts.push_back(text.substr(start, 1));
      start += 1;
      if (start < text.size() && text[start] == '+') ++start;  // its separator
      else if (start < text.size()) return {};                 // "+x": not a key
      continue;
    }
    if (plus == std::string_view::npos) {
      parts.push_back(text.substr(start));
      break;
    }
    parts.push_back(text.substr(start, plus - start));
    start = plus + 1;
    if (start == text.size()) return {};  // a trailing "+" with nothing after it
  }
  return parts;
}

bool modifier(std::string_view part, Accelerator& a) {
  const std::string l = lower(part);
  bool* flag = nullptr;
  if (l == "ctrl" || l == "control" || l == "cmdorctrl" || l == "commandorcontrol")
    flag = &a.control;
  else if (l == "alt" || l == "option")
    flag = &a.alt;
  else if (l == "shift")
    flag = &a.shift;
  else if (l == "cmd" || l == "command" || l == "super" || l == "meta")
    flag = &a.super;
  if (!flag) return false;
  *flag = true;
  return true;
}

std::optional<std::variant<char32_t, Named>> key_of(std::string_view part) {
  const std::string l = lower(part);
  for (const auto& [key, name] : kNamed)
    if (lower(name) == l) return key;
  for (const auto& [key, name] : kAliases)
    if (lower(name) == l) return key;
  for (const auto& [c, name] : kCharacterNames)
    if (lower(name) == l) return c;
  auto decoded = base::unicode::decode_at(part, 0);
  if (!decoded || decoded->length != part.size()) return std::nullopt;
  char32_t c = decoded->scalar;
  if (c < 0x21 || c == 0x7f) return std::nullopt;  // spaces and controls have names
  if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
  return c;
}

}  // namespace

std::optional<Accelerator> read(std::string_view text) {
  auto parts = parts_of(text);
  if (parts.empty()) return std::nullopt;
  // Spaces around a part are no part of its name.
  for (auto& part : parts) part = base::unicode::trim(part);
  Accelerator a;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i)
    if (!modifier(parts[i], a)) return std::nullopt;
  auto key = key_of(parts.back());
  if (!key) return std::nullopt;
  a.key = *key;
  return a;
}

std::string_view name_of(Named key) {
  for (const auto& [k, name] : kNamed)
    if (k == key) return name;
  return {};
}

}  // namespace shell::accelerator
