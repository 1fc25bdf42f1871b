#pragma once
// Stand-in until setup's permission trips land: the flags a permission reset sets.
#include <array>
#include <atomic>

namespace recorder_core::grant_trip {

// One flag per grant: first Screen Recording, then Accessibility.
inline std::array<std::atomic<bool>, 2> RESET_HERE{};
inline std::array<std::atomic<bool>, 2> CLEARED{};

inline void reset_for_tests() {
  for (auto* flags : {&RESET_HERE, &CLEARED})
    for (auto& f : *flags) f = false;
}

}  // namespace recorder_core::grant_trip
