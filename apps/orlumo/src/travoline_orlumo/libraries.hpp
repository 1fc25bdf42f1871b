#pragma once
// Which library a guide lives in. A stand-in until the library lands: the value and its JSON
// form only.
#include <string_view>

#include "base/json.hpp"
#include "base/names.hpp"

namespace travoline_orlumo::libraries {

enum class Library { local, folder, server };
constexpr auto names_of(Library) {
  return base::names<Library>({{Library::local, "local"}, {Library::folder, "folder"}, {Library::server, "server"}});
}
inline std::string_view code(Library l) { return base::code_of(l); }

inline base::json::Result<Library> read_library(const base::json::Value& v) {
  if (v.is_string())
    if (auto l = base::named<Library>(v.get_ref<const std::string&>())) return *l;
  return std::unexpected(
      base::json::Error{"invalid value: " + base::json::describe(v) + ", expected one of `local`, `folder`, `server`"});
}

}  // namespace travoline_orlumo::libraries
