// The desktop backend's pieces that need no display: the bridge's settings and the origin check.
#include <cctype>

#include <fmt/format.h>

#include "base/json.hpp"
#include "shell/bridge_files.hpp"
#include "shell/platform/desktop.hpp"

namespace shell::platform {

std::string Desktop::bridge_script(std::string_view page_scheme) {
  Json settings = {{"origin", fmt::format("{}://localhost", page_scheme)}, {"invoke", std::string(kInvokePath)}};
  // JSON is a JavaScript expression: the settings are data, never code.
  auto text = base::json::write(settings);
  std::string source(bridge_files::find("desktop_bridge.js")->bytes);
  while (!source.empty() && (source.back() == '\n' || source.back() == ';')) source.pop_back();
  return fmt::format("{}({});\n", source, text ? *text : std::string("{}"));
}

bool call_from_origin(std::string_view origin, std::string_view view_uri,
                      std::optional<std::string_view> origin_header) {
  if (origin.empty()) return false;
  if (origin_header && *origin_header != origin) return false;
  if (!view_uri.starts_with(origin)) return false;
  std::string_view rest = view_uri.substr(origin.size());
  // "orlumo://localhost.evil" or "orlumo://localhost:8080" is another origin.
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

bool of_origin(std::string_view origin, std::string_view uri) { return call_from_origin(origin, uri, std::nullopt); }

Navigation decide_navigation(std::string_view origin, std::string_view uri, bool user_click, bool new_window) {
  if (!new_window && of_origin(origin, uri)) return Navigation::load;
  if (!user_click) return Navigation::dropped;
  auto colon = uri.find(':');
  if (colon == std::string_view::npos) return Navigation::dropped;
  std::string scheme(uri.substr(0, colon));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme == "https" || scheme == "http" || scheme == "mailto") return Navigation::to_opener;
  return Navigation::dropped;
}

}  // namespace shell::platform
