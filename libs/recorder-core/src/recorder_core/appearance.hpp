#pragma once
// Stand-in until the appearance settings land: the window theme preference and its JSON form.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/names.hpp"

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

}  // namespace recorder_core::appearance
