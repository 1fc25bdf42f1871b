#pragma once
// Stand-in until screen capture lands: no thumbnails to serve yet, and no app icons.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.hpp"

namespace recorder_core::capture::thumbnail {

// An RGBA picture, straight alpha, rows without gaps.
struct Pixels {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

inline shell::Response serve(shell::App& app, const shell::Request& request) {
  (void)app, (void)request;
  return shell::Response{404, {}, {}};
}

// One URL per icon held for the offered apps, in order.
inline std::vector<std::optional<std::string>> hold_icons(const std::vector<std::optional<Pixels>>& icons) {
  return std::vector<std::optional<std::string>>(icons.size());
}
// The URL of the chosen app's icon.
inline std::optional<std::string> hold_chosen(std::int32_t pid) {
  (void)pid;
  return std::nullopt;
}

// The URL of each never-recorded app's icon, by its bundle path, in order.
inline std::vector<std::optional<std::string>> hold_listed(const std::vector<std::optional<std::string>>& paths) {
  return std::vector<std::optional<std::string>>(paths.size());
}

namespace platform {
inline std::optional<Pixels> icon_of(std::int32_t pid) {
  (void)pid;
  return std::nullopt;
}
}  // namespace platform

}  // namespace recorder_core::capture::thumbnail
