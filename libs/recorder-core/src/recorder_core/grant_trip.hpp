#pragma once
// Stand-in until setup's permission trips land: the flags a permission reset sets, the
// prompt a trip remembers, the trip counter, and the start of a trip, which only records its
// arguments.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/names.hpp"
#include "recorder_core/session/readiness/answer.hpp"
#include "shell/app.hpp"

namespace recorder_core::grant_trip {

// The trip generation: a trip runs while the counter keeps its value; adding 1 ends it.
inline std::atomic<std::uint64_t> TRIP{0};

// One flag per grant: first Screen Recording, then Accessibility.
inline std::array<std::atomic<bool>, 2> RESET_HERE{};
inline std::array<std::atomic<bool>, 2> CLEARED{};

inline std::size_t slot(session::readiness::Grant grant) {
  return grant == session::readiness::Grant::screenRecording ? 0 : 1;
}

// How far a trip has come, as the page is told.
enum class Phase { asking, opened, ended, unlisted };
constexpr auto names_of(Phase) {
  return base::names<Phase>({{Phase::asking, "asking"},
                             {Phase::opened, "opened"},
                             {Phase::ended, "ended"},
                             {Phase::unlisted, "unlisted"}});
}
inline std::string_view code(Phase phase) { return base::code_of(phase); }

// The system prompt a trip asked for, and its window's number.
struct Prompt {
  std::optional<session::readiness::Grant> grant;
  std::uint32_t window = 0;
};
struct PromptHeld {
  std::mutex mutex;
  Prompt prompt;
};
inline PromptHeld PROMPT;

// A trip's start as asked for.
struct Started {
  session::readiness::Grant grant;
  std::string pane;
  bool prompted = false;
  bool reset = false;
  std::uint64_t channel = 0;
  std::optional<std::uint64_t> card;
  bool operator==(const Started&) const = default;
};
struct StartsHeld {
  std::mutex mutex;
  std::vector<Started> starts;
};
inline StartsHeld STARTS;

inline void start(const shell::App& app, session::readiness::Grant grant, std::string_view pane,
                  bool prompted, bool reset, const shell::Channel& phases, std::optional<std::uint64_t> card) {
  (void)app;
  std::lock_guard lock(STARTS.mutex);
  STARTS.starts.push_back({grant, std::string(pane), prompted, reset, phases.id(), card});
}

inline std::vector<Started> starts() {
  std::lock_guard lock(STARTS.mutex);
  return STARTS.starts;
}

inline void reset_for_tests() {
  TRIP = 0;
  for (auto* flags : {&RESET_HERE, &CLEARED})
    for (auto& f : *flags) f = false;
  {
    std::lock_guard lock(PROMPT.mutex);
    PROMPT.prompt = {};
  }
  std::lock_guard lock(STARTS.mutex);
  STARTS.starts.clear();
}

}  // namespace recorder_core::grant_trip
