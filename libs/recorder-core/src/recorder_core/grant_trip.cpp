#include "recorder_core/grant_trip.hpp"

#include <chrono>
#include <system_error>
#include <thread>

#include "base/log.hpp"
#include "recorder_core/capture/permissions.hpp"
#include "recorder_core/pane_card.hpp"
#include "recorder_core/system_settings/platform/system.hpp"

namespace recorder_core::grant_trip {

namespace {

using namespace std::chrono_literals;
using base::clock::Duration;
using Kind = Stage::Kind;

struct Kept {
  std::mutex mutex;
  std::vector<Started> starts;
  bool held = false;
};
Kept& kept() {
  static Kept k;
  return k;
}

std::atomic<int> RUNNING{0};

void send(const shell::Channel& phases, Phase phase) {
  // A page that went away hears nothing; the trip goes on until it ends.
  (void)phases.send(shell::Json(std::string(code(phase))));
}

struct Trip {
  shell::WeakApp app;
  session::readiness::Grant grant;
  std::string pane;
  bool prompted;
  bool reset;
  shell::Channel phases;
  std::optional<std::uint64_t> card;    // the opened mark
  std::optional<std::uint64_t> asking;  // the asking mark: a prompted trip's card only
  std::uint64_t number;
};

// However the trip ends, the asking mark goes while it still names this trip's card.
struct AskingMark {
  std::optional<std::uint64_t> card;
  void set() const {
    if (card) pane_card::ASKING.store(*card);
  }
  void clear() const {
    if (!card) return;
    std::uint64_t mine = *card;
    pane_card::ASKING.compare_exchange_strong(mine, 0);
  }
  ~AskingMark() { clear(); }
};

bool current(const Trip& t) { return TRIP.load() == t.number && !capture::permissions::under_way(); }

void run(Trip t) {
  auto clock = clock_seam().get();
  const base::clock::Instant began = clock->now();
  Stage stage{t.prompted ? Kind::waitingForPrompt : Kind::readyToOpen};
  const AskingMark mark{t.asking};
  while (current(t)) {
    const auto looked = system_settings::platform::look();
    const Duration elapsed = clock->now() - began;
    const Next step = next(stage, elapsed, system_settings::flags_of(looked.sight), t.reset);
    if (const Stage* s = std::get_if<Stage>(&step)) {
      stage = *s;
      if (stage.kind == Kind::prompting)
        mark.set();
      else
        mark.clear();
    } else {
      switch (std::get<Action>(step)) {
        case Action::sawPrompt:
          if (t.reset) RESET_HERE[slot(t.grant)] = false;
          remember_prompt(t.grant, looked.sight.windows);
          send(t.phases, Phase::asking);
          mark.set();
          stage = Stage{Kind::prompting};
          break;
        case Action::openPane:
          if (auto app = t.app.lock())
            (void)app->post([card = t.card, pane = t.pane, number = t.number, phases = t.phases](shell::App& main) {
              open_on_main(main, card, pane, number, phases);
            });
          return;
        case Action::giveUp:
          send(t.phases, Phase::ended);
          return;
        case Action::unlisted:
          if (auto app = t.app.lock()) pane_card::hide(*app);
          send(t.phases, Phase::unlisted);
          return;
      }
    }
    clock->sleep_for(100ms);
  }
  send(t.phases, Phase::ended);
}

}  // namespace

Next next(const Stage& stage, Duration elapsed, const system_settings::Flags& flags, bool reset) {
  if (elapsed >= 600s) return Action::giveUp;
  switch (stage.kind) {
    case Kind::waitingForPrompt:
      if (flags.prompt) return Action::sawPrompt;
      if (elapsed >= 1500ms) return reset ? Next(Action::unlisted) : Next(Stage{Kind::readyToOpen});
      return stage;
    case Kind::prompting:
      if (flags.prompt) return stage;
      return Stage{Kind::promptGone, std::nullopt, elapsed};
    case Kind::promptGone: {
      Stage s = stage;
      if (flags.settings_active && !s.active_since) s.active_since = elapsed;
      if (s.active_since) return elapsed >= *s.active_since + 600ms ? Stage{Kind::readyToOpen} : s;
      return elapsed >= s.gone_at + 1s ? Stage{Kind::readyToOpen} : s;
    }
    case Kind::readyToOpen:
      if (flags.prompt) return Action::sawPrompt;
      if (flags.something_in_front) return stage;
      return Action::openPane;
  }
  return stage;
}

void remember_prompt(session::readiness::Grant grant, const std::vector<system_settings::SeenWindow>& windows) {
  for (const auto& w : windows) {
    if (w.kind != system_settings::WindowKind::accessPrompt) continue;
    std::lock_guard lock(PROMPT.mutex);
    PROMPT.prompt = {grant, w.number};
    return;
  }
}

void start(const shell::App& app, session::readiness::Grant grant, std::string_view pane, bool prompted, bool reset,
           const shell::Channel& phases, std::optional<std::uint64_t> card) {
  const std::uint64_t number = TRIP.fetch_add(1) + 1;
  {
    std::lock_guard lock(kept().mutex);
    kept().starts.push_back({grant, std::string(pane), prompted, reset, phases.id(), card});
    if (kept().held) return;
  }
  Trip trip{app.weak(), grant, std::string(pane), prompted, reset, phases, card, prompted ? card : std::nullopt,
            number};
  RUNNING.fetch_add(1);
  try {
    std::thread([trip = std::move(trip)]() mutable {
      run(std::move(trip));
      RUNNING.fetch_sub(1);
    }).detach();
  } catch (const std::system_error& e) {
    // The page's "Opening…" lapses by itself.
    RUNNING.fetch_sub(1);
    base::log::warning("the permission trip did not start: {}", e.what());
  }
}

void open_on_main(const shell::App& app, std::optional<std::uint64_t> card, std::string_view pane,
                  std::uint64_t trip, const shell::Channel& phases) {
  if (TRIP.load() != trip || capture::permissions::under_way()) return send(phases, Phase::ended);
  // Opened or not, the trip is over: the page asks the permission state again.
  (void)system_settings::open(app, pane);
  if (card) pane_card::OPENED.store(*card);
  send(phases, Phase::opened);
}

base::Seam<base::clock::Clock>& clock_seam() {
  static base::Seam<base::clock::Clock> seam(base::clock::shared_system);
  return seam;
}

std::vector<Started> starts() {
  std::lock_guard lock(kept().mutex);
  return kept().starts;
}

void hold_for_tests(bool held) {
  std::lock_guard lock(kept().mutex);
  kept().held = held;
}

int trips_for_tests() { return RUNNING.load(); }

void reset_for_tests() {
  TRIP.fetch_add(1);
  for (auto* flags : {&RESET_HERE, &CLEARED})
    for (auto& f : *flags) f = false;
  {
    std::lock_guard lock(PROMPT.mutex);
    PROMPT.prompt = {};
  }
  std::lock_guard lock(kept().mutex);
  kept().starts.clear();
}

}  // namespace recorder_core::grant_trip
