#include "recorder_core/grant_trip.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "recorder_core/pane_card.hpp"
#include "recorder_core/session/recording.hpp"
#include "recorder_core/system_settings/platform/fake.hpp"
#include "shell/platform/headless.hpp"

namespace recorder_core::grant_trip {
namespace {

using namespace std::chrono_literals;
using base::clock::Duration;
using session::readiness::Grant;
using shell::Json;
using system_settings::Flags;
using system_settings::SeenWindow;
using system_settings::Sight;
using system_settings::WindowKind;
using K = Stage::Kind;

Stage gone(std::optional<Duration> active_since, Duration gone_at) { return {K::promptGone, active_since, gone_at}; }

TEST(TripStep, TheStateMachine) {
  const Flags nothing{}, prompt{true, false, false}, active{false, true, false}, in_front{false, false, true};
  struct Case {
    const char* meaning;
    Stage stage;
    Duration t;
    Flags flags;
    bool reset;
    Next next;
  };
  for (const Case& c : std::vector<Case>{
           {"waiting at 1.49 s", {K::waitingForPrompt}, 1490ms, nothing, false, Stage{K::waitingForPrompt}},
           {"waiting at 1.49 s after a reset", {K::waitingForPrompt}, 1490ms, nothing, true, Stage{K::waitingForPrompt}},
           {"no prompt by 1.5 s: ready to open", {K::waitingForPrompt}, 1500ms, nothing, false, Stage{K::readyToOpen}},
           {"no prompt by 1.5 s after a reset: unlisted", {K::waitingForPrompt}, 1500ms, nothing, true, Action::unlisted},
           {"the prompt while waiting", {K::waitingForPrompt}, 200ms, prompt, true, Action::sawPrompt},
           {"the prompt stays", {K::prompting}, 3s, prompt, false, Stage{K::prompting}},
           {"the prompt goes", {K::prompting}, 3s, nothing, false, gone(std::nullopt, 3s)},
           {"gone, System Settings comes to the front", gone(std::nullopt, 3s), 3200ms, active, false, gone(3200ms, 3s)},
           {"active since: not yet 0.6 s", gone(3200ms, 3s), 3799ms, active, false, gone(3200ms, 3s)},
           {"active since + 0.6 s: ready", gone(3200ms, 3s), 3800ms, nothing, false, Stage{K::readyToOpen}},
           {"the first time active counts", gone(3200ms, 3s), 3500ms, active, false, gone(3200ms, 3s)},
           {"never active: not yet 1 s after it went", gone(std::nullopt, 3s), 3999ms, nothing, false, gone(std::nullopt, 3s)},
           {"never active: 1 s after it went", gone(std::nullopt, 3s), 4s, nothing, false, Stage{K::readyToOpen}},
           {"ready, nothing in front: open", {K::readyToOpen}, 5s, nothing, false, Action::openPane},
           {"ready, something in front: held", {K::readyToOpen}, 5s, in_front, false, Stage{K::readyToOpen}},
           {"ready, the prompt comes back", {K::readyToOpen}, 5s, Flags{true, false, true}, false, Action::sawPrompt},
           {"600 s comes first", {K::readyToOpen}, 600s, nothing, false, Action::giveUp},
           {"600 s while the prompt shows", {K::prompting}, 601s, prompt, false, Action::giveUp},
           {"600 s while waiting after a reset", {K::waitingForPrompt}, 600s, nothing, true, Action::giveUp},
       })
    EXPECT_EQ(next(c.stage, c.t, c.flags, c.reset), c.next) << c.meaning;
}

TEST(TripStep, ThePromptRememberedIsTheFirstOnScreen) {
  reset_for_tests();
  const SeenWindow settings{0, {0, 0, 700, 500}, 2, WindowKind::systemSettings};
  remember_prompt(Grant::accessibility, {settings});
  EXPECT_EQ(PROMPT.prompt, Prompt{}) << "no prompt, nothing kept";
  remember_prompt(Grant::screenRecording, {settings, {0, {0, 0, 260, 200}, 7, WindowKind::accessPrompt},
                                           {0, {0, 0, 260, 200}, 8, WindowKind::accessPrompt}});
  EXPECT_EQ(PROMPT.prompt, (Prompt{Grant::screenRecording, 7}));
  reset_for_tests();
}

const SeenWindow kMain{0, {100, 100, 780, 560}, 2, WindowKind::systemSettings};
const SeenWindow kPromptWindow{0, {400, 300, 260, 200}, 7, WindowKind::accessPrompt};
const Sight kBehind{{kMain}, 100, true, false};
const Sight kInFront{{kMain}, 100, true, true};
const Sight kPrompt{{kPromptWindow, kMain}, 100, true, false};
const Sight kSheet{{{0, {120, 120, 400, 300}, 3, WindowKind::systemSettings}, kMain}, 100, true, false};
constexpr std::string_view kPane =
    "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy_Accessibility";

class Trips : public ::testing::Test {
 public:
  Trips() {
    reset_for_tests();
    pane_card::reset_for_tests();
    shell::Context context;
    for (std::string label : {"setup", "pane-card"}) {
      shell::WindowConfig w;
      w.label = label;
      context.windows.push_back(w);
    }
    app = *shell::Builder().build(std::move(context), headless);
    shell::run(*app, [](shell::App&, const shell::RunEvent&) {});
  }
  ~Trips() override {
    TRIP.fetch_add(1);
    until([] { return trips_for_tests() == 0; }, true);
    session::recording::COUNTING_IN = false;
    session::recording::PHASE = session::recording::Phase::idle;
    pane_card::reset_for_tests();
    reset_for_tests();
  }

  shell::Channel channel(std::uint64_t id) const { return {headless->weak_from_this(), "setup", id}; }
  std::vector<Json> heard(std::uint64_t id = 9) const { return headless->channel_messages("setup", id); }
  void start_trip(bool prompted, bool reset, std::optional<std::uint64_t> card, std::uint64_t id = 9) {
    const int looks = system->looks();
    start(*app, Grant::accessibility, kPane, prompted, reset, channel(id), card);
    settled(looks);
  }
  // The trip's next look, 100 ms on; then it sleeps again or has ended.
  void tick() {
    const int looks = system->looks();
    clock->advance(100ms);
    settled(looks);
  }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) tick();
  }
  void settled(int looks_before) {
    until([&] {
      const int running = trips_for_tests();
      return running == 0 || (system->looks() > looks_before && clock->sleepers() >= static_cast<std::size_t>(running));
    });
  }
  // Waits for the trip's threads to get there (moving the clock on when asked).
  void until(const std::function<bool()>& done, bool moving = false) const {
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (!done() && std::chrono::steady_clock::now() < give_up) {
      if (moving) clock->advance(100ms);
      std::this_thread::yield();
    }
    EXPECT_TRUE(done()) << "the trip never got there";
  }

  std::shared_ptr<base::clock::VirtualClock> clock = std::make_shared<base::clock::VirtualClock>();
  base::Seam<base::clock::Clock>::Scoped scoped_clock = clock_seam().scoped(clock);
  std::shared_ptr<system_settings::platform::FakeSystem> system =
      std::make_shared<system_settings::platform::FakeSystem>();
  base::Seam<system_settings::platform::System>::Scoped scoped_system =
      system_settings::platform::system_seam().scoped(system);
  std::shared_ptr<shell::platform::Headless> headless = shell::platform::Headless::make({});
  std::optional<shell::App> app;
};

TEST_F(Trips, APromptedTripAsksThenOpensOnceSystemSettingsSettledInFront) {
  system->play(clock, {{0ms, kBehind}, {100ms, kPrompt}, {300ms, kBehind}, {500ms, kInFront}});
  RESET_HERE[1] = true;
  start_trip(true, true, 5);
  EXPECT_EQ(pane_card::ASKING.load(), 0u) << "waiting for the prompt";
  tick();  // 0.1 s: the prompt
  EXPECT_EQ(heard(), std::vector<Json>{"asking"});
  EXPECT_EQ(pane_card::ASKING.load(), 5u);
  EXPECT_FALSE(RESET_HERE[1]) << "the reset grant was asked for";
  EXPECT_EQ(PROMPT.prompt, (Prompt{Grant::accessibility, 7}));
  tick();  // 0.2 s: still up
  EXPECT_EQ(pane_card::ASKING.load(), 5u);
  tick();  // 0.3 s: gone
  EXPECT_EQ(pane_card::ASKING.load(), 0u);
  ticks(2);  // 0.5 s: System Settings in front
  ticks(5);  // 1.0 s: not yet 0.6 s
  EXPECT_EQ(heard(), std::vector<Json>{"asking"});
  EXPECT_EQ(trips_for_tests(), 1);
  ticks(2);  // 1.1 s ready, 1.2 s open
  until([] { return trips_for_tests() == 0; });
  EXPECT_TRUE(system->opened().empty()) << "the main thread opens it";
  headless->pump();
  EXPECT_EQ(system->opened(), std::vector<std::string>{std::string(kPane)});
  EXPECT_EQ(pane_card::OPENED.load(), 5u);
  EXPECT_EQ(heard(), (std::vector<Json>{"asking", "opened"})) << "one end, after the asking";
}

TEST_F(Trips, ThePaneWaitsForWhatIsInFrontAndOpensASecondAfterAPromptDeniedElsewhere) {
  // Denied: System Settings never comes forward; a sheet then covers it for a while.
  system->play(clock, {{0ms, kPrompt}, {200ms, kBehind}, {1200ms, kSheet}, {1500ms, kBehind}});
  start_trip(true, false, std::nullopt);
  EXPECT_EQ(heard(), std::vector<Json>{"asking"});
  ticks(12);  // 1.2 s: 1 s after the prompt went, but a sheet is in front
  ticks(2);
  EXPECT_EQ(trips_for_tests(), 1) << "held while the sheet shows";
  ticks(1);  // 1.5 s
  until([] { return trips_for_tests() == 0; });
  headless->pump();
  EXPECT_EQ(heard(), (std::vector<Json>{"asking", "opened"}));
  EXPECT_EQ(pane_card::OPENED.load(), 0u) << "no card, no mark";
}

TEST_F(Trips, TheAskingMarkIsClearedOnlyWhileItNamesThisCard) {
  system->play(clock, {{0ms, kPrompt}, {200ms, kBehind}});
  start_trip(true, false, 5);
  EXPECT_EQ(pane_card::ASKING.load(), 5u);
  tick();  // 0.1 s: still prompting
  EXPECT_EQ(pane_card::ASKING.load(), 5u);
  pane_card::ASKING = 8;  // a newer card's
  tick();  // 0.2 s: the prompt went
  EXPECT_EQ(pane_card::ASKING.load(), 8u);

  // An unprompted trip never sets it.
  pane_card::ASKING = 0;
  system->play(clock, {{0ms, kPrompt}});
  start_trip(false, false, 6, 10);
  EXPECT_EQ(heard(10), std::vector<Json>{"asking"});
  EXPECT_EQ(pane_card::ASKING.load(), 0u);
}

TEST_F(Trips, ANewerTripACountInOrARecordingEndsATrip) {
  struct Case {
    const char* meaning;
    std::function<void(Trips&)> ending;
  };
  std::uint64_t id = 20;
  for (const Case& c : std::vector<Case>{
           {"a newer trip", [](Trips& t) { t.start_trip(false, false, std::nullopt, 99); }},
           {"a count-in", [](Trips&) { session::recording::COUNTING_IN = true; }},
           {"a recording", [](Trips&) { session::recording::PHASE = session::recording::Phase::recording; }},
       }) {
    system->show(kSheet);  // held: something is in front
    start_trip(false, false, 4, ++id);
    c.ending(*this);
    tick();
    until([&] { return !heard(id).empty(); }, true);
    EXPECT_EQ(heard(id), std::vector<Json>{"ended"}) << c.meaning;
    session::recording::COUNTING_IN = false;
    session::recording::PHASE = session::recording::Phase::idle;
    TRIP.fetch_add(1);
    until([] { return trips_for_tests() == 0; }, true);
  }
  EXPECT_EQ(heard(99), std::vector<Json>{"ended"}) << "the newer trip, ended by the test";
  EXPECT_EQ(pane_card::OPENED.load(), 0u);
}

TEST_F(Trips, AResetTripWithNoPromptIsUnlistedAndHidesTheCard) {
  system->show(kBehind);
  const std::uint64_t watch = pane_card::WATCH.load();
  start_trip(true, true, 5);
  ticks(14);  // 1.4 s
  EXPECT_TRUE(heard().empty());
  tick();  // 1.5 s
  until([] { return trips_for_tests() == 0; });
  EXPECT_EQ(heard(), std::vector<Json>{"unlisted"});
  EXPECT_GT(pane_card::WATCH.load(), watch) << "the card was hidden";
  EXPECT_TRUE(RESET_HERE[1] == false && system->opened().empty());
}

TEST_F(Trips, OpeningOnTheMainThreadEndsASupersededTrip) {
  struct Case {
    const char* meaning;
    bool superseded;
    bool recording;
    bool opens;
    Json phase;
    std::vector<std::string> opened;
    std::uint64_t mark;
  };
  std::uint64_t id = 30;
  for (const Case& c : std::vector<Case>{
           {"opened", false, false, true, "opened", {std::string(kPane)}, 3},
           {"a failed open still ends it opened", false, false, false, "opened", {std::string(kPane)}, 3},
           {"superseded", true, false, true, "ended", {}, 0},
           {"a recording under way", false, true, true, "ended", {}, 0},
       }) {
    auto fresh = std::make_shared<system_settings::platform::FakeSystem>();
    auto scoped = system_settings::platform::system_seam().scoped(fresh);
    fresh->set_opens(c.opens);
    pane_card::OPENED = 0;
    session::recording::PHASE = c.recording ? session::recording::Phase::recording : session::recording::Phase::idle;
    const std::uint64_t trip = TRIP.load() + (c.superseded ? 1 : 0);
    open_on_main(*app, 3, kPane, trip, channel(++id));
    EXPECT_EQ(heard(id), std::vector<Json>{c.phase}) << c.meaning;
    EXPECT_EQ(fresh->opened(), c.opened) << c.meaning;
    EXPECT_EQ(pane_card::OPENED.load(), c.mark) << c.meaning;
  }
}

}  // namespace
}  // namespace recorder_core::grant_trip
