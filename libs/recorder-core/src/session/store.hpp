#pragma once
// The store of recordings and guides.
#include <string>

#include "base/ids.hpp"

namespace recorder_core::session::store {

// 32 lowercase hex digits from 16 bytes of the system's random source.
inline std::string random_id() { return base::ids::random_id(); }

}  // namespace recorder_core::session::store
