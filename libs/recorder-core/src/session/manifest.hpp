#pragma once
// Stand-in until the manifest lands: a recording's tie to a guide, carried whole.
#include "base/json.hpp"

namespace recorder_core::session::manifest {

struct Linked {
  base::json::Value json = base::json::Value::object();
};

}  // namespace recorder_core::session::manifest
