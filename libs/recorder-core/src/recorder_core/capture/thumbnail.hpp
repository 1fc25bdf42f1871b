#pragma once
// Stand-in until screen capture lands: no thumbnails to serve yet.
#include "shell/app.hpp"

namespace recorder_core::capture::thumbnail {

inline shell::Response serve(shell::App& app, const shell::Request& request) {
  (void)app, (void)request;
  return shell::Response{404, {}, {}};
}

}  // namespace recorder_core::capture::thumbnail
