#include "recorder_core/session/recording.hpp"

#include <array>

namespace recorder_core::session::recording {

namespace {

constexpr std::array<std::string_view, 15> kNames = {
    "stepCeiling",      "sizeCeiling",         "diskFull",           "captureLost",       "fellBehind",
    "appNotResponding", "saveFailed",          "screenshotsFailing", "captureNotAllowed", "windowClosed",
    "appQuit",          "displayDisconnected", "recaptured",         "interrupted",       "other"};

}  // namespace

std::string_view code(EndReason reason) { return kNames.at(static_cast<std::size_t>(reason)); }

std::optional<EndReason> end_reason_named(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return static_cast<EndReason>(i);
  }
  return std::nullopt;
}

}  // namespace recorder_core::session::recording
