#pragma once
// The keyboard as the window system holds it now: the modifiers down and whether a key is.
#include <cstdint>

#include "base/seam.hpp"

namespace recorder_core::journey::keys::platform {

// The modifier flags, as the event tap's flags carry them.
inline constexpr std::uint64_t kShiftFlag = 1ull << 17;
inline constexpr std::uint64_t kControlFlag = 1ull << 18;
inline constexpr std::uint64_t kOptionFlag = 1ull << 19;
inline constexpr std::uint64_t kCommandFlag = 1ull << 20;

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  virtual std::uint64_t flags() = 0;
  // The key of that key code (the tap's numbering) is down now.
  virtual bool down(std::uint16_t key_code) = 0;
};
base::Seam<Keyboard>& keyboard_seam();

}  // namespace recorder_core::journey::keys::platform
