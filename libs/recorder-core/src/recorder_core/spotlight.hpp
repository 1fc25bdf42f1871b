#pragma once
// Stand-in until guided runs land: no spotlight overlay shows.
#include <cstdint>
#include <vector>

namespace recorder_core::spotlight {

// The spotlight overlay's window numbers; a display shot leaves them out.
inline std::vector<std::uint32_t> windows() { return {}; }

}  // namespace recorder_core::spotlight
