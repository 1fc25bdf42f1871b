#pragma once
// What the picture schemes look up: the path of a request's URL.
#include <string_view>

namespace recorder_core {

// The path of the URL with its leading slashes gone; the host, query and fragment play no part.
inline std::string_view request_path(std::string_view url) {
  if (auto scheme = url.find("://"); scheme != std::string_view::npos) {
    url.remove_prefix(scheme + 3);
    const auto path = url.find_first_of("/?#");
    url = path == std::string_view::npos || url[path] != '/' ? std::string_view{} : url.substr(path);
  }
  if (auto cut = url.find_first_of("?#"); cut != std::string_view::npos) url = url.substr(0, cut);
  while (url.starts_with('/')) url.remove_prefix(1);
  return url;
}

}  // namespace recorder_core
