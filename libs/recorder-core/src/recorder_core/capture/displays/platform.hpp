#pragma once
// Stand-in until screen capture lands: the headless shell has no displays to follow.
namespace recorder_core::capture::displays::platform {

inline void follow() {}

}  // namespace recorder_core::capture::displays::platform
