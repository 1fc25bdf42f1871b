#pragma once
// Reading the program's own small files (the remembered target, the preferences, the settings
// of the application layer): each read has a stated cap, and a file that is there but cannot
// be used is named in the log with what the program uses instead, so a damaged or planted file
// never goes unsaid.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/files.hpp"

namespace recorder_core::own_files {

// Nothing at the path (or a folder on its way missing): the ordinary first start, said nowhere.
bool missing(const std::error_code& error);
// Why a read under `how` failed, for people: "larger than N bytes" past the cap, else the
// system's text.
std::string why_unreadable(const std::error_code& error, const base::files::WholeRead& how);
// One line: the file, why it is not used, and what is used instead.
void not_used(const std::filesystem::path& path, std::string_view why, std::string_view instead);

// The file's bytes read whole under `how`; none when it is missing (quietly) or cannot be
// read (with the line above).
std::optional<std::string> read(const std::filesystem::path& path, const base::files::WholeRead& how,
                                std::string_view instead);

}  // namespace recorder_core::own_files
