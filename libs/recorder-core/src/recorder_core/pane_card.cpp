#include "recorder_core/pane_card.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

#include "base/json_fields.hpp"
#include "base/log.hpp"
#include "base/unicode.hpp"
#include "recorder_core/capture/permissions.hpp"
#include "recorder_core/capture/permissions/platform/grants.hpp"
#include "recorder_core/commands/dispatch.hpp"
#include "recorder_core/grant_trip.hpp"
#include "recorder_core/identity.hpp"
#include "recorder_core/journey.hpp"
#include "recorder_core/locate.hpp"
#include "recorder_core/pane_card/watch.hpp"
#include "recorder_core/panel.hpp"
#include "recorder_core/session/readiness.hpp"
#include "recorder_core/session/recording.hpp"
#include "recorder_core/settings.hpp"
#include "recorder_core/setup.hpp"
#include "recorder_core/system_settings.hpp"
#include "recorder_core/system_settings/platform/system.hpp"

namespace recorder_core::pane_card {

namespace rec = session::recording;
using namespace std::chrono_literals;
using spotlight::geometry::Display;
using spotlight::geometry::Rect;

// ---- Values

Watched watched_of(session::readiness::Grant grant) {
  return grant == session::readiness::Grant::screenRecording ? Watched::screenRecording : Watched::accessibility;
}

std::optional<session::readiness::Grant> grant_of(Watched watched) {
  switch (watched) {
    case Watched::screenRecording:
      return session::readiness::Grant::screenRecording;
    case Watched::accessibility:
      return session::readiness::Grant::accessibility;
    case Watched::inputMonitoring:
      break;
  }
  return std::nullopt;
}

std::string_view label_of(Origin origin) { return origin == Origin::setup ? "setup" : "settings"; }

std::optional<Origin> origin_named(std::string_view label) {
  if (label == "setup") return Origin::setup;
  if (label == "settings") return Origin::settings;
  return std::nullopt;
}

const base::json::Fields<Words>& json_fields(std::type_identity<Words>) {
  static const base::json::Fields<Words> kFields{
      "Words", {base::json::field("name", &Words::name), base::json::field("moment", &Words::moment)}};
  return kFields;
}

const base::json::Fields<Stuck>& json_fields(std::type_identity<Stuck>) {
  static const base::json::Fields<Stuck> kFields{
      "Stuck", {base::json::field("grant", &Stuck::grant), base::json::field("sign", &Stuck::sign)}};
  return kFields;
}

bool differs(const Step& a, const Step& b) {
  if (a.kind != b.kind) return true;
  if (a.kind != Step::Kind::show) return false;
  return a.spotlight != b.spotlight || a.card != b.card || a.name != b.name || a.moment != b.moment;
}

// ---- Names

std::string own_name(const shell::App& app) {
  std::string name(base::unicode::trim(app.context().product_name));
  if (name.empty()) name = std::string(base::unicode::trim(identity::identity().name));
  return name;
}

std::vector<std::string> names(const shell::App& app) {
  // No app bundles here: the product's name is the one name the app is listed under.
  return {own_name(app)};
}

// ---- The card

namespace {

std::atomic<int> WATCHERS{0};
std::atomic<std::uint64_t> POLLS{0};

std::optional<Origin> origin_now() {
  std::lock_guard lock(ORIGIN.mutex);
  return ORIGIN.origin;
}

void show_origin(shell::App& app, Origin origin) {
  if (origin == Origin::setup)
    setup::show(app);
  else
    settings::show(app);
}

// A fact re-read at most every 250 ms.
struct Cached {
  std::optional<base::clock::Instant> at;
  bool value = false;
  template <class Read>
  bool get(base::clock::Instant now, Read read) {
    if (!at || now - *at >= 250ms) {
      value = read();
      at = now;
    }
    return value;
  }
};

bool granted_now(Watched grant) {
  switch (grant) {
    case Watched::screenRecording:
      return capture::permissions::platform::grants()->screen_recording();
    case Watched::accessibility:
      return capture::permissions::platform::grants()->accessibility();
    case Watched::inputMonitoring:
      return capture::permissions::listen_event_granted();
  }
  return false;
}

std::vector<Display> displays_only(const shell::App& app) {
  std::vector<Display> out;
  for (auto& [primary, d] : displays(app)) out.push_back(d);
  return out;
}

// However the watch ends: the card and the dimming go (while the watch is still current), the
// Escape key is let go.
struct WatchEnd {
  shell::WeakApp weak;
  std::uint64_t generation;
  bool escape_held = false;
  ~WatchEnd() {
    // A newer card holds the key now; `hide` lets it go by itself.
    if (WATCH.load() != generation) return;
    auto app = weak.lock();
    if (escape_held && app) spotlight::hold(*app, 1, false);
    if (app)
      (void)app->post([generation = generation](shell::App& a) {
        if (WATCH.load() != generation) return;
        hide_card(a);
        spotlight::clear(a);
      });
  }
};

class FinderLocators final : public Locators {
 public:
  Locator make(const std::vector<std::string>& names, std::uint64_t generation, base::clock::Clock& clock) override {
    auto finder = std::make_shared<locate::Finder>(names, generation, clock);
    return [finder](const std::optional<locate::Wanted>& wanted) {
      Report r;
      r.located = finder->switch_(wanted);
      r.typing = finder->typing();
      return r;
    };
  }
};

void watch(shell::WeakApp weak, Watch::Start start) {
  const std::uint64_t g = start.generation;
  auto clock = clock_seam().get();
  const Locator locator = locators_seam().get()->make(start.names, g, *clock);
  WatchEnd end{weak, g};
  if (WATCH.load() != g) return;
  const Watched grant = start.grant;
  const std::optional<Origin> origin = start.origin;
  Watch w(std::move(start));
  Cached granted, trusted;
  for (;;) {
    auto app = weak.lock();
    if (!app) return;
    Poll p;
    p.now = clock->now();
    p.sight = system_settings::platform::look().sight;
    p.displays = displays_only(*app);
    p.granted = granted.get(p.now, [grant] { return granted_now(grant); });
    p.trusted = trusted.get(p.now, [] { return capture::permissions::platform::grants()->accessibility(); });
    p.returned = RETURNED.load();
    p.opened = OPENED.load();
    p.asking = ASKING.load();
    const Decided d = w.poll(p, locator);
    if (!d.skipped) {
      if (d.step.kind == Step::Kind::stop) return;
      if (d.restart)
        if (auto latch = app->state<session::readiness::ReadinessLatch>()) latch->switch_on_seen.store(*d.restart);
      if (d.sign)
        if (auto g_setup = grant_of(grant); g_setup && origin == Origin::setup)
          app->emit_to("setup", "pane://stuck", base::json::to_value(Stuck{*g_setup, *d.sign}));
      if (d.send) apply_on_main(*app, d.step, g, d.step.name);
      if (d.step.kind == Step::Kind::done) return;
      if (d.hold_escape != end.escape_held) {
        spotlight::hold(*app, 1, d.hold_escape);
        end.escape_held = d.hold_escape;
      }
    }
    app.reset();
    POLLS.fetch_add(1);
    clock->sleep_for(40ms);
    if (WATCH.load() != g) return;
  }
}

}  // namespace

base::Seam<Locators>& locators_seam() {
  static base::Seam<Locators> seam([] { return std::make_shared<FinderLocators>(); });
  return seam;
}

std::pair<bool, std::uint64_t> over_system_settings(const shell::App& app, std::string_view origin, Watched grant) {
  if (rec::COUNTING_IN.load() || rec::PHASE.load() == rec::Phase::recording) return {false, 0};
  if (journey::UNDER_WAY.load()) return {false, 0};
  const std::optional<Origin> from = origin_named(origin);
  if (!from || !app.window(kLabel)) return {false, 0};
  app.emit_to(kLabel, "panel://pane-card", base::json::to_value(Words{own_name(app), Moment::switch_}));
  {
    std::lock_guard lock(ORIGIN.mutex);
    ORIGIN.origin = from;
  }
  const std::uint64_t g = WATCH.fetch_add(1) + 1;
  Watch::Start start;
  start.generation = g;
  start.grant = grant;
  start.origin = from;
  start.names = names(app);
  start.own_name = own_name(app);
  if (grant == Watched::screenRecording)
    if (auto latch = app.state<session::readiness::ReadinessLatch>()) start.restart_pending = latch->switch_on_seen.load();
  start.at = clock_seam().get()->now();
  WATCHERS.fetch_add(1);
  try {
    std::thread([weak = app.weak(), start = std::move(start)]() mutable {
      watch(std::move(weak), std::move(start));
      WATCHERS.fetch_sub(1);
    }).detach();
  } catch (const std::system_error& e) {
    WATCHERS.fetch_sub(1);
    base::log::warning("the pane card's watch did not start: {}", e.what());
  }
  return {true, g};
}

void hide(const shell::App& app) {
  base::log::debug("pane_card::hide");
  WATCH.fetch_add(1);
  if (app.window(kLabel))
    (void)app.post([](shell::App& a) {
      hide_card(a);
      spotlight::clear(a);
    });
  // The spotlight lets the key go off the main thread by itself.
  if (spotlight::holder() == 1) spotlight::hold(app, 1, false);
}

void hide_card(const shell::App& app) {
  if (auto w = app.window(kLabel); w && w->is_visible()) (void)w->hide();
}

void return_from_pane(const shell::App& app) {
  hide(app);
  grant_trip::TRIP.fetch_add(1);
  if (auto origin = origin_now()) {
    shell::App a = app;
    show_origin(a, *origin);
  }
}

void bring_back(const shell::App& app) {
  if (rec::COUNTING_IN.load() || rec::PHASE.load() == rec::Phase::recording) return;
  auto origin = origin_now();
  if (!origin) return;
  shell::App a = app;
  show_origin(a, *origin);
  app.emit_to(label_of(*origin), "pane://landed", shell::Json(nullptr));
  setup::bring_in_front(app, label_of(*origin));
}

void follow_origin(const shell::Window& window, const shell::WindowEvent& event) {
  auto origin = origin_now();
  if (!origin || window.label() != label_of(*origin)) return;
  if (event.kind == shell::WindowEvent::Kind::close_requested) {
    if (auto app = window.app()) hide(*app);
  } else if (event.kind == shell::WindowEvent::Kind::focused) {
    RETURNED.fetch_add(1);
  }
}

void apply_on_main(const shell::App& app, const Step& step, std::uint64_t generation, const std::string& name) {
  (void)app.post([step, generation, name](shell::App& a) {
    if (WATCH.load() != generation) return;
    switch (step.kind) {
      case Step::Kind::show:
        a.emit_to(kLabel, "panel://pane-card", base::json::to_value(Words{name, step.moment}));
        place(a, step.card);
        if (step.spotlight)
          spotlight::draw(a, step.spotlight);
        else
          spotlight::clear(a);
        break;
      case Step::Kind::hide:
        hide_card(a);
        spotlight::clear(a);
        break;
      case Step::Kind::done:
        hide_card(a);
        spotlight::clear(a);
        bring_back(a);
        break;
      case Step::Kind::stop:
        break;
    }
  });
}

void place(const shell::App& app, const Rect& card) {
  auto w = app.window(kLabel);
  if (!w) return;
  (void)w->set_position({card.x, card.y});
  (void)w->set_size({card.width, card.height});
  if (!w->is_visible()) (void)w->show();
}

std::vector<std::pair<bool, Display>> displays(const shell::App& app) {
  std::vector<std::pair<bool, Display>> out;
  const auto primary = app.primary_display();
  for (const shell::Display& d : app.displays()) {
    const double s = d.scale > 0 ? d.scale : 1;
    Display shown{{d.position.x / s, d.position.y / s, d.size.width / s, d.size.height / s},
                  {d.work_position.x / s, d.work_position.y / s, d.work_size.width / s, d.work_size.height / s}};
    out.emplace_back(primary && primary->position == d.position, shown);
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first && !b.first; });
  return out;
}

void build_panel(shell::App& app) {
  if (app.window(kLabel)) return;
  (void)panel::build(app, panel::PanelSpec{std::string(kLabel), "pane-card.html", app.context().product_name, 420, 88,
                                           16, panel::PanelLook::popover, true});
}

void register_commands(commands::Bodies& b) {
  b.add("return_from_pane", [](commands::Call& c) -> commands::Result {
    return_from_pane(c.app);
    return base::json::Value(nullptr);
  });
}

base::Seam<base::clock::Clock>& clock_seam() {
  static base::Seam<base::clock::Clock> seam(base::clock::shared_system);
  return seam;
}

int watchers_for_tests() { return WATCHERS.load(); }
std::uint64_t polls_for_tests() { return POLLS.load(); }

void reset_for_tests() {
  WATCH.fetch_add(1);
  ASKING = 0;
  OPENED = 0;
  RETURNED = 0;
  std::lock_guard lock(ORIGIN.mutex);
  ORIGIN.origin.reset();
}

}  // namespace recorder_core::pane_card
