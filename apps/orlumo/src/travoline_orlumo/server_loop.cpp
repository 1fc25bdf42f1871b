// Starting the sync at launch, the loop's thread and one cycle as far as it goes without a pass.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <variant>
#include <thread>
#include <utility>

#include "base/files.hpp"
#include "base/log.hpp"
#include "base/threads.hpp"
#include "library_client/wire.hpp"
#include "recorder_core/session/library.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "travoline_orlumo/keychain.hpp"
#include "travoline_orlumo/library.hpp"
#include "travoline_orlumo/managed.hpp"
#include "travoline_orlumo/libraries.hpp"
#include "travoline_orlumo/server.hpp"

namespace travoline_orlumo::server {

namespace store = recorder_core::session::store;

struct Loop::State {
  std::shared_ptr<base::clock::Clock> clock;
  Cycle cycle;
  std::atomic<bool> stopping{false};
  std::mutex mutex;
  std::condition_variable_any ended_cv;
  bool ended = false;
  std::size_t cycles = 0;
  std::jthread thread;
};

Loop::Loop(std::shared_ptr<base::clock::Clock> clock, Cycle cycle) : state_(std::make_shared<State>()) {
  state_->clock = std::move(clock);
  state_->cycle = std::move(cycle);
  // The thread holds the state, so a thread let go at exit still has it.
  state_->thread = base::threads::spawn("library-sync", [state = state_](std::stop_token) {
    while (!state->stopping.load()) {
      (void)notify::NOTIFY().wait(*state->clock, kCycleEvery, state->stopping);
      if (state->stopping.load()) break;
      try {
        state->cycle();
      } catch (const std::exception& e) {
        base::log::warning("a library sync cycle ended early: {}", e.what());
      }
      std::lock_guard lock(state->mutex);
      ++state->cycles;
    }
    std::lock_guard lock(state->mutex);
    state->ended = true;
    state->ended_cv.notify_all();
  });
}

Loop::~Loop() { stop(); }

void Loop::stop(base::clock::Duration at_most) {
  if (!state_ || !state_->thread.joinable()) return;
  state_->stopping.store(true);
  notify::NOTIFY().interrupt();
  bool ended = false;
  {
    std::unique_lock lock(state_->mutex);
    const auto deadline = state_->clock->now() + at_most;
    while (!state_->ended && state_->clock->wait_until(lock, state_->ended_cv, deadline)) {
    }
    ended = state_->ended;
  }
  if (ended) {
    state_->thread.join();
  } else {
    base::log::warning("the library sync was still in a cycle at exit");
    state_->thread.detach();
  }
}

std::size_t Loop::cycles() const {
  std::lock_guard lock(state_->mutex);
  return state_->cycles;
}

namespace {

constexpr std::string_view kSyncTokenAccount = "library-server";

// Runs the write while the pairing of generation `at` stands, under STATE.
bool under_generation(std::uint64_t at, const std::function<void()>& write) {
  std::lock_guard lock(STATE());
  if (generation() != at) return false;
  write();
  return true;
}

// The records this pass changed, applied to the file as it is now: a record another writer
// changed meanwhile keeps its "deleted", and records the pass did not touch stay as they are.
bool write_back(const shell::App& app, std::uint64_t at, const std::map<std::string, InStep>& before,
                const std::map<std::string, InStep>& after) {
  std::lock_guard lock(STATE());
  if (generation() != at) return false;
  auto now = paired(app);
  if (!now) return false;
  std::set<std::string> ids;
  for (const auto& [id, step] : before) ids.insert(id);
  for (const auto& [id, step] : after) ids.insert(id);
  for (const std::string& id : ids) {
    auto b = before.find(id);
    auto a = after.find(id);
    const bool had = b != before.end(), has = a != after.end();
    if (had == has && (!had || b->second == a->second)) continue;
    if (!has) {
      now->guides.erase(id);
      continue;
    }
    InStep step = a->second;
    auto current = now->guides.find(id);
    if (current != now->guides.end() && current->second.deleted && !(had && b->second.deleted)) step.deleted = true;
    now->guides[id] = step;
  }
  (void)keep(app, *now);
  return true;
}

Reach reach_of(const Passed& outcome) {
  if (outcome) return Reach::inStep;
  if (std::holds_alternative<Failure::NotPaired>(outcome.error().kind)) return Reach::unpaired;
  if (std::holds_alternative<Failure::NotTheServer>(outcome.error().kind)) return Reach::notTheServer;
  return Reach::unreachable;
}

}  // namespace

std::optional<Passed> trusted_by_os_now(const shell::App& app, const Paired& record, Sync& sync) {
  (void)app;
  if (record.trust == KeptTrust::system) return std::nullopt;
  if (record.managed && managed::managed().fingerprint) return std::nullopt;
  auto address = library_client::address::Address::parse(record.address);
  if (!address) return std::nullopt;
  const auto options = *client_options_seam().get();
  auto seen = library_client::pairing::probe_with(*address, options);
  if (!seen || !seen->trusted) return std::nullopt;
  std::optional<library_client::token::DeviceToken> token;
  // Read under the pairing this cycle began with: a newer pairing's token never goes here.
  if (!sync.under_pairing([&] {
        auto secret = keychain::keys()->get(kSyncTokenAccount);
        if (secret && *secret)
          if (auto valid = library_client::token::DeviceToken::make(**secret)) token = std::move(*valid);
      })) {
    sync.stale = true;
    return std::nullopt;
  }
  if (!token) return std::nullopt;
  const auto client = library_client::client::Client::make(
      *address, library_client::tls::Trust{library_client::tls::Trust::System{}}, std::move(*token), options);
  const auto* before = sync.client;
  sync.client = &client;
  Passed again = pass(sync);
  sync.client = before;
  if (!again || sync.stale) return again;
  const std::string shown = seen->fingerprint.display();
  if (!sync.under_pairing([&] {
        auto now = paired(app);
        if (!now) return;
        now->trust = KeptTrust::system;
        now->fingerprint = shown;
        (void)keep(app, *now);
      }))
    sync.stale = true;
  return again;
}

void run_once(const shell::App& app) {
  std::uint64_t at = 0;
  std::optional<Paired> record;
  std::optional<library_client::client::Client> client;
  {
    // The record and the token of one pairing, never one's address with another's token.
    std::lock_guard lock(STATE());
    at = generation();
    record = paired(app);
    if (record) client = client_of(*record);
  }
  if (!record) return;
  if (!client) {
    if (!under_generation(at, [] { set_reach(Reach::unpaired); })) return;
    app.emit("library://server", nullptr);
    return;
  }
  if (libraries::read_off(app).contains(libraries::Library::server)) return;
  auto root = libraries::root(app, libraries::Library::server);
  if (!root) return;
  auto recordings = store::sessions_root(app.data_dir());
  auto editing = [recordings](std::string_view id) {
    if (!recordings) return false;
    std::error_code ec;
    return std::filesystem::is_directory(*recordings / std::string(id), ec);
  };

  const std::map<std::string, InStep> before = record->guides;
  Sync sync;
  sync.client = &*client;
  sync.root = *root;
  sync.editing = editing;
  sync.device = record->device;
  sync.guides = &record->guides;
  sync.under_pairing = [at](const std::function<void()>& write) { return under_generation(at, write); };
  Passed outcome = pass(sync);
  if (!sync.stale && !outcome && std::holds_alternative<Failure::NotTheServer>(outcome.error().kind)) {
    if (auto again = trusted_by_os_now(app, *record, sync)) outcome = std::move(*again);
  }
  if (sync.stale) return;
  if (record->guides != before && !write_back(app, at, before, record->guides)) return;
  const Reach now = reach_of(outcome);
  if (!under_generation(at, [now] { set_reach(now); })) return;
  if ((outcome && *outcome) || now == Reach::unpaired) {
    recorder_core::session::library::forget_issued();
    library::announce(app);
  }
  app.emit("library://server", nullptr);
}

namespace {

bool is_real_folder(const std::filesystem::path& path) {
  struct stat st {};
  return base::files::fs()->lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether nothing at all, not even a link, is at the path.
bool nothing_at(const std::filesystem::path& path) {
  struct stat st {};
  return base::files::fs()->lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// The library the server's guides sat in before they had a working copy of their own.
std::optional<std::filesystem::path> source_library(const shell::App& app) {
  const auto data = app.data_dir();
  if (auto place = store::library_place(data)) {
    struct stat st {};
    if (base::files::fs()->stat(place->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return store::library_in(*place);
  }
  auto own = store::own_library_root(data);
  if (!own) return std::nullopt;
  return *own;
}

struct Running {
  std::mutex mutex;
  std::unique_ptr<Loop> loop;
};
Running& running() {
  static Running r;
  return r;
}

}  // namespace

void move_into_working_copy(const shell::App& app) {
  auto record = paired(app);
  if (!record) return;
  std::vector<std::string> ids;
  // Only guide ids become paths: a record keyed "../x" moves nothing.
  for (const auto& [id, step] : record->guides)
    if (library_client::wire::GuideId::parse(id)) ids.push_back(id);
  if (ids.empty()) return;
  auto copy = libraries::server_root(app);
  if (!copy || !nothing_at(*copy)) return;
  if (base::files::make_folders(*copy) || base::files::fs()->chmod(copy->c_str(), 0700) != 0) return;
  auto source = source_library(app);
  if (!source) return;
  for (const std::string& id : ids) {
    const std::filesystem::path from = *source / id;
    if (!is_real_folder(from)) continue;
    if (base::files::fs()->rename(from.c_str(), (*copy / id).c_str()) != 0)
      base::log::warning("a server guide stayed in its library: {}", std::strerror(errno));
  }
}

void start_with(shell::App& app, std::shared_ptr<base::clock::Clock> clock, Loop::Cycle cycle) {
  move_into_working_copy(app);
  std::unique_ptr<Loop> before;
  {
    std::lock_guard lock(running().mutex);
    before = std::exchange(running().loop, nullptr);
  }
  before.reset();
  auto loop = std::make_unique<Loop>(std::move(clock), std::move(cycle));
  {
    std::lock_guard lock(running().mutex);
    running().loop = std::move(loop);
  }
  notify::NOTIFY().signal();
}

void start(shell::App& app) {
  try {
    start_with(app, base::clock::shared_system(), [app] { run_once(app); });
  } catch (const std::exception& e) {
    base::log::warning("the library sync did not start: {}", e.what());
  }
}

void stop() {
  std::unique_ptr<Loop> loop;
  {
    std::lock_guard lock(running().mutex);
    loop = std::exchange(running().loop, nullptr);
  }
  if (loop) loop->stop();
}

}  // namespace travoline_orlumo::server
