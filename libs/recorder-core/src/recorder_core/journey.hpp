#pragma once
// Stand-in until guided runs land: no run screenshots to serve yet.
#include "shell/app.hpp"

namespace recorder_core::journey {

inline shell::Response serve_shot(shell::App& app, const shell::Request& request) {
  (void)app, (void)request;
  return shell::Response{404, {}, {}};
}

}  // namespace recorder_core::journey
