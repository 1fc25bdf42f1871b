#pragma once
// Shared by the wording's tests: held keys, clicks and subjects in a line each.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "recorder_core/capture/title/phrase.hpp"
#include "recorder_core/capture/title/subject.hpp"

namespace recorder_core::capture::title::testing {

inline constexpr Held NONE{};
inline constexpr Held SHIFT{false, false, true, false};
inline constexpr Held COMMAND{false, false, false, true};
inline constexpr Held SHIFT_COMMAND{false, false, true, true};
inline constexpr Held ALL{true, true, true, true};

// An address the detectors find, so words that would show it fall back.
inline const std::string MAIL = "ann@example.com";

inline Gesture click(std::uint32_t count = 1, Held held = NONE, bool right = false) {
  return Gesture::click(ClickKind{held, count, right});
}

inline Subject control(role::Role role, std::optional<std::string> text = std::nullopt,
                       std::optional<std::string> container = std::nullopt) {
  Subject s;
  s.role = role;
  s.text = std::move(text);
  s.container = std::move(container);
  return s;
}

inline Subject in(Subject s, std::string container) {
  s.container = std::move(container);
  return s;
}

}  // namespace recorder_core::capture::title::testing
