#include "recorder_core/capture/step/trace.hpp"

#include <utility>

#include <fmt/format.h>

namespace recorder_core::capture::step {

std::string Trace::line() const {
  if (!tapped) return "not tapped";
  using Ms = std::chrono::duration<double, std::milli>;
  std::string out = fmt::format("tapped at {:.1f} ms", Ms(tapped->time_since_epoch()).count());
  const std::pair<const char*, const At*> stages[] = {
      {"judged", &judged},     {"offered", &offered}, {"taken", &taken},     {"own", &own},
      {"grabbed", &grabbed},   {"handed", &handed},   {"staged", &staged},   {"read", &read},
      {"walked", &walked},     {"redacted", &redacted}, {"encoded", &encoded}, {"reading", &reading},
      {"gathered", &gathered}, {"recorded", &recorded}};
  char sep = ';';
  for (const auto& [name, at] : stages) {
    if (!*at) continue;
    out += fmt::format("{} {} +{:.1f}", sep, name, Ms(**at - *tapped).count());
    sep = ',';
  }
  return out;
}

}  // namespace recorder_core::capture::step
