#include "shell/opened.hpp"

#include <filesystem>
#include <system_error>

#include "base/ascii.hpp"
#include "base/url.hpp"

namespace shell::opened {

bool is_link(std::string_view arg, std::string_view link_scheme) {
  return !link_scheme.empty() && base::ascii::starts_with_ignoring_case(arg, link_scheme);
}

std::string file_url(const std::string& absolute_path) { return "file://" + base::url::percent_encode(absolute_path, "/"); }

std::vector<std::string> urls_from_arguments(const std::vector<std::string>& args,
                                             const std::string& working_dir, std::string_view link_scheme) {
  std::vector<std::string> urls;
  for (auto& arg : args) {
    if (arg.empty()) continue;
    if (is_link(arg, link_scheme)) {
      urls.push_back(arg);
      continue;
    }
    if (arg.front() == '-') continue;  // a flag such as "--at-login"
    std::filesystem::path p(arg);
    if (p.is_relative()) {
      if (working_dir.empty()) continue;
      p = std::filesystem::path(working_dir) / p;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(p, ec)) continue;
    urls.push_back(file_url(p.lexically_normal().string()));
  }
  return urls;
}

}  // namespace shell::opened
