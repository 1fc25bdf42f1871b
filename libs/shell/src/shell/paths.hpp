#pragma once
// The shell's path service: where the application keeps its own data.
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace shell::paths {

using Getenv = std::function<const char*(const char* name)>;

// $HOME, else the account's own entry; none when neither names a folder.
std::optional<std::filesystem::path> home_dir(const Getenv& getenv = {});

// $XDG_DATA_HOME (when absolute), else the home folder's ".local/share", joined with the
// application identifier; none when neither can be found.
std::optional<std::filesystem::path> data_dir(std::string_view identifier, const Getenv& getenv = {});

}  // namespace shell::paths
