// The typing thread: installed for a recording, it follows the focused app and hands every
// closed burst to press observation.
#include <system_error>
#include <utility>

#include "base/log.hpp"
#include "base/threads.hpp"
#include "recorder_core/capture/assist/platform.hpp"
#include "recorder_core/capture/never.hpp"
#include "recorder_core/capture/step/observe.hpp"
#include "recorder_core/capture/typing.hpp"
#include "recorder_core/capture/windows.hpp"

namespace recorder_core::capture::typing {

base::Seam<Asking>& asking_seam() {
  static base::Seam<Asking> seam([] {
    auto a = std::make_shared<Asking>();
    a->focused_app = assist::platform::focused_app;
    a->excludes = never::excludes;
    a->in_scope = target::in_scope;
    a->touch = [](std::int32_t pid, assist::TypingHint typing) { return assist::touch(pid, typing); };
    a->observe_typing = step::observe_typing;
    return a;
  });
  return seam;
}

std::optional<std::int32_t> watchable(std::optional<std::int32_t> focused, const Asking& asking) {
  if (!focused || *focused == windows::own_pid()) return std::nullopt;
  if (asking.excludes(*focused) || !asking.in_scope(*focused)) return std::nullopt;
  return focused;
}

namespace platform {

void Flags::set_stop() {
  std::lock_guard lock(mutex);
  stop.store(true);
  changed.notify_all();
}

void Flags::rest(base::clock::Clock& clock, base::clock::Duration d) {
  std::unique_lock lock(mutex);
  const auto deadline = clock.now() + d;
  while (!stop.load() && clock.wait_until(lock, changed, deadline)) {
  }
}

Watch::~Watch() {
  if (!flags || !thread.joinable()) return;
  flags->set_stop();
  thread.join();
}

void serve(const shell::App& app, const std::shared_ptr<Flags>& flags) {
  const auto asking = asking_seam().get();
  const auto clock = clock_seam().get();
  std::unique_ptr<Observer> observer = observers_seam().get()->make();
  {
    Watcher watcher(
        *observer,
        [&](TypedBurst burst) {
          if (!flags->quiet.load()) asking->observe_typing(app, std::move(burst));
        },
        &flags->stop);
    while (!flags->stop.load()) {
      watcher.watch(watchable(asking->focused_app(), *asking));
      watcher.idle_close();
      if (watcher.slice() == Slice::dry) flags->rest(*clock, kRest);
    }
    watcher.finish();
  }
  observer.reset();
  std::lock_guard lock(flags->mutex);
  flags->finished = true;
  flags->changed.notify_all();
}

std::optional<Watch> open(const shell::App& app) {
  auto flags = std::make_shared<Flags>();
  try {
    std::jthread thread =
        base::threads::spawn("travoline-typing", [app, flags](std::stop_token) { serve(app, flags); });
    return Watch(std::move(flags), std::move(thread));
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

}  // namespace platform

namespace {

// Forgets the focus and every time noted, dropping the open burst.
void forget_bursts() {
  std::lock_guard lock(BURSTS);
  (void)STATE.stop();
}

std::optional<platform::Watch> taken_watch() {
  std::lock_guard lock(WATCH.mutex);
  return std::exchange(WATCH.watch, std::nullopt);
}

}  // namespace

void install(const shell::App& app) {
  base::log::debug("capture::typing::install");
  std::lock_guard lock(WATCH.mutex);
  if (WATCH.watch) return;
  WATCH.watch = platform::open(app);
}

void uninstall(bool discard) {
  base::log::debug("capture::typing::uninstall {}", discard ? "dropping" : "keeping");
  std::optional<platform::Watch> watch = taken_watch();
  if (watch && discard) watch->flags->quiet.store(true);
  watch.reset();  // stops and joins: the thread's last act hands its burst on unless quiet
  if (discard) forget_bursts();
}

void uninstall_at_exit() {
  base::log::debug("capture::typing::uninstall_at_exit");
  std::optional<platform::Watch> watch = taken_watch();
  if (watch) {
    const auto flags = watch->flags;
    flags->quiet.store(true);
    flags->set_stop();
    const auto clock = clock_seam().get();
    const auto deadline = clock->now() + kExitWait;
    bool finished = false;
    {
      std::unique_lock lock(flags->mutex);
      while (!flags->finished && clock->wait_until(lock, flags->changed, deadline)) {
      }
      finished = flags->finished;
    }
    // A thread stuck in the observed app is left behind; quiet, it hands nothing on.
    if (!finished) watch->thread.detach();
    watch.reset();
  }
  forget_bursts();
}

}  // namespace recorder_core::capture::typing
