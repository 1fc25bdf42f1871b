#pragma once
// Stand-in until the appearance settings land: the window theme preference.
#include <cstdint>

namespace recorder_core::appearance {

enum class Appearance : std::uint8_t { system = 0, light = 1, dark = 2 };

}  // namespace recorder_core::appearance
