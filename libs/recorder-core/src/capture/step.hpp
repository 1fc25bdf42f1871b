#pragma once
// Stand-in until capture lands: no frames to serve yet.
#include "shell/app.hpp"

namespace recorder_core::capture::step {

inline shell::Response serve_frame(shell::App& app, const shell::Request& request) {
  (void)app, (void)request;
  return shell::Response{404, {}, {}};
}

}  // namespace recorder_core::capture::step
