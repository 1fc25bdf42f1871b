#pragma once
// Guided runs as the rest of the core sees them: whether one is under way, starting one for
// the guide the application armed, and ending one. Stand-in until the run driver lands: a
// start that takes an armed run drops it, ending one is only logged, and there are no run
// screenshots to serve yet.
#include <atomic>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "base/clock.hpp"
#include "base/log.hpp"
#include "base/names.hpp"
#include "base/seam.hpp"
#include "recorder_core/session/recording.hpp"
#include "shell/app.hpp"

namespace recorder_core::journey {

// A guided run is under way; read without a lock.
inline std::atomic<bool> UNDER_WAY{false};
// What a start hears while a run is under way.
inline constexpr session::recording::KeptWord RUN_IN_THE_WAY{"capture.runInTheWay"};

// The clock every wait and instant of a run's threads reads.
base::Seam<base::clock::Clock>& clock_seam();

// Starts the run's threads; a test may refuse one.
class Threads {
 public:
  virtual ~Threads() = default;
  // None when the thread cannot be started.
  virtual std::optional<std::jthread> spawn(std::string name, std::function<void(std::stop_token)> body);
};
base::Seam<Threads>& threads_seam();

// The run's Escape key: the global Escape shortcut, while a run holds it.
void escape(const shell::App& app);

// Ends the current guided run and hides its card and spotlight.
inline void hide(const shell::App& app) {
  (void)app;
  base::log::debug("journey::hide");
}

// What a start answers.
enum class RunStart { started, accessibility, recording, running, gone, unsupported };
constexpr auto names_of(RunStart) {
  return base::names<RunStart>({{RunStart::started, "started"},
                                {RunStart::accessibility, "accessibility"},
                                {RunStart::recording, "recording"},
                                {RunStart::running, "running"},
                                {RunStart::gone, "gone"},
                                {RunStart::unsupported, "unsupported"}});
}
inline std::string_view code(RunStart s) { return base::code_of(s); }

// Starts a run of the guide the host's links hold armed. Blocking work.
RunStart start(const shell::App& app);
// `start` on the blocking pool; a task that fails is "gone".
RunStart start_run(const shell::App& app);

inline shell::Response serve_shot(shell::App& app, const shell::Request& request) {
  (void)app, (void)request;
  return shell::Response{404, {}, {}};
}

}  // namespace recorder_core::journey
