#pragma once
// Stand-in until never-recorded apps land: no app is left out yet.
#include <string_view>

namespace recorder_core::capture::never {

inline bool is_never_recorded(std::string_view bundle) {
  (void)bundle;
  return false;
}

}  // namespace recorder_core::capture::never
