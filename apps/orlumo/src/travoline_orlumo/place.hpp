#pragma once
// Choosing the folder library's folder.
#include <expected>
#include <string_view>

#include "base/names.hpp"
#include "shell/app.hpp"

namespace travoline_orlumo::place {

enum class PlaceRefusal { notWritable };
constexpr auto names_of(PlaceRefusal) { return base::names<PlaceRefusal>({{PlaceRefusal::notWritable, "notWritable"}}); }
inline std::string_view code(PlaceRefusal e) { return base::code_of(e); }

// Shows the folder picker (over "settings" when it exists) and records the pick: true when a
// folder was chosen and recorded, false when the user cancelled. Blocks until the user answers.
std::expected<bool, PlaceRefusal> choose_library_folder(const shell::App& app);

}  // namespace travoline_orlumo::place
