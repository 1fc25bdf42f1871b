#pragma once
// Files and links handed to the program as arguments, at its first launch or a second one.
#include <string>
#include <string_view>
#include <vector>

namespace shell::opened {

// Whether `arg` is a link of the app's scheme ("x-app:", `Context::link_scheme`), in any letter
// case; never for an empty scheme.
bool is_link(std::string_view arg, std::string_view link_scheme);

// The opened URLs among `args` (the program path left out): links of `link_scheme` as given
// (scheme in any letter case), and arguments naming an existing regular file (relative ones
// from `working_dir`) as "file://" URLs. Everything else (flags, missing paths) is skipped.
std::vector<std::string> urls_from_arguments(const std::vector<std::string>& args,
                                             const std::string& working_dir, std::string_view link_scheme);

// A "file://" URL of an absolute path, bytes outside the unreserved set and "/" escaped.
std::string file_url(const std::string& absolute_path);

}  // namespace shell::opened
