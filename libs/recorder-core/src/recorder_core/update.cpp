#include "recorder_core/update.hpp"

#include <condition_variable>
#include <limits>
#include <memory>
#include <thread>
#include <utility>

#include "base/log.hpp"
#include "base/semver.hpp"
#include "base/tasks.hpp"
#include "base/threads.hpp"
#include "base/unicode.hpp"
#include "recorder_core/commands/dispatch.hpp"
#include "recorder_core/app_window.hpp"
#include "recorder_core/dock.hpp"
#include "recorder_core/identity.hpp"
#include "recorder_core/journey.hpp"
#include "recorder_core/preferences/preferences.hpp"
#include "recorder_core/session/recording.hpp"
#include "recorder_core/session/recording/persist.hpp"
#include "recorder_core/settings.hpp"
#include "recorder_core/setup.hpp"

namespace recorder_core::update {

namespace {

struct EndpointSlot {
  std::mutex mutex;
  bool made = false;
  std::optional<Endpoint> endpoint;
};
EndpointSlot& endpoint_slot() {
  static EndpointSlot slot;
  return slot;
}

// The schedule's thread, stopped only by tests; the process ends with it running.
struct Schedule {
  std::mutex mutex;
  std::condition_variable_any wake;
  bool stopping = false;
  std::jthread thread;
};
Schedule& schedule() {
  static auto* s = new Schedule;
  return *s;
}

bool automatic_updates_on() {
  return preferences::with([](const preferences::Preferences& p) { return p.checks_for_updates(); });
}

// The configuration's updater settings; an empty object when it holds none.
shell::Json updater_settings(const shell::App& app) {
  const shell::Json& config = app.context().config;
  auto plugins = config.find("plugins");
  if (plugins == config.end() || !plugins->is_object()) return shell::Json::object();
  auto updater = plugins->find("updater");
  return updater != plugins->end() && updater->is_object() ? *updater : shell::Json::object();
}

// The configured public key; empty when missing or not text, which verifies nothing.
std::string public_key(const shell::App& app) {
  const shell::Json settings = updater_settings(app);
  auto key = settings.find("pubkey");
  return key != settings.end() && key->is_string() ? key->get<std::string>() : std::string();
}

std::optional<Reason> reason_of(shell::updater::Failure::Kind kind) {
  using Kind = shell::updater::Failure::Kind;
  switch (kind) {
    case Kind::network:
      return Reason::network;
    case Kind::unverified:
      return Reason::unverified;
    case Kind::not_replaced:
      return Reason::notReplaced;
    case Kind::no_platform_entry:
    case Kind::other:
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> trimmed_notes(const std::optional<std::string>& notes) {
  if (!notes) return std::nullopt;
  const std::string_view t = base::unicode::trim(*notes);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

bool window_visible(const shell::App& app) {
  auto w = app.window("update");
  return w && w->is_visible();
}

// The body of a check, off the main thread.
void run_check(shell::App app, Asker asker) {
  auto clock = clock_seam().get();
  const base::clock::Instant began = clock->now();
  std::expected<std::optional<shell::updater::Release>, shell::updater::Failure> result =
      std::unexpected(shell::updater::Failure{shell::updater::Failure::Kind::other, "no updater"});
  if (auto updater = shell::updater::of(app)) {
    shell::updater::Check c;
    c.settings = updater_settings(app);
    c.current_version = identity::identity().version;
    c.timeout = kCheckTimeout;
    c.is_newer = newer;
    result = updater->check(c);
  }
  if (asker != Asker::schedule) clock->sleep_until(began + kSeenChecking);
  if (!result && result.error().kind == shell::updater::Failure::Kind::no_platform_entry)
    result = std::optional<shell::updater::Release>{};
  bool found = false;
  {
    auto& held = STATE();
    std::lock_guard lock(held.mutex);
    State& s = held.state;
    s.downloaded = 0;
    s.total = std::nullopt;
    if (!result) {
      base::log::info("update check failed: {}", result.error().text);
      s.phase = Phase::checkFailed;
    } else if (*result) {
      found = true;
      s.phase = Phase::available;
      s.version = (*result)->version;
      s.notes = trimmed_notes((*result)->notes);
      s.release = std::move(**result);
      s.offer_pending = asker == Asker::schedule;
    } else {
      s.phase = Phase::upToDate;
      s.version = std::nullopt;
      s.notes = std::nullopt;
      s.release = std::nullopt;
      s.offer_pending = false;
    }
  }
  say(app);
  if (asker == Asker::schedule)
    offer_if_free(app);
  else if (asker == Asker::settings && found)
    show(app);
}

// Downloads, verifies and installs a copy of the held release; every end is one of the
// state's, or a relaunch.
void run_install(shell::App app, shell::updater::Release release) {
  auto updater = shell::updater::of(app);
  if (!updater) return failed(app, std::nullopt);
  auto archive = updater->download(release, [&app](std::uint64_t piece, std::optional<std::uint64_t> total) {
    downloaded(app, piece, total);
  });
  if (!archive) {
    base::log::info("update download failed: {}", archive.error().text);
    return failed(app, reason_of(archive.error().kind));
  }
  {
    auto& held = STATE();
    std::lock_guard lock(held.mutex);
    held.state.phase = Phase::installing;
  }
  say(app);
  const std::string key = public_key(app);
  auto verified = key.empty() ? std::expected<void, shell::updater::Failure>(std::unexpected(shell::updater::Failure{
                                    shell::updater::Failure::Kind::unverified, "no public key is configured"}))
                              : updater->verify(release, *archive, key);
  if (!verified) {
    base::log::info("update not verified: {}", verified.error().text);
    return failed(app, Reason::unverified);
  }
  if (auto busy = busy_reason()) return failed(app, busy);
  auto installed = base::tasks::runtime()->run_blocking(
      [&] { return updater->install(release, *archive); });
  if (!installed) return failed(app, std::nullopt);
  if (!*installed) {
    base::log::info("update not installed: {}", installed->error().text);
    return failed(app, reason_of(installed->error().kind));
  }
  const bool posted = app.post([](shell::App& a) {
    session::recording::let_go_for_relaunch();
    settings::relaunch(a);
  });
  if (!posted) failed(app, std::nullopt);
}

void present_now(shell::App& app) { present(app); }

}  // namespace

// ---- The manifest address

std::optional<Endpoint> endpoint_of(std::string_view text) {
  const std::string_view trimmed = base::unicode::trim(text);
  auto url = base::url::parse(trimmed);
  if (!url || url->scheme != "https" || !url->host || url->host->empty()) return std::nullopt;
  return Endpoint{std::move(*url), std::string(trimmed), false};
}

base::Seam<std::string>& address_seam() {
  static base::Seam<std::string> seam([] { return std::make_shared<std::string>(); });
  return seam;
}

const std::optional<Endpoint>& ENDPOINT() {
  auto& slot = endpoint_slot();
  std::lock_guard lock(slot.mutex);
  if (!slot.made) {
    slot.endpoint = endpoint_of(*address_seam().get());
    slot.made = true;
  }
  return slot.endpoint;
}

bool has_updater() { return ENDPOINT().has_value(); }

// ---- The state

bool is_busy(Phase p) { return p == Phase::checking || p == Phase::downloading || p == Phase::installing; }

Held& STATE() {
  static Held held;
  return held;
}

base::json::Ordered to_json(const UpdateView& v) {
  using base::json::Ordered;
  auto text = [](const std::optional<std::string>& s) { return s ? Ordered(*s) : Ordered(nullptr); };
  Ordered o = Ordered::object();
  o["updater"] = v.updater;
  o["current"] = v.current;
  o["phase"] = std::string(code(v.phase));
  o["version"] = text(v.version);
  o["notes"] = text(v.notes);
  o["downloaded"] = v.downloaded;
  o["total"] = v.total ? Ordered(*v.total) : Ordered(nullptr);
  o["reason"] = v.reason ? Ordered(std::string(code(*v.reason))) : Ordered(nullptr);
  return o;
}

bool newer(std::string_view current, std::string_view offered) {
  auto running = base::semver::parse(current);
  auto found = base::semver::parse(offered);
  if (!running || !found) return false;
  return base::semver::compare(*found, *running) == std::strong_ordering::greater;
}

base::Seam<base::clock::Clock>& clock_seam() {
  static base::Seam<base::clock::Clock> seam([] { return base::clock::shared_system(); });
  return seam;
}

// ---- Checks and offers

void configure(shell::Context& context) {
  const auto& endpoint = ENDPOINT();
  if (!endpoint) return;
  auto plugins = context.config.find("plugins");
  if (plugins == context.config.end()) return;
  auto updater = plugins->find("updater");
  if (updater == plugins->end() || !updater->is_object()) return;
  (*updater)["endpoints"] = shell::Json::array({endpoint->text});
  (*updater)["dangerousInsecureTransportProtocol"] = endpoint->insecure;
}

void start(shell::App& app) {
  if (!has_updater()) return;
  if (STARTED.exchange(true)) return;
  auto& s = schedule();
  s.thread = base::threads::spawn("update-schedule", [weak = app.weak()](std::stop_token) {
    auto clock = clock_seam().get();
    auto& sc = schedule();
    base::clock::Instant next = clock->now() + kFirstTick;
    while (true) {
      {
        std::unique_lock lock(sc.mutex);
        while (!sc.stopping && clock->now() < next) clock->wait_until(lock, sc.wake, next);
        if (sc.stopping) return;
      }
      auto app = weak.lock();
      if (!app) return;
      tick(*app);
      next = clock->now() + kBetweenTicks;
    }
  });
}

void tick(shell::App& app) {
  bool due = false;
  {
    auto& held = STATE();
    std::lock_guard lock(held.mutex);
    const State& s = held.state;
    if (!is_busy(s.phase)) {
      const std::int64_t now = clock_seam().get()->wall_ms();
      const bool long_since =
          !s.last_check_ms || now < *s.last_check_ms ||
          now - *s.last_check_ms >= std::chrono::duration_cast<std::chrono::milliseconds>(kBetweenChecks).count();
      due = has_updater() && automatic_updates_on() && long_since;
    }
  }
  if (due && !window_visible(app)) check(app, Asker::schedule);
  offer_if_free(app);
}

void check(shell::App& app, Asker asker) {
  if (!has_updater()) return;
  {
    auto& held = STATE();
    std::lock_guard lock(held.mutex);
    State& s = held.state;
    if (is_busy(s.phase)) return;
    s.phase = Phase::checking;
    s.reason = std::nullopt;
    s.last_check_ms = clock_seam().get()->wall_ms();
  }
  say(app);
  (void)base::tasks::runtime()->spawn_blocking([app, asker] { run_check(app, asker); });
}

void check_from_menu(shell::App& app) {
  if (!has_updater()) return;
  check(app, Asker::menu);
  show(app);
}

void offer_if_free(shell::App& app) {
  bool shown = false;
  {
    auto& held = STATE();
    std::lock_guard lock(held.mutex);
    State& s = held.state;
    shown = s.offer_pending && s.phase == Phase::available && automatic_updates_on() && !busy_reason() &&
            (!s.dismissed || s.dismissed != s.version);
    if (shown) s.offer_pending = false;
  }
  if (shown) show(app);
}

void show(shell::App& app) {
  if (app.is_main_thread())
    present(app);
  else
    (void)app.post(present_now);
}

void present(shell::App& app) {
  auto w = app_window::existing_or_built(app, "update");
  if (!w) return;
  dock::show_in_front(app, *w);
  setup::bring_in_front(app, "update");
}

void hide(const shell::App& app) {
  base::log::debug("update::hide");
  auto w = app.window("update");
  if (!w) return;
  (void)w->hide();
  dock::after_hiding(app, "update");
}

void later(shell::App& app) {
  {
    auto& held = STATE();
    std::lock_guard lock(held.mutex);
    State& s = held.state;
    s.offer_pending = false;
    if (s.phase == Phase::available || s.phase == Phase::failed) s.dismissed = s.version;
  }
  hide(app);
}

void say(shell::App& app) {
  app.emit("update://state", nullptr);
  bool notes = false;
  {
    auto& held = STATE();
    std::lock_guard lock(held.mutex);
    notes = held.state.notes.has_value();
  }
  (void)app.post([notes](shell::App& a) {
    if (auto w = a.window("update")) (void)w->set_size(notes ? kWindowWithNotes : kWindowSize);
  });
}

UpdateView update_state(const shell::App&) {
  UpdateView v;
  v.updater = has_updater();
  v.current = identity::identity().version;
  auto& held = STATE();
  std::lock_guard lock(held.mutex);
  const State& s = held.state;
  v.phase = s.phase;
  v.version = s.version;
  v.notes = s.notes;
  v.downloaded = s.downloaded;
  v.total = s.total;
  v.reason = s.reason;
  return v;
}

// ---- Installing

std::optional<Reason> busy_reason() {
  using session::recording::Phase;
  if (session::recording::COUNTING_IN.load() || session::recording::PHASE.load() == Phase::recording)
    return Reason::recording;
  if (session::recording::PHASE.load() == Phase::stopped) return Reason::review;
  if (journey::UNDER_WAY.load()) return Reason::run;
  return std::nullopt;
}

void install_update(shell::App& app) {
  std::optional<shell::updater::Release> copy;
  std::optional<Reason> busy;
  {
    auto& held = STATE();
    std::lock_guard lock(held.mutex);
    State& s = held.state;
    if ((s.phase != Phase::available && s.phase != Phase::failed) || !s.release) return;
    copy = s.release;
    busy = busy_reason();
    if (busy) {
      s.phase = Phase::failed;
      s.reason = busy;
      copy.reset();
    } else {
      s.phase = Phase::downloading;
      s.reason = std::nullopt;
      s.downloaded = 0;
      s.total = std::nullopt;
      s.last_progress = std::nullopt;
    }
  }
  say(app);
  if (!copy) return;
  (void)base::tasks::runtime()->spawn_blocking([app, release = std::move(*copy)]() mutable {
    // A task that ends abnormally leaves the attempt failed without a reason.
    try {
      run_install(app, std::move(release));
    } catch (...) {
      failed(app, std::nullopt);
    }
  });
}

void downloaded(shell::App& app, std::uint64_t chunk, std::optional<std::uint64_t> total) {
  {
    auto& held = STATE();
    std::lock_guard lock(held.mutex);
    State& s = held.state;
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    s.downloaded = chunk > max - s.downloaded ? max : s.downloaded + chunk;
    s.total = total;
    const base::clock::Instant now = clock_seam().get()->now();
    if (s.last_progress && now - *s.last_progress < kBetweenProgress) return;
    s.last_progress = now;
  }
  say(app);
}

void failed(shell::App& app, std::optional<Reason> reason) {
  {
    auto& held = STATE();
    std::lock_guard lock(held.mutex);
    held.state.phase = Phase::failed;
    held.state.reason = reason;
  }
  say(app);
}

void register_commands(commands::Bodies& b) {
  using commands::Call;
  using commands::Result;
  b.add("update_state", [](Call& c) -> Result { return to_json(update_state(c.app)); });
  b.add("check_for_updates", [](Call& c) -> Result {
    check(c.app, Asker::settings);
    return base::json::Value(nullptr);
  });
  b.add("install_update", [](Call& c) -> Result {
    install_update(c.app);
    return base::json::Value(nullptr);
  });
  b.add("dismiss_update", [](Call& c) -> Result {
    later(c.app);
    return base::json::Value(nullptr);
  });
}

void stop() {
  auto& s = schedule();
  {
    std::lock_guard lock(s.mutex);
    s.stopping = true;
  }
  s.wake.notify_all();
  if (s.thread.joinable() && s.thread.get_id() != std::this_thread::get_id()) s.thread.join();
}

void reset_for_tests() {
  stop();
  auto& s = schedule();
  {
    std::lock_guard lock(s.mutex);
    s.stopping = false;
  }
  STARTED = false;
  {
    auto& held = STATE();
    std::lock_guard lock(held.mutex);
    held.state = State{};
  }
  auto& slot = endpoint_slot();
  std::lock_guard lock(slot.mutex);
  slot.made = false;
  slot.endpoint.reset();
}

}  // namespace recorder_core::update
