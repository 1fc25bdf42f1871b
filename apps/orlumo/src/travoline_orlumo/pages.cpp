#include "travoline_orlumo/pages.hpp"

#include <array>
#include <utility>

#include "travoline_orlumo/pages_built.hpp"

namespace travoline_orlumo::pages {

std::string_view content_type_of(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".webp", "image/webp"},
      {".woff2", "font/woff2"},
      {".wasm", "application/wasm"},
      {".ico", "image/x-icon"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  for (const auto& [ext, type] : kTypes)
    if (path.ends_with(ext)) return type;
  return "application/octet-stream";
}

std::optional<Asset> find(std::string_view path) {
  const base::embed::File* f = built::find(path);
  if (!f) return std::nullopt;
  return Asset{f->bytes, content_type_of(path)};
}

std::optional<Asset> serve(std::string_view url) {
  constexpr std::string_view kOrigin = recorder_core::schemes::kPagesOrigin;
  // The whole origin: "orlumo://localhostindex.html" names another host, not a page.
  if (!url.starts_with(kOrigin)) return std::nullopt;
  url.remove_prefix(kOrigin.size());
  if (!url.empty() && url[0] != '/' && url[0] != '?' && url[0] != '#') return std::nullopt;
  if (auto cut = url.find_first_of("?#"); cut != std::string_view::npos) url = url.substr(0, cut);
  while (url.starts_with('/')) url.remove_prefix(1);
  if (url.empty()) url = "index.html";
  // The table holds only bundle paths, so an exact match can never climb out of it.
  return find(url);
}

namespace {

shell::Response ok(const Asset& asset) {
  return shell::Response{200, {{"Content-Type", std::string(asset.content_type)}}, std::string(asset.bytes)};
}

}  // namespace

shell::Response respond(shell::App&, const shell::Request& request) {
  if (auto asset = serve(request.url)) return ok(*asset);
  return shell::Response{404, {}, {}};
}

std::optional<shell::Response> response_at(std::string_view path) {
  if (auto asset = find(path)) return ok(*asset);
  return std::nullopt;
}

}  // namespace travoline_orlumo::pages
