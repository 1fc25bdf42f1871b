#include "shell/opened.hpp"

#include <filesystem>
#include <system_error>

namespace shell::opened {

namespace {

bool is_link(const std::string& arg) {
  if (arg.size() < link_scheme.size()) return false;
  for (std::size_t i = 0; i < link_scheme.size(); ++i) {
    char c = arg[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != link_scheme[i]) return false;
  }
  return true;
}

}  // namespace

std::string file_url(const std::string& absolute_path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : absolute_path) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::vector<std::string> urls_from_arguments(const std::vector<std::string>& args,
                                             const std::string& working_dir) {
  std::vector<std::string> urls;
  for (auto& arg : args) {
    if (arg.empty()) continue;
    if (is_link(arg)) {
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
