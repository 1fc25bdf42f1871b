#include "recorder_core/session/library_run.hpp"

#include "base/ascii.hpp"

namespace recorder_core::session::library_run {

namespace {

bool bundle_part(std::string_view part) {
  if (part.empty()) return false;
  for (char c : part)
    if (!(base::ascii::is_alnum(c) || c == '-')) return false;
  return true;
}

}  // namespace

std::optional<std::string> app_key_system(std::string_view key) {
  if (key == "Shell_TrayWnd" || key.find_first_of("!:\\") != std::string_view::npos) return "windows";
  if (key.find('.') == std::string_view::npos) return std::nullopt;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = key.find('.', start);
    if (!bundle_part(key.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start)))
      return std::nullopt;
    if (dot == std::string_view::npos) return "macos";
    start = dot + 1;
  }
}

std::optional<std::string> recorded_on(const manifest::Manifest& manifest) {
  if (manifest.recording.system) return manifest.recording.system->os;
  std::optional<std::string> found;
  for (const manifest::Step& step : manifest.steps) {
    if (!step.app || !step.app->key) continue;
    auto system = app_key_system(*step.app->key);
    if (!system) continue;
    if (!found) found = std::move(system);
    else if (*found != *system) return std::nullopt;
  }
  return found;
}

bool runs_here(const manifest::Manifest& manifest) {
  auto system = recorded_on(manifest);
  return !system || *system == "macos";
}

}  // namespace recorder_core::session::library_run
