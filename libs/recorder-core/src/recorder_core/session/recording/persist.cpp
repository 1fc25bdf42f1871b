#include "recorder_core/session/recording/persist.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "base/files.hpp"
#include "base/log.hpp"
#include "base/threads.hpp"
#include "base/unicode.hpp"
#include "recorder_core/capture/assist.hpp"
#include "recorder_core/capture/tap.hpp"
#include "recorder_core/capture/typing.hpp"
#include "recorder_core/outline.hpp"
#include "recorder_core/session/manifest/building.hpp"
#include "recorder_core/session/recording/attempt.hpp"
#include "recorder_core/session/recording/feedback.hpp"
#include "shell/opener.hpp"

namespace recorder_core::session::recording {

namespace json = base::json;

base::Seam<base::clock::Clock>& clock_seam() {
  static base::Seam<base::clock::Clock> seam(base::clock::shared_system);
  return seam;
}

std::uint64_t wall_now() {
  const std::int64_t ms = clock_seam().get()->wall_ms();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// ---- the manifest

std::optional<manifest::Manifest> manifest_of(const Recording& r) {
  const state::Session& s = r.session;
  if (s.phase == Phase::idle) return std::nullopt;
  manifest::Facts facts;
  facts.appVersion = r.app_version;
  facts.startedAt = s.started_at;
  if (s.phase == Phase::stopped) {
    facts.endedAt = r.ended_at;
    facts.end = r.ended_because ? manifest::End{manifest::End::How::stopped, *r.ended_because}
                                : manifest::End{manifest::End::How::finished};
  }
  facts.steps = steps_now(r);
  facts.removed = r.draft ? r.draft->removed : s.removed;
  facts.dropped = DROPPED_CLICKS.load();
  facts.droppedBy = drop_counts();
  facts.ignored = IGNORED_CLICKS.load();
  facts.title = r.title;
  facts.zoomEnabled = r.zoom_enabled;
  facts.unblurred = r.kinds_left.names();
  facts.dataMasking = r.data_masking;
  facts.linked = r.linked;
  facts.system = r.system;
  facts.upload = r.upload;
  return manifest::Manifest::of(facts);
}

namespace {

// The manifest's bytes; none when nothing is to be written.
std::optional<std::string> bytes_to_write(Recording& r) {
  // The folder holds a manifest this version cannot read: it is never written over.
  if (r.damaged) return std::nullopt;
  COPY_CHANGED.store(true, std::memory_order_release);
  auto made = manifest_of(r);
  if (!made || !r.store) return std::nullopt;
  return made->to_bytes(r.old_manifest);
}

}  // namespace

store::WrittenOrNot persist(Recording& r) {
  auto bytes = bytes_to_write(r);
  if (!bytes) return false;
  return store::written_or_not(r.store->write_manifest(*bytes));
}

// ---- the persister

namespace {

struct Ask {};

struct PersisterState {
  explicit PersisterState(shell::App app) : app(std::move(app)) {}

  shell::App app;
  base::threads::Channel<Ask> asks{1};
  std::mutex mutex;
  std::condition_variable_any woken;
  bool stopping = false;  // tests only
  std::thread thread;
};

std::mutex& persister_mutex() {
  static std::mutex mutex;
  return mutex;
}
// Made by the first request; never destroyed while the process runs.
std::atomic<PersisterState*>& persister() {
  static std::atomic<PersisterState*> state{nullptr};
  return state;
}

// One write, and what follows from its result.
void write_once(const shell::App& app) {
  std::optional<SessionSnapshot> flipped;
  std::optional<EndReason> end;
  {
    auto r = RECORDING.lock();
    auto written = persist(*r);
    const bool failed = !written;
    if (failed != r->unsaved) {
      r->unsaved = failed;
      flipped = snapshot(*r);
    }
    if (failed) {
      base::log::warning("the recording could not be saved: {}", written.error().message());
      end = written.error().disk_full() ? EndReason::diskFull : EndReason::saveFailed;
    }
  }
  if (end) close_elsewhere(app, *end);
  if (flipped) tell_state(app, *flipped);
}

void run(PersisterState& state) {
  while (state.asks.recv()) {
    {
      std::unique_lock lock(state.mutex);
      auto clock = clock_seam().get();
      const auto deadline = clock->now() + kGatherRequests;
      while (!state.stopping && clock->wait_until(lock, state.woken, deadline)) {
      }
      if (state.stopping) return;
    }
    while (state.asks.try_recv()) {
    }
    WRITE_PENDING.store(false, std::memory_order_release);
    write_once(state.app);
  }
}

PersisterState& started(const shell::App& app) {
  if (PersisterState* state = persister().load(std::memory_order_acquire)) return *state;
  std::lock_guard lock(persister_mutex());
  if (PersisterState* state = persister().load(std::memory_order_acquire)) return *state;
  auto* state = new PersisterState(app);
  // The persister carries no name.
  state->thread = std::thread([state] { run(*state); });
  persister().store(state, std::memory_order_release);
  return *state;
}

}  // namespace

void Persister::ask(const shell::App& app) const { (void)started(app).asks.try_send(Ask{}); }

void persist_soon(const shell::App& app) {
  COPY_CHANGED.store(true, std::memory_order_release);
  (void)started(app);
  WRITE_PENDING.store(true, std::memory_order_release);
  PERSISTER.ask(app);
}

void stop_persister_for_tests() {
  std::lock_guard lock(persister_mutex());
  PersisterState* state = persister().exchange(nullptr);
  if (!state) return;
  {
    std::lock_guard stopping(state->mutex);
    state->stopping = true;
  }
  state->woken.notify_all();
  state->asks.close();
  state->thread.join();
  delete state;
}

// ---- exit and relaunch

void on_exit() {
  outline::end_at_exit();
  capture::tap::uninstall();
  capture::typing::uninstall_at_exit();
  capture::assist::restore_at_exit();

  auto clock = clock_seam().get();
  const auto deadline = base::clock::Deadline::after(*clock, store::kExitWriteWait);
  auto held = RECORDING.try_lock();
  while (!held) {
    if (deadline.passed(*clock)) {
      base::log::warning("the recording stayed busy at exit: its last changes are not saved");
      return;
    }
    clock->sleep_for(std::min(store::kExitWriteSlice, deadline.left(*clock)));
    held = RECORDING.try_lock();
  }
  Recording& r = **held;
  if (r.kept_step) {
    settle_recapture(r);
    WRITE_PENDING.store(true, std::memory_order_release);
  }
  if (!WRITE_PENDING.exchange(false)) return;
  auto bytes = bytes_to_write(r);
  if (!bytes) return;
  if (auto written = store::written_or_not(r.store->write_manifest_before_exit(*bytes, *clock, deadline.left(*clock)));
      !written) {
    base::log::warning("the recording could not be saved at exit: {}", written.error().message());
  }
}

void let_go_for_relaunch() {
  auto r = RECORDING.lock();
  settle_recapture(*r);
  if (auto written = persist(*r); !written) {
    base::log::warning("the recording could not be saved before the relaunch: {}", written.error().message());
  }
  if (r->store) r->store->let_go();
}

// ---- revealing the folder

bool reveal_now(const shell::App& app) {
  std::optional<std::string> folder;
  {
    auto r = RECORDING.lock();
    struct stat st {};
    if (r->store && base::files::fs()->stat(r->store->folder().c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      folder = base::unicode::lossy(r->store->folder().native());
    }
  }
  if (!folder) return false;
  return app.post([folder = std::move(*folder)](shell::App& main) {
    if (auto opener = shell::opener::of(main)) (void)opener->reveal(folder);
  });
}

}  // namespace recorder_core::session::recording
