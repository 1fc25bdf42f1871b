#include "recorder_core/capture/target/watch.hpp"

#include <system_error>
#include <thread>

#include "base/log.hpp"
#include "recorder_core/session/recording.hpp"
#include "recorder_core/session/recording/feedback.hpp"

namespace recorder_core::capture::target::watch {

namespace {

using session::recording::EndReason;

// A display ends the recording on its third miss in a row, about 1.5 s after it went.
constexpr int kMissesAllowed = 2;

}  // namespace

Still still_now(const Resolved& target) {
  Still out;
  if (const auto* app = std::get_if<Resolved::App>(&target.value)) {
    out.alive = platform::alive(app->pid);
  } else if (const auto* window = std::get_if<Resolved::Window>(&target.value)) {
    out.alive = platform::alive(window->pid);
    out.exists = windows::exists(window->number);
  } else if (const auto* display = std::get_if<Resolved::OnDisplay>(&target.value)) {
    out.attached = displays::attached(display->display);
  }
  return out;
}

base::Seam<base::clock::Clock>& clock_seam() {
  static base::Seam<base::clock::Clock> seam(base::clock::shared_system);
  return seam;
}

void watching(const shell::App& app, const Resolved& target, std::uint64_t generation,
              base::clock::Clock& clock, const Look& look, const Close& close) {
  int misses = 0;
  for (;;) {
    clock.sleep_for(kEvery);
    const auto watches = WATCHES.load();
    const auto phase = session::recording::PHASE.load();
    const bool paused = session::recording::PAUSED.load();
    const Still still = look(target);
    // A stop, a discard or a newer start has taken over.
    if (phase != session::recording::Phase::recording || watches != generation) return;

    std::optional<EndReason> end;
    if (std::holds_alternative<Resolved::OnDisplay>(target.value)) {
      if (paused || still.attached == true) {
        misses = 0;
      } else if (still.attached == false && ++misses > kMissesAllowed) {
        end = EndReason::displayDisconnected;
      }
    } else if (std::holds_alternative<Resolved::App>(target.value)) {
      if (!still.alive) end = EndReason::appQuit;
    } else if (std::holds_alternative<Resolved::Window>(target.value)) {
      if (!still.alive || !still.exists) end = EndReason::windowClosed;
    }
    // When no stopping thread could start, the next check asks again.
    if (end && close(app, *end, generation)) return;
  }
}

void watch(const shell::App& app) {
  const Resolved target = in_use();
  if (std::holds_alternative<Resolved::AnyScreen>(target.value)) return;
  const std::uint64_t generation = WATCHES.load();
  try {
    std::thread([app, target, generation, clock = clock_seam().get()] {
      watching(app, target, generation, *clock, still_now, session::recording::close_for);
    }).detach();
  } catch (const std::system_error& e) {
    base::log::warning("the target watcher did not start: {}", e.what());
  }
}

}  // namespace recorder_core::capture::target::watch
