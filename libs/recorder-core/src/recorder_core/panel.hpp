#pragma once
// Borderless webview panels that float over other applications.
#include <expected>
#include <string>

#include "shell/app.hpp"

namespace recorder_core::panel {

struct Config {
  std::string label;
  std::string page;
  std::string title;
  double width = 0;
  double height = 0;
  double corner_radius = 0;
  int material = 0;
  bool never_focus = false;
};

// Builds the panel hidden; the shell's error when it cannot.
std::expected<shell::Window, std::string> build(shell::App& app, const Config& config);

}  // namespace recorder_core::panel
