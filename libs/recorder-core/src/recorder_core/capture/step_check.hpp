#pragma once
// How a guided run compares a recorded text with what it finds.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace recorder_core::capture::step_check {

// Lower-cased, runs of white space collapsed to one space, none at either end.
std::string folded(std::string_view text);

// One way to find a recorded control again.
struct Identifier {
  std::string role;
  std::string identifier;
  bool operator==(const Identifier&) const = default;
};
struct Label {
  std::optional<std::string> role;
  std::string label;  // folded
  bool operator==(const Label&) const = default;
};
using By = std::variant<Identifier, Label>;

// The identifier way when role and identifier are given, else the label way; none when
// neither is. Blank texts count as absent; an identifier without a role is dropped.
std::optional<By> by_of(std::optional<std::string_view> role, std::optional<std::string_view> identifier,
                        std::optional<std::string_view> label);

// The last observed press or chord (ms since the Unix epoch), and how many were observed.
inline std::atomic<std::uint64_t> LAST_PRESS_MS{0};
inline std::atomic<std::uint64_t> PRESSES{0};

// A step was recorded: queues a check of its control, without waiting. `app_target`: the
// recording targets one application; `app`: the step's app key. Only a host with a step-check
// provider checks anything.
void recorded(bool app_target, std::int32_t pid, std::optional<std::string> app, std::uint64_t captured_at_ms,
              double x, double y);

}  // namespace recorder_core::capture::step_check
