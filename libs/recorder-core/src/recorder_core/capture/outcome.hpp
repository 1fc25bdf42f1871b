#pragma once
// What a click opened, noted by the click outcome watchers after the step was recorded.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "base/log.hpp"
#include "base/names.hpp"
#include "recorder_core/capture/windows.hpp"
#include "shell/app.hpp"

namespace recorder_core::capture::outcome {

enum class Outcome { dialog, window, menu };

// The JSON string of each outcome.
constexpr auto names_of(Outcome) {
  return base::names<Outcome>(
      {{Outcome::dialog, "dialog"}, {Outcome::window, "window"}, {Outcome::menu, "menu"}});
}
constexpr std::string_view code(Outcome outcome) { return base::code_of(outcome); }

// The watch of the last single click, until a later gesture ends it. Stand-in until the
// watchers land: no watch is ever made, so it stays none.
struct Live {
  std::mutex mutex;
  std::optional<std::uint64_t> watch;
};
inline Live LIVE;

// Starts watching what the click at (x, y) opens. Stand-in: only logged.
inline void begin(const shell::App& app, std::uint64_t pressed_at, std::int32_t pid,
                  const std::vector<windows::Listed>& windows, double x, double y) {
  (void)app, (void)windows;
  base::log::debug("capture::outcome::begin {} {} {} {}", pressed_at, pid, x, y);
}
// A second click of a double click keeps the first click's watch open. Stand-in: only logged.
inline void carry_on() { base::log::debug("capture::outcome::carry_on"); }

}  // namespace recorder_core::capture::outcome
