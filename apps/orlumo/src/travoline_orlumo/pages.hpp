#pragma once
// The built pages carried by the program, served as orlumo://localhost/<path>.
#include <optional>
#include <string_view>

#include "recorder_core/schemes.hpp"
#include "shell/app.hpp"

namespace travoline_orlumo::pages {

// The scheme the windows load the pages from.
inline constexpr std::string_view scheme = recorder_core::schemes::kPages;

struct Asset {
  std::string_view bytes;
  std::string_view content_type;
};

// The asset at exactly this path of the bundle ("index.html", "assets/main-1a2b.js").
std::optional<Asset> find(std::string_view path);

// The asset a request address names: the address must open with the whole origin
// "orlumo://localhost" (then "/", "?", "#" or nothing); the query and fragment are ignored and
// an empty path is "index.html". Another origin, or anything outside the bundle, is none.
std::optional<Asset> serve(std::string_view url);

std::string_view content_type_of(std::string_view path);

// The scheme's answer: the asset with its content type, else 404.
shell::Response respond(shell::App& app, const shell::Request& request);
// The same for a bundle path, as the context's `pages` hands it.
std::optional<shell::Response> response_at(std::string_view path);

}  // namespace travoline_orlumo::pages
