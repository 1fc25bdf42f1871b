#pragma once
// Stand-in until reports land: no system crash logs are read on this platform yet.
#include <string_view>

namespace recorder_core::report::native {

inline void report_since_last_launch(std::string_view identifier) { (void)identifier; }

}  // namespace recorder_core::report::native
