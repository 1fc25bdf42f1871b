// The pane card over the headless shell, its watcher thread on virtual time: starting a card,
// what its steps do on the main thread, the way back, and the origin window's events.
#include "recorder_core/pane_card.hpp"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>

#include "recorder_core/capture/displays/platform/fake.hpp"
#include "recorder_core/capture/permissions/platform/fake.hpp"
#include "recorder_core/commands/core.hpp"
#include "recorder_core/dock.hpp"
#include "recorder_core/grant_trip.hpp"
#include "recorder_core/journey.hpp"
#include "recorder_core/locate.hpp"
#include "recorder_core/pane_card/watch.hpp"
#include "recorder_core/panel.hpp"
#include "recorder_core/session/readiness.hpp"
#include "recorder_core/session/recording.hpp"
#include "recorder_core/setup.hpp"
#include "recorder_core/spotlight.hpp"
#include "recorder_core/spotlight/platform.hpp"
#include "recorder_core/spotlight/platform/fake.hpp"
#include "recorder_core/system_settings.hpp"
#include "shell/global_shortcut.hpp"
#include "shell/platform/headless.hpp"
#include "shell/platform/headless_global_shortcut.hpp"

namespace recorder_core::pane_card {
namespace {

namespace rec = session::recording;
using namespace std::chrono_literals;
using shell::Json;
using shell::platform::Headless;
using system_settings::SeenWindow;
using system_settings::WindowKind;
using Asked = std::vector<std::string>;

const SeenWindow kSettings{0, {100, 100, 800, 600}, 11, WindowKind::systemSettings};
const SeenWindow kQuitAlert{0, {300, 200, 260, 150}, 12, WindowKind::privacyExtension};

// What the locator reports for each settings window, set by the test as the user goes on.
class ScriptedLocators final : public Locators {
 public:
  void script(std::int32_t number, locate::Located located) {
    std::lock_guard lock(mutex_);
    located.number = number;
    reports_[number] = located;
  }
  Locator make(const std::vector<std::string>&, std::uint64_t, base::clock::Clock&) override {
    return [this](const std::optional<locate::Wanted>& wanted) {
      std::lock_guard lock(mutex_);
      Report r;
      if (wanted)
        if (auto it = reports_.find(wanted->number); it != reports_.end()) r.located = it->second;
      return r;
    };
  }

 private:
  std::mutex mutex_;
  std::map<std::int32_t, locate::Located> reports_;
};

// System Settings in front (or quit) with these windows.
system_settings::Sight looking_at(std::vector<SeenWindow> windows, bool running = true) {
  return {std::move(windows), 77, running, running};
}

class PaneCard : public ::testing::Test {
 protected:
  void SetUp() override {
    reset();
    headless = Headless::make({});
    shell::Context c;
    c.product_name = "Travoline Orlumo";
    for (std::string label : {"setup", "settings"}) {
      shell::WindowConfig w;
      w.label = label;
      w.visible = false;
      c.windows.push_back(w);
    }
    shell::Builder b;
    b.plugin(shell::global_shortcut::plugin([](shell::App&, std::string_view) {}));
    b.invoke_handler(commands::core_handler());
    b.on_window_event([](const shell::Window& w, const shell::WindowEvent& e) { follow_origin(w, e); });
    app = *b.build(std::move(c), headless);
    shell::run(*app, [](shell::App&, const shell::RunEvent&) {});
    app->manage(std::make_shared<session::readiness::ReadinessLatch>(false));
    headless->set_displays({{"P", {0, 0}, {1440, 900}, {0, 25}, {1440, 875}, 1}});
    report->set_displays({{.number = 1, .bounds = {0, 0, 1440, 900}}});
    build_panel(*app);
    headless->clear_requests();
    grants->screen = false;
    grants->trusted = true;
  }
  void TearDown() override {
    hide(*app);
    while (watchers_for_tests() > 0) {
      clock->advance(40ms);
      std::this_thread::yield();
    }
    EXPECT_TRUE(holds_made());
    reset();
  }
  static void reset() {
    reset_for_tests();
    spotlight::platform::DIMS.clear();
    {
      std::lock_guard lock(spotlight::ESCAPE.mutex);
      spotlight::ESCAPE.state = {};
      spotlight::HOLDER = 0;
    }
    system_settings::reset_for_tests();
    grant_trip::reset_for_tests();
    dock::reset_for_tests();
    panel::reset_for_tests();
    rec::PHASE = rec::Phase::idle;
    rec::COUNTING_IN = false;
    journey::UNDER_WAY = false;
  }

  // Starts a card and lets its watch make its first poll.
  std::pair<bool, std::uint64_t> start(std::string_view origin, Watched grant) {
    const std::uint64_t before = polls_for_tests();
    // System Settings opened for this card before its first poll.
    OPENED = WATCH.load() + 1;
    auto started = over_system_settings(*app, origin, grant);
    if (started.first) settled(before);
    return started;
  }
  // The next poll, and what it posted done on the main thread.
  void poll() {
    const std::uint64_t before = polls_for_tests();
    clock->advance(40ms);
    settled(before);
  }
  void settled(std::uint64_t before) {
    while (polls_for_tests() == before && watchers_for_tests() > 0) std::this_thread::yield();
    while (watchers_for_tests() > 0 && clock->sleepers() < 1) std::this_thread::yield();
    headless->pump();
  }
  // Whether the Escape holds handed over from the main thread were all made.
  static bool holds_made() {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (spotlight::holds_in_flight_for_tests() > 0)
      if (std::chrono::steady_clock::now() > until) return false;
      else std::this_thread::yield();
    return true;
  }
  // Whether the watches still running come down to `n` (an ending one may be on its way out).
  static bool watchers_down_to(int n) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (watchers_for_tests() > n)
      if (std::chrono::steady_clock::now() > until) return false;
      else std::this_thread::yield();
    return true;
  }
  Asked of(std::string_view label) const {
    Asked out;
    for (auto& r : headless->requests())
      if (r.starts_with(std::string(label) + " ")) out.push_back(r.substr(label.size() + 1));
    return out;
  }
  std::vector<Json> told(std::string_view label, std::string_view event) const {
    std::vector<Json> out;
    for (auto& e : headless->events_of(label))
      if (e.event == event) out.push_back(e.payload);
    return out;
  }

  std::shared_ptr<base::clock::VirtualClock> clock = std::make_shared<base::clock::VirtualClock>();
  base::Seam<base::clock::Clock>::Scoped scoped_clock = clock_seam().scoped(clock);
  std::shared_ptr<capture::permissions::platform::FakeGrants> grants =
      std::make_shared<capture::permissions::platform::FakeGrants>();
  base::Seam<capture::permissions::platform::Grants>::Scoped scoped_grants =
      capture::permissions::platform::grants_seam().scoped(grants);
  std::shared_ptr<ScriptedLocators> locator = std::make_shared<ScriptedLocators>();
  base::Seam<Locators>::Scoped scoped_locator = locators_seam().scoped(locator);
  std::shared_ptr<capture::displays::platform::FakeDisplayReport> report =
      std::make_shared<capture::displays::platform::FakeDisplayReport>();
  base::Seam<capture::displays::platform::DisplayReport>::Scoped scoped_report =
      capture::displays::platform::report_seam().scoped(report);
  std::shared_ptr<spotlight::platform::FakeSurface> surface = std::make_shared<spotlight::platform::FakeSurface>();
  base::Seam<spotlight::platform::Surface>::Scoped scoped_surface = spotlight::platform::surface_seam().scoped(surface);
  std::shared_ptr<shell::platform::HeadlessGlobalShortcut> keys =
      std::make_shared<shell::platform::HeadlessGlobalShortcut>();
  base::Seam<shell::global_shortcut::GlobalShortcut>::Scoped scoped_keys =
      shell::global_shortcut::global_shortcut_seam().scoped(keys);
  std::shared_ptr<Headless> headless;
  std::optional<shell::App> app;
};

TEST_F(PaneCard, RefusesWhereNoCardCanHelp) {
  struct Case {
    const char* meaning;
    std::function<void()> make;
    std::string origin;
  };
  for (const Case& c : std::vector<Case>{
           {"counting in", [] { rec::COUNTING_IN = true; }, "setup"},
           {"recording", [] { rec::PHASE = rec::Phase::recording; }, "settings"},
           {"a guided run", [] { journey::UNDER_WAY = true; }, "setup"},
           {"another window", [] {}, "main"},
           {"no card panel", [this] { (void)app->window(std::string(kLabel))->close(); }, "setup"},
       }) {
    c.make();
    const std::uint64_t watch = WATCH.load();
    EXPECT_EQ(over_system_settings(*app, c.origin, Watched::accessibility), (std::pair<bool, std::uint64_t>{false, 0}))
        << c.meaning;
    EXPECT_EQ(WATCH.load(), watch) << c.meaning;
    EXPECT_TRUE(told(kLabel, "panel://pane-card").empty()) << c.meaning;
    EXPECT_EQ(watchers_for_tests(), 0) << c.meaning;
    reset();
  }
}

TEST_F(PaneCard, ShowsItsStepOverTheSwitchAndASecondCardTakesOver) {
  system_settings::set_sight_for_tests(looking_at({kSettings}));
  locator->script(11, locate::Located{.rect = {700, 300, 40, 24}, .off = true, .changes = 1});
  const auto [started, generation] = start("settings", Watched::screenRecording);
  ASSERT_TRUE(started);
  EXPECT_EQ(generation, WATCH.load());
  EXPECT_EQ(told(kLabel, "panel://pane-card"),
            (std::vector<Json>{{{"name", "Travoline Orlumo"}, {"moment", "switch"}},
                               {{"name", "Travoline Orlumo"}, {"moment", "switch"}}}))
      << "told at the start, then with the first show";
  EXPECT_EQ(of(kLabel), (Asked{"position 916,268", "size 420x88", "show"})) << "16 points right of the window";
  // The switch's spot, bottom-left on the one display, and its halo 5.5 points out.
  using spotlight::geometry::Mask;
  using spotlight::geometry::Shape;
  EXPECT_EQ(surface->shown(), (std::vector<Mask>{{Shape{{694, 570, 52, 36}, 18}, Shape{{688.5, 564.5, 63, 47}, 23.5},
                                                  {0, 0, 1440, 900}}}));
  EXPECT_EQ(spotlight::holder(), 1) << "Escape is the card's while it spotlights";
  EXPECT_TRUE(keys->is_registered(spotlight::kEscapeKey));

  // A steady card costs no window traffic.
  headless->clear_requests();
  poll();
  EXPECT_TRUE(of(kLabel).empty());

  // A second card: the first one's watch ends and its posts do nothing.
  const auto [again, second] = start("setup", Watched::accessibility);
  ASSERT_TRUE(again);
  EXPECT_GT(second, generation);
  poll();
  EXPECT_TRUE(watchers_down_to(1));
  EXPECT_EQ(ORIGIN.origin, Origin::setup);
}

TEST_F(PaneCard, TheLandedGrantBringsTheOriginBack) {
  system_settings::set_sight_for_tests(looking_at({kSettings}));
  locator->script(11, locate::Located{.rect = {700, 300, 40, 24}, .off = true, .changes = 1});
  ASSERT_TRUE(start("setup", Watched::screenRecording).first);
  locator->script(11, locate::Located{.off = false, .changes = 1});
  poll();
  EXPECT_TRUE(app->state<session::readiness::ReadinessLatch>()->switch_on_seen.load())
      << "landed with the check saying no: a restart is pending";
  system_settings::set_sight_for_tests(looking_at({kQuitAlert, kSettings}));
  poll();
  EXPECT_EQ(told(kLabel, "panel://pane-card").back(), (Json{{"name", "Travoline Orlumo"}, {"moment", "quitAndReopen"}}));
  headless->clear_requests();
  // Setup has the keyboard once shown: keeping it in front asks nothing more of it.
  headless->set_active(true);
  headless->set_key_window(true);
  system_settings::set_sight_for_tests(looking_at({kSettings}));
  poll();
  EXPECT_TRUE(watchers_down_to(0)) << "done ends the watch";
  EXPECT_EQ(told("setup", "pane://landed").size(), 1u);
  EXPECT_EQ(of(kLabel), (Asked{"hide"}));
  EXPECT_EQ(of("setup"), (Asked{"unminimize", "show", "focus"}));
  EXPECT_EQ(spotlight::holder(), 0);
  EXPECT_FALSE(keys->is_registered(spotlight::kEscapeKey));
  EXPECT_TRUE(surface->shown().empty()) << "the dims ordered out";
}

TEST_F(PaneCard, LandingAndThenQuittingEndsWithoutBringingAnythingBack) {
  system_settings::set_sight_for_tests(looking_at({kSettings}));
  locator->script(11, locate::Located{.rect = {700, 300, 40, 24}, .off = true, .changes = 1});
  ASSERT_TRUE(start("settings", Watched::screenRecording).first);
  locator->script(11, locate::Located{.off = false, .changes = 1});
  poll();
  system_settings::set_sight_for_tests(looking_at({}, false));
  poll();
  EXPECT_TRUE(watchers_down_to(0));
  EXPECT_TRUE(told("settings", "pane://landed").empty());
  EXPECT_TRUE(of("settings").empty());
}

TEST_F(PaneCard, RefusalSignsReachSetup) {
  system_settings::set_sight_for_tests(looking_at({kSettings}));
  locator->script(11, locate::Located{.off = false, .changes = 1});
  ASSERT_TRUE(start("setup", Watched::screenRecording).first);
  for (int i = 0; i < 151; ++i) poll();
  EXPECT_EQ(told("setup", "pane://stuck"), (std::vector<Json>{{{"grant", "screenRecording"}, {"sign", "refused"}}}));
  EXPECT_EQ(told(kLabel, "panel://pane-card").back(), (Json{{"name", "Travoline Orlumo"}, {"moment", "stuck"}}));
}

TEST_F(PaneCard, TheOriginsCloseEndsTheCardAndItsFocusCountsAsComingBack) {
  system_settings::set_sight_for_tests(looking_at({kSettings}));
  ASSERT_TRUE(start("settings", Watched::accessibility).first);
  const std::uint64_t returned = RETURNED.load();
  headless->fire_window_event("setup", shell::WindowEvent{shell::WindowEvent::Kind::focused});
  headless->fire_window_event("settings", shell::WindowEvent{shell::WindowEvent::Kind::focused});
  EXPECT_EQ(RETURNED.load(), returned + 1) << "only the origin's focus counts";
  const std::uint64_t watch = WATCH.load();
  headless->fire_window_event("settings", shell::WindowEvent{shell::WindowEvent::Kind::close_requested});
  EXPECT_EQ(WATCH.load(), watch + 1);
  poll();
  EXPECT_TRUE(watchers_down_to(0));
  EXPECT_TRUE(told("settings", "pane://landed").empty());
}

TEST_F(PaneCard, BackEndsTheCardAndTheTripAndShowsTheOrigin) {
  system_settings::set_sight_for_tests(looking_at({kSettings}));
  ASSERT_TRUE(start("setup", Watched::accessibility).first);
  headless->clear_requests();
  const std::uint64_t trip = grant_trip::TRIP.load();
  auto call = headless->invoke_text(kLabel, "return_from_pane", "{}");
  headless->pump();
  EXPECT_EQ(std::get<Json>(*call->answer()), Json(nullptr));
  EXPECT_EQ(grant_trip::TRIP.load(), trip + 1);
  EXPECT_EQ(of("setup"), (Asked{"unminimize", "show", "focus"}));
  EXPECT_EQ(of(kLabel), (Asked{"hide"}));
  EXPECT_TRUE(told("setup", "pane://landed").empty());
}

TEST_F(PaneCard, EscapeWhileHeldEndsTheCard) {
  system_settings::set_sight_for_tests(looking_at({kSettings}));
  ASSERT_TRUE(start("settings", Watched::accessibility).first);
  ASSERT_EQ(spotlight::holder(), 1);
  ASSERT_FALSE(surface->shown().empty());
  const std::uint64_t watch = WATCH.load();
  ASSERT_TRUE(keys->press(spotlight::kEscapeKey));
  headless->pump();
  EXPECT_EQ(WATCH.load(), watch + 1);
  headless->pump();
  EXPECT_TRUE(surface->shown().empty()) << "the dims ordered out";
  ASSERT_TRUE(holds_made());
  EXPECT_EQ(spotlight::holder(), 0);
  EXPECT_FALSE(keys->is_registered(spotlight::kEscapeKey));
}

TEST_F(PaneCard, BringingBackWaitsForNoRecording) {
  {
    std::lock_guard lock(ORIGIN.mutex);
    ORIGIN.origin = Origin::settings;
  }
  rec::PHASE = rec::Phase::recording;
  bring_back(*app);
  EXPECT_TRUE(of("settings").empty());
  EXPECT_TRUE(told("settings", "pane://landed").empty());
  rec::PHASE = rec::Phase::idle;
  bring_back(*app);
  EXPECT_EQ(told("settings", "pane://landed").size(), 1u);
}

TEST_F(PaneCard, ListsTheDisplaysPrimaryFirstInPoints) {
  headless->set_displays({{"R", {2880, 0}, {3840, 2160}, {2880, 0}, {3840, 2100}, 2},
                          {"P", {0, 0}, {2880, 1800}, {0, 50}, {2880, 1750}, 2}});
  // The headless shell's primary is its first display: here "R".
  auto listed = displays(*app);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_TRUE(listed[0].first);
  EXPECT_EQ(listed[0].second, (spotlight::geometry::Display{{1440, 0, 1920, 1080}, {1440, 0, 1920, 1050}}));
  EXPECT_EQ(listed[1].second.visible, (spotlight::geometry::Rect{0, 25, 1440, 875}));
}

}  // namespace
}  // namespace recorder_core::pane_card
