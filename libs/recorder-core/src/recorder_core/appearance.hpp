#pragma once
// Light, dark or the system's: the preference, its two commands, and the colours window
// backgrounds take for a theme.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/names.hpp"
#include "shell/app.hpp"

namespace recorder_core::commands {
class Bodies;
}

namespace recorder_core::appearance {

enum class Appearance : std::uint8_t { system = 0, light = 1, dark = 2 };
constexpr auto names_of(Appearance) {
  return base::names<Appearance>(
      {{Appearance::system, "system"}, {Appearance::light, "light"}, {Appearance::dark, "dark"}});
}
inline std::string_view code(Appearance a) { return base::code_of(a); }

// "system", "light" or "dark", or an object with that one key and null.
inline base::json::Result<Appearance> read_appearance(const base::json::Value& v) {
  const std::string* name = nullptr;
  if (v.is_string()) {
    name = &v.get_ref<const std::string&>();
  } else if (v.is_object() && v.size() == 1 && v.begin().value().is_null()) {
    name = &v.begin().key();
  } else {
    return std::unexpected(
        base::json::Error{"invalid type: " + base::json::describe(v) + ", expected enum Appearance"});
  }
  if (auto a = base::named<Appearance>(*name)) return *a;
  return std::unexpected(
      base::json::Error{"unknown variant `" + *name + "`, expected one of `system`, `light`, `dark`"});
}

// The theme the application forces: none for "system".
std::optional<shell::Theme> theme_of(Appearance a);

// A window's background for its theme; the light one when the theme cannot be read.
shell::Colour background(std::optional<shell::Theme> theme);

enum class Refused { notWritten };
constexpr auto names_of(Refused) { return base::names<Refused>({{Refused::notWritten, "notWritten"}}); }
inline std::string_view code(Refused r) { return base::code_of(r); }

// The stored choice ("system" until the preferences are loaded).
Appearance app_appearance();
// Stores the choice, then applies its theme and tells every window ("appearance-changed");
// nothing of that when it cannot be stored.
std::expected<Appearance, Refused> set_app_appearance(const shell::App& app, Appearance chosen);

// "set_app_appearance" and the "Appearance" argument.
void register_commands(commands::Bodies& b);

}  // namespace recorder_core::appearance
