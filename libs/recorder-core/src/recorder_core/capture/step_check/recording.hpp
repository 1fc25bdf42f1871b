#pragma once
// Checks, while a recording runs, whether the control just clicked can be found again by the
// ways a step-check provider proposes. Only a host with a provider checks anything.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/clock.hpp"
#include "base/seam.hpp"
#include "base/threads.hpp"
#include "recorder_core/capture/step_check.hpp"
#include "recorder_core/session/manifest/records.hpp"

namespace recorder_core::host {
class StepChecks;
}

namespace recorder_core::capture::step_check {

// One way to test, as the provider proposes it.
struct Candidate {
  std::string control;  // several candidates may describe one control
  std::string id;       // the key its verdict is reported under
  std::string app;
  std::optional<std::string> label;
  std::optional<std::string> role;
  std::optional<std::string> identifier;
  bool operator==(const Candidate&) const = default;
};

enum class Outcome {
  Found,   // its way found its control in the window
  Missed,  // a complete search found nothing by its way, while another way of its control did
};
using Report = std::vector<std::pair<std::string, Outcome>>;

// One queued check.
struct Due {
  std::string app;  // the step's app key, trimmed and cut to the app contract's key cap
  double x = 0;     // the click, in global points
  double y = 0;
  std::uint64_t presses = 0;  // PRESSES when it was queued
  std::int32_t pid = 0;
  bool operator==(const Due&) const = default;
};

// The step-check thread's memory of one recording: the (app key, window) pairs checked.
struct Checked {
  static constexpr std::size_t kMostSeen = 20;
  std::string recording;
  std::vector<std::pair<std::string, Ax>> seen;
};

using Linked = session::manifest::Linked;

// What the checks read besides the accessibility desk and the screen's windows.
struct Services {
  // The recording's id and tie while it records and is not paused.
  std::function<std::optional<std::pair<std::string, std::optional<Linked>>>()> checked;
  std::function<bool(std::int32_t pid)> draws_for_another;
  std::function<std::optional<std::int32_t>()> regular_in_front;
  // The quiet rule and the search's deadline read its wall time.
  std::shared_ptr<base::clock::Clock> clock;
};
base::Seam<Services>& services_seam();

using Queue = base::threads::Channel<Due>;

// The "step-check" thread and the sending end of its queue, made once on first use; the queue
// stays empty for good when the thread could not start.
struct Checker {
  static constexpr std::size_t kQueued = 8;
  std::mutex mutex;
  bool made = false;
  std::shared_ptr<Queue> queue;
  std::jthread thread;
  ~Checker();
};
Checker& CHECKER();
// The queue to the step-check thread, started on first use; none when it could not start.
std::shared_ptr<Queue> checker();

// How many queued checks the thread has finished with, checked or dropped; tests wait on it.
inline std::atomic<std::uint64_t> SETTLED{0};

// The thread's loop: holds one pending check until the user has been quiet for two seconds,
// then checks it; a newer one replaces it, a press meanwhile drops it. Ends when the queue
// closes.
void check_when_quiet(Queue& queue);
// One check of the window under the click, reported to the provider.
void check(const Due& due, Checked& checked, host::StepChecks& provider);
// One way per candidate, in their order.
std::vector<std::optional<By>> looked_for(std::span<const Candidate> candidates);
// The verdicts on the candidates of `app`, in their order, at most `most`.
Report report_of(std::span<const Candidate> candidates, const Flags& flags, bool complete, std::string_view app,
                 std::size_t most);

// Tests only: closes the queue, waits for the thread to end and forgets it.
void reset_checker_for_tests();

}  // namespace recorder_core::capture::step_check
