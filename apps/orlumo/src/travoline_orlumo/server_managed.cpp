// The enrolment task, its state and the three commands around it.
#include "travoline_orlumo/server_managed.hpp"

#include "base/log.hpp"
#include "base/tasks.hpp"
#include "library_client/wire.hpp"
#include "travoline_orlumo/managed.hpp"

namespace travoline_orlumo::server {

namespace {

namespace lc = library_client;
using Kind = ManagedJoin::Kind;

// The running task: its stop signal and its handle.
struct Task {
  std::mutex mutex;
  std::shared_ptr<Cancel> stop;
  base::tasks::Handle<void> handle;
};
Task& task() {
  static Task t;
  return t;
}

std::optional<Kind> kind_of(Enrolment e) {
  switch (e) {
    case Enrolment::unreachable:
      return Kind::unreachable;
    case Enrolment::nameTaken:
      return Kind::nameTaken;
    case Enrolment::turnedAway:
      return Kind::turnedAway;
    case Enrolment::ranOut:
      return Kind::ranOut;
    case Enrolment::failed:
      return Kind::failed;
    case Enrolment::stopped:
      break;
  }
  return std::nullopt;
}

// Marks a pairing with the forced server managed, once; true when the computer is paired at all.
bool found_paired(const shell::App& app) {
  std::lock_guard lock(STATE());
  auto record = paired(app);
  if (!record) return false;
  auto address = lc::address::Address::parse(record->address);
  auto fingerprint = lc::fingerprint::Fingerprint::parse(record->fingerprint);
  if (!record->managed && address && fingerprint && managed_pairing(*address, *fingerprint)) {
    record->managed = true;
    (void)keep(app, *record);
  }
  return true;
}

void enrol(const shell::App& app, const lc::address::Address& address, const managed::Managed& forced,
           const std::shared_ptr<Cancel>& stop) {
  std::string base = computer_name();
  if (!lc::wire::is_device_name(base)) base = std::string(kFallbackDevice);
  Enrolling run{stop, std::nullopt};
  unsigned renames = 0;
  while (!stop->fired()) {
    if (found_paired(app)) {
      set_managed(app, std::nullopt);
      return;
    }
    const std::string device = numbered(base, renames);
    set_managed(app, ManagedJoin{Kind::joining, {}, {}});
    auto outcome = forced.code ? enrolled(run, address, *forced.code, device, forced.fingerprint)
                               : approved(app, run, address, device);
    if (outcome) {
      set_managed(app, std::nullopt);
      if (!keep_paired(app, *outcome, device, true)) set_managed(app, ManagedJoin{Kind::failed, {}, {}});
      return;
    }
    const Enrolment e = outcome.error();
    if (e == Enrolment::stopped) return;
    if (e == Enrolment::nameTaken && renames < kMostRenames) {
      ++renames;
      continue;
    }
    set_managed(app, ManagedJoin{*kind_of(e), {}, {}});
    if (e != Enrolment::unreachable || pause_or_cancel(*stop, kUnreachableRetry)) return;
  }
}

}  // namespace

base::json::Ordered ManagedJoin::to_json() const {
  base::json::Ordered out = base::json::Ordered::object();
  out["kind"] = std::string(base::code_of(kind));
  if (kind == Kind::waiting) {
    out["serverName"] = serverName;
    out["code"] = code;
  }
  return out;
}

base::json::Ordered ManagedJoinView::to_json() const {
  base::json::Ordered out = base::json::Ordered::object();
  out["address"] = address;
  out["state"] = state.to_json();
  return out;
}

ManagedSlot& MANAGED() {
  static ManagedSlot slot;
  return slot;
}

std::atomic<bool>& MANAGED_RUNNING() {
  static std::atomic<bool> running{false};
  return running;
}

void set_managed(const shell::App& app, std::optional<ManagedJoin> state) {
  {
    std::lock_guard lock(MANAGED().mutex);
    MANAGED().state = std::move(state);
  }
  app.emit("library://server", nullptr);
}

std::optional<ManagedJoin> managed_state() {
  std::lock_guard lock(MANAGED().mutex);
  return MANAGED().state;
}

std::optional<ManagedJoinView> managed_join() {
  const managed::Managed forced = managed::managed();
  if (!forced.address) return std::nullopt;
  auto state = managed_state();
  if (!state) return std::nullopt;
  return ManagedJoinView{forced.address->text(), std::move(*state)};
}

std::expected<lc::pairing::Paired, Enrolment> enrolled(Enrolling& run, const lc::address::Address& address,
                                                      const lc::invitation::Invitation& code, std::string_view device,
                                                      const std::optional<lc::fingerprint::Fingerprint>& expected) {
  while (true) {
    std::optional<PairRefusal> refused;
    if (!run.trust) {
      auto seen = proven(address, code, expected);
      if (seen) run.trust = *seen;
      else refused = seen.error();
    }
    if (!refused) {
      auto paired = pair_with(address, code.text(), device, *run.trust);
      if (paired) return std::move(*paired);
      refused = paired.error();
    }
    switch (*refused) {
      case PairRefusal::unreachable:
        run.trust.reset();
        return std::unexpected(Enrolment::unreachable);
      case PairRefusal::nameTaken:
        return std::unexpected(Enrolment::nameTaken);
      case PairRefusal::busy:
        // The proof is made again only when none is kept.
        if (pause_or_cancel(*run.stop, kBusyRetry)) return std::unexpected(Enrolment::stopped);
        continue;
      default:
        return std::unexpected(Enrolment::failed);
    }
  }
}

std::expected<lc::pairing::Paired, Enrolment> approved(const shell::App& app, Enrolling& run,
                                                      const lc::address::Address& address, std::string_view device) {
  auto pending = asked_to_join(address, device);
  if (!pending) {
    switch (pending.error()) {
      case JoinRefusal::unreachable:
      case JoinRefusal::busy:
        return std::unexpected(Enrolment::unreachable);
      case JoinRefusal::nameTaken:
        return std::unexpected(Enrolment::nameTaken);
      default:
        return std::unexpected(Enrolment::failed);
    }
  }
  set_managed(app, ManagedJoin{Kind::waiting, pending->server_name, lc::wire::show_join_code(pending->code)});
  Approved decided = approval(pending->joining, run.stop);
  switch (decided.outcome) {
    case Approval::letIn:
      return std::move(*decided.paired);
    case Approval::cancelled:
      return std::unexpected(Enrolment::stopped);
    case Approval::ranOut:
      return std::unexpected(Enrolment::ranOut);
    case Approval::turnedAway:
      return std::unexpected(Enrolment::turnedAway);
    default:
      return std::unexpected(Enrolment::failed);
  }
}

void join_managed(const shell::App& app) {
  const managed::Managed forced = managed::managed();
  if (!forced.address) return;
  bool idle = false;
  if (!MANAGED_RUNNING().compare_exchange_strong(idle, true)) return;
  auto stop = std::make_shared<Cancel>();
  std::lock_guard lock(task().mutex);
  task().stop = stop;
  task().handle = base::tasks::runtime()->spawn_blocking([app, address = *forced.address, forced, stop] {
    try {
      enrol(app, address, forced, stop);
    } catch (const std::exception& e) {
      base::log::warning("managed enrolment ended early: {}", e.what());
    }
    MANAGED_RUNNING().store(false);
  });
}

void stop_enrolment(base::clock::Duration at_most) {
  base::tasks::Handle<void> handle;
  {
    std::lock_guard lock(task().mutex);
    if (task().stop) task().stop->fire();
    handle = std::exchange(task().handle, {});
  }
  if (!handle.valid()) return;
  base::clock::Clock& clock = base::clock::system();
  if (!handle.wait_until(clock, clock.now() + at_most)) base::log::warning("managed enrolment was still in a request at exit");
}

void register_managed(recorder_core::commands::Bodies& b) {
  using recorder_core::commands::Call;
  using recorder_core::commands::Result;
  b.add("managed_join", [](Call&) -> Result {
    auto view = managed_join();
    if (!view) return base::json::Ordered(nullptr);
    return view->to_json();
  });
  b.add("ask_managed_join_again", [](Call& c) -> Result {
    join_managed(c.app);
    return base::json::Value(nullptr);
  });
  b.add("rejoin_managed_server", [](Call& c) -> Result {
    const Reach now = reach();
    auto record = paired(c.app);
    if ((now == Reach::unpaired || now == Reach::notTheServer) && record && record->managed) {
      forget_server(c.app);
      join_managed(c.app);
    }
    return base::json::Value(nullptr);
  });
}

void reset_managed_for_tests() {
  stop_enrolment(std::chrono::seconds(60));
  std::lock_guard lock(MANAGED().mutex);
  MANAGED().state.reset();
}

}  // namespace travoline_orlumo::server
