#pragma once
// Files and links handed to the program as arguments, at its first launch or a second one.
#include <string>
#include <vector>

namespace shell::opened {

// The link scheme the app answers to.
inline constexpr std::string_view link_scheme = "travoline-orlumo:";

// The opened URLs among `args` (the program path left out): "travoline-orlumo:" links as
// given (scheme in any letter case), and arguments naming an existing regular file (relative
// ones from `working_dir`) as "file://" URLs. Everything else (flags, missing paths) is skipped.
std::vector<std::string> urls_from_arguments(const std::vector<std::string>& args,
                                             const std::string& working_dir);

// A "file://" URL of an absolute path, bytes outside the unreserved set and "/" escaped.
std::string file_url(const std::string& absolute_path);

}  // namespace shell::opened
