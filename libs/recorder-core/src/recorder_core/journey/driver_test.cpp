// The run driver's turns, one at a time on virtual time over a headless shell: what the user's
// clicks, typing, chords and the card's presses do to a run, what the card is shown, and the
// fixes it hands back.
#include "recorder_core/journey/driver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/testing/clock.hpp"
#include "recorder_core/capture/typing/platform.hpp"
#include "recorder_core/journey.hpp"
#include "shell/platform/headless.hpp"

namespace recorder_core::journey {
namespace {

using namespace std::chrono_literals;
using base::clock::Duration;
using capture::element::Found;
using capture::element::Read;
using find::Look;
using shell::platform::Headless;
using K = state::Stage::Kind;

Ax element() { return capture::typing::platform::lone_element(); }

capture::frame::DisplayBounds bounds(double x, double y, double w, double h) { return {x, y, w, h}; }

Look found_at(double x, double y, double w, double h, std::int32_t pid = 7, std::optional<std::size_t> reveal = {}) {
  return Look{reveal, Look::Found{bounds(0, 0, 1920, 1080), bounds(x, y, w, h), pid, element()}};
}
Look not_found(std::int32_t pid = 7) { return Look{{}, Look::NotFound{pid}}; }

Found control(std::string role, std::optional<std::string> subrole = {}, std::string name = "Control") {
  Found f;
  f.info.role = std::move(role);
  f.info.name = std::move(name);
  f.subrole = std::move(subrole);
  return f;
}

class ScriptedOpening final : public Opening {
 public:
  explicit ScriptedOpening(const std::optional<Outcome>* opened) : opened_(opened) {}
  std::optional<Outcome> what_opened() override { return *opened_; }
  bool opened(Outcome wanted) override { return *opened_ == wanted; }

 private:
  const std::optional<Outcome>* opened_;
};

// The world as a run sees it, set by the test as it goes.
class Scripted final : public Senses {
 public:
  // The answer for each step, by its id; a step without one is not found.
  std::map<std::string, Look> looks;
  std::function<void()> during_look;
  std::optional<capture::element::Rect> place;
  std::optional<std::int32_t> front = 7;
  std::optional<bool> switched;
  std::function<Read(double, double)> at = [](double, double) { return Read{}; };
  std::optional<Outcome> opened;
  keys::Held held_now;
  std::vector<std::string> looked;  // step ids, in order
  int front_checks = 0;
  std::vector<std::string> opened_apps;

  Look look(const payload::Step& step, const find::Stop&) override {
    looked.push_back(step.id);
    if (during_look) during_look();
    auto it = looks.find(step.id);
    return it != looks.end() ? it->second : not_found();
  }
  std::optional<capture::element::Rect> place_of(const Ax&) override { return place; }
  std::optional<std::int32_t> frontmost() override {
    ++front_checks;
    return front;
  }
  std::optional<bool> switch_state(const Ax&) override { return switched; }
  Read element_at(double x, double y) override { return at(x, y); }
  std::unique_ptr<Opening> since(std::int32_t) override { return std::make_unique<ScriptedOpening>(&opened); }
  keys::Held held(const keys::Wanted&) override { return held_now; }
  void bring_forward(std::string_view key) override { opened_apps.push_back("bring " + std::string(key)); }
  void open(std::string_view key) override { opened_apps.push_back("open " + std::string(key)); }
};

struct Fixed {
  std::string guide;
  payload::Step step;
  capture::element::ElementInfo control;
  std::vector<std::pair<capture::element::ElementInfo, std::string>> way;
  std::string control_id;
};

class ScriptedGuide final : public host::RunGuide {
 public:
  mutable std::vector<std::string> asked;
  mutable std::vector<Fixed> fixed;
  // The picture of a name is its name's bytes.
  std::optional<payload::Shot> screenshot(std::string_view name) const override {
    asked.emplace_back(name);
    return payload::Shot{std::string(name), "image/webp"};
  }
  void repair(std::string_view guide_id, const payload::Step& step, const capture::element::ElementInfo& control,
              const std::vector<std::pair<capture::element::ElementInfo, std::string>>& way,
              std::string_view control_id) const override {
    fixed.push_back({std::string(guide_id), step, control, way, std::string(control_id)});
  }
};

// Runs a run's short threads (screenshots, fixes) at once on the calling thread, or, deferred,
// when the test says.
class InlineThreads final : public Threads {
 public:
  std::optional<std::jthread> spawn(std::string name, std::function<void(std::stop_token)> body) override {
    names.push_back(name);
    if (defer)
      later.push_back(std::move(body));
    else
      body(std::stop_token{});
    return std::jthread{};
  }
  void run(std::size_t i) { later.at(i)(std::stop_token{}); }
  std::vector<std::string> names;
  bool defer = false;
  std::vector<std::function<void(std::stop_token)>> later;
};

payload::Step click_step(std::string id, std::string title = "Click Save") {
  payload::Step s;
  s.kind = payload::StepKind::click;
  s.id = std::move(id);
  s.title = std::move(title);
  s.app_key = "org.example.Orders";
  s.app_name = "Orders";
  s.screenshot = s.id + ".webp";
  return s;
}
payload::Step typing_step(std::string id) {
  auto s = click_step(std::move(id), "Type the name");
  s.kind = payload::StepKind::typing;
  return s;
}
payload::Step told_step(std::string id, keys::Wanted wanted) {
  auto s = click_step(std::move(id), "Press Ctrl S");
  s.kind = payload::StepKind::told;
  s.wanted = wanted;
  return s;
}

class Turns : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_for_tests();
    headless = Headless::make({});
    shell::Builder b;
    app = *b.build(shell::Context{}, headless);
    shell::run(*app, [](shell::App&, const shell::RunEvent&) {});
    headless->set_displays({{"P", {0, 0}, {1920, 1080}, {0, 25}, {1920, 1000}, 1},
                            {"S", {1920, 0}, {1280, 800}, {1920, 0}, {1280, 800}, 1}});
    ASSERT_TRUE(prepare(*app, {0, 0, 1920, 1080}).has_value());
  }
  void TearDown() override { reset_for_tests(); }

  void start(std::vector<payload::Step> steps) {
    auto g = std::make_shared<payload::Guide>();
    g->id = "0123456789abcdef0123456789abcdef";
    g->title = "Ship an order";
    g->steps = std::move(steps);
    guide = g;
    generation = GENERATION.fetch_add(1) + 1;
    t0 = clock.now();
    Driver::Start s{.app = *app,
                    .generation = generation,
                    .guide = guide,
                    .run_guide = run_guide,
                    .senses = senses,
                    .clock = &clock,
                    .taps = taps,
                    .notices = notices,
                    .ahead_requests = ahead ? requests : nullptr,
                    .ahead_answers = ahead ? answers : nullptr,
                    .observe = [this](std::int32_t pid) { observed.push_back(pid); }};
    driver.emplace(std::move(s));
    driver->begin();
  }
  // One turn at `t` after the start, then what it posted to the main thread.
  void turn_at(Duration t) {
    if (clock.now() - t0 < t) clock.advance(t - (clock.now() - t0));
    const auto before = headless->events_of(std::string(kCardLabel)).size();
    driver->turn();
    headless->pump();
    if (headless->events_of(std::string(kCardLabel)).size() > before) sent.push_back(*run_card());
  }
  // Turns every 33 ms from `from`, the last one at `to`.
  void turns(Duration from, Duration to) {
    Duration t = from;
    for (; t < to; t += 33ms) turn_at(t);
    turn_at(to);
  }
  void click(double x, double y) { ASSERT_TRUE(taps->try_send({x, y})); }
  K stage() const { return driver->run().stage.kind(); }
  std::vector<Phase> phases() const {
    std::vector<Phase> out;
    for (const auto& v : sent) out.push_back(v.phase);
    return out;
  }

  std::shared_ptr<Headless> headless;
  std::optional<shell::App> app;
  base::clock::SleepThroughClock clock;
  base::clock::Instant t0 = clock.now();
  std::shared_ptr<Scripted> senses = std::make_shared<Scripted>();
  std::shared_ptr<ScriptedGuide> run_guide = std::make_shared<ScriptedGuide>();
  std::shared_ptr<InlineThreads> threads = std::make_shared<InlineThreads>();
  base::Seam<Threads>::Scoped scoped_threads = threads_seam().scoped(threads);
  Taps taps = std::make_shared<base::threads::Channel<capture::tap::Press>>(32);
  typing::Notices notices = std::make_shared<base::threads::Channel<typing::Noticed>>(64);
  bool ahead = false;
  std::shared_ptr<base::threads::Channel<AheadRequest>> requests =
      std::make_shared<base::threads::Channel<AheadRequest>>(1);
  std::shared_ptr<base::threads::Channel<AheadAnswer>> answers = std::make_shared<base::threads::Channel<AheadAnswer>>(4);
  std::shared_ptr<const payload::Guide> guide;
  std::uint64_t generation = 0;
  std::optional<Driver> driver;
  std::vector<RunCardView> sent;
  std::vector<std::int32_t> observed;
};

TEST_F(Turns, AClickOnTheShownControlMovesOnAndTheLastStepEndsTheRun) {
  senses->looks.insert_or_assign("a", found_at(100, 100, 50, 20));
  senses->looks.insert_or_assign("b", found_at(300, 200, 80, 24));
  senses->place = capture::element::Rect{100, 100, 50, 20};
  start({click_step("a"), click_step("b", "Click Send")});
  turn_at(0ms);
  ASSERT_EQ(stage(), K::Showing);
  ASSERT_EQ(sent.size(), 1u);
  const auto& first = sent[0];
  EXPECT_EQ(first.step, 1u);
  EXPECT_EQ(first.steps, 2u);
  EXPECT_EQ(first.title, "Click Save");
  EXPECT_EQ(first.description, std::nullopt) << "an empty description is null";
  EXPECT_EQ(first.target, (Rect{100, 100, 50, 20}));
  EXPECT_EQ(first.area, (Area{1920, 1080, 25, 55, 0, 0}));
  EXPECT_FALSE(first.back);

  turn_at(33ms);
  EXPECT_EQ(sent.size(), 1u) << "an unchanged view is not sent again";
  click(160, 100);  // beyond the tolerance: nothing
  turn_at(66ms);
  EXPECT_EQ(stage(), K::Showing);
  click(156, 126);
  turn_at(99ms);
  EXPECT_EQ(stage(), K::Waiting);
  EXPECT_EQ(sent.back().phase, Phase::waiting);
  EXPECT_EQ(sent.back().target, (Rect{100, 100, 50, 20})) << "waiting keeps the control found last";
  EXPECT_EQ(observed.back(), 0) << "no typing is watched while the run waits";
  turns(132ms, 495ms);
  EXPECT_EQ(stage(), K::Waiting) << "a click that opens nothing waits 0.4 s";
  senses->place = capture::element::Rect{300, 200, 80, 24};
  turns(528ms, 561ms);
  EXPECT_EQ(stage(), K::Showing);
  EXPECT_EQ(sent.back().step, 2u);
  EXPECT_TRUE(sent.back().back);
  click(310, 210);
  turn_at(594ms);
  turns(627ms, 1100ms);
  EXPECT_EQ(stage(), K::Done);
  EXPECT_TRUE(driver->ended());
  EXPECT_EQ(phases(), (std::vector<Phase>{Phase::showing, Phase::waiting, Phase::looking, Phase::showing,
                                          Phase::waiting}))
      << "a new step shows looking for the one turn before its first look";
}

TEST_F(Turns, EachNewViewPutsTheCardBackAboveTheMenus) {
  senses->looks.insert_or_assign("a", found_at(100, 100, 50, 20));
  senses->place = capture::element::Rect{100, 100, 50, 20};
  start({click_step("a"), click_step("b")});
  turn_at(0ms);
  ASSERT_TRUE(app->window(std::string(kCardLabel))->is_visible());
  EXPECT_TRUE(app->window(std::string(kCardLabel))->config()->above_menus);
  headless->clear_requests();
  turn_at(33ms);
  EXPECT_TRUE(headless->requests().empty()) << "no new view, nothing raised";
  click(120, 110);
  turn_at(66ms);
  ASSERT_EQ(sent.back().phase, Phase::waiting);
  const auto requests = headless->requests();
  EXPECT_NE(std::ranges::find(requests, "run-card raise"), requests.end());
}

TEST_F(Turns, AControlNotFoundForThreeSecondsShowsItsScreenshotOnceLoaded) {
  start({click_step("a")});
  turns(0ms, 2970ms);
  EXPECT_EQ(stage(), K::Looking);
  EXPECT_TRUE(run_guide->asked.empty()) << "no screenshot is asked for while looking";
  turn_at(3000ms);
  ASSERT_EQ(stage(), K::NotFound);
  EXPECT_EQ(run_guide->asked, (std::vector<std::string>{"a.webp"}));
  // Loaded on its own thread (at once here), the picture shows.
  ASSERT_TRUE(sent.back().shot.has_value());
  const std::string url = *sent.back().shot;
  EXPECT_TRUE(url.starts_with("qxrun://localhost/")) << url;
  EXPECT_EQ(url.size(), std::string("qxrun://localhost/").size() + 32);
  // Found again, the shot goes from the view; lost again, it comes back without a reload.
  senses->looks.insert_or_assign("a", found_at(100, 100, 50, 20));
  senses->place = capture::element::Rect{100, 100, 50, 20};
  turns(3033ms, 3333ms);
  EXPECT_EQ(sent.back().phase, Phase::showing);
  EXPECT_EQ(sent.back().shot, std::nullopt);
  senses->place.reset();
  senses->looks.erase("a");
  turns(3366ms, 6500ms);
  EXPECT_EQ(sent.back().phase, Phase::notFound);
  EXPECT_EQ(sent.back().shot, url);
  EXPECT_EQ(run_guide->asked.size(), 1u);
}

TEST_F(Turns, AScreenshotThatArrivesAfterTheRunMovedOnIsDropped) {
  threads->defer = true;
  start({click_step("a"), click_step("b")});
  turns(0ms, 3000ms);
  ASSERT_EQ(threads->later.size(), 1u) << "step a's picture is on its way";
  driver->press(CardPress::next);
  turns(3033ms, 6100ms);
  ASSERT_EQ(threads->later.size(), 2u) << "step b's picture is on its way";
  threads->run(0);
  {
    auto live = LIVE.lock();
    ASSERT_TRUE(live->shot.has_value());
    EXPECT_TRUE(live->shot->id.empty()) << "step a's picture came too late";
  }
  threads->run(1);
  turn_at(6133ms);
  ASSERT_TRUE(sent.back().shot.has_value());
  auto live = LIVE.lock();
  EXPECT_EQ(live->shot->bytes, "b.webp");
}

TEST_F(Turns, LooksAreAFifthOfASecondApartAndTheFrontAppIsCheckedEveryHalfSecond) {
  senses->looks.insert_or_assign("a", found_at(100, 100, 50, 20));
  senses->place = capture::element::Rect{100, 100, 50, 20};
  start({click_step("a")});
  turns(0ms, 990ms);
  EXPECT_EQ(senses->looked.size(), 1u) << "a found control's place is read, not looked for again";
  EXPECT_EQ(senses->front_checks, 2) << "at its first place check and half a second later";
  // The control moves: its new place shows.
  senses->place = capture::element::Rect{120, 110, 50, 20};
  turn_at(1023ms);
  EXPECT_EQ(sent.back().target, (Rect{120, 110, 50, 20}));
  // Its app goes behind another: looked for again at once.
  senses->front = 9;
  turns(1056ms, 1500ms);
  EXPECT_EQ(senses->looked.size(), 2u) << "at the first front check after the switch, and not before the next";

  // Without a found control, looks come every 0.3 s.
  senses->looks.erase("a");
  senses->looked.clear();
  start({click_step("a")});
  turns(0ms, 990ms);
  EXPECT_EQ(senses->looked.size(), 4u) << "at the first turns 0.3 s apart: 0, 0.33, 0.66 and 0.99 s";
}

TEST_F(Turns, ASwitchAlreadyInTheWantedStateSaysSoAfterASecond) {
  auto s = click_step("a");
  s.target_state = payload::TargetState::on;
  senses->looks.insert_or_assign("a", found_at(100, 100, 50, 20));
  senses->place = capture::element::Rect{100, 100, 50, 20};
  senses->switched = true;
  start({s});
  turns(0ms, 990ms);
  EXPECT_FALSE(sent.back().already);
  turns(1023ms, 1600ms);
  EXPECT_TRUE(sent.back().already);
  senses->switched = false;
  turns(1633ms, 2200ms);
  EXPECT_FALSE(sent.back().already);
}

TEST_F(Turns, TypingIsWatchedInTheFoundAppAndAQuietSpellEndsTheStep) {
  senses->looks.insert_or_assign("a", found_at(100, 100, 50, 20, 42));
  senses->place = capture::element::Rect{100, 100, 50, 20};
  senses->front = 42;
  start({typing_step("a"), click_step("b")});
  turn_at(0ms);
  EXPECT_EQ(observed.back(), 42);
  EXPECT_TRUE(sent.back().typing);
  click(120, 110);
  turn_at(33ms);
  EXPECT_EQ(stage(), K::Showing) << "a click on a typing step's field is no confirmation";
  ASSERT_TRUE(notices->try_send(typing::Noticed::Typed).has_value());
  turn_at(66ms);
  turns(99ms, 1540ms);
  EXPECT_EQ(stage(), K::Showing);
  turn_at(1566ms);
  EXPECT_EQ(stage(), K::Waiting);
  EXPECT_EQ(observed.back(), 0);
}

TEST_F(Turns, AToldChordIsHeldThenTheRunMovesOn) {
  keys::Wanted wanted{.key = "S", .control = true, .key_code = 1};
  start({told_step("a", wanted), click_step("b")});
  turn_at(0ms);
  ASSERT_EQ(stage(), K::Told);
  EXPECT_EQ(sent.back().phase, Phase::told);
  EXPECT_EQ(sent.back().keys, wanted.caps());
  // Held before the step began it counts only once let go and pressed again.
  senses->held_now = {{"Control"}, false};
  turn_at(33ms);
  EXPECT_EQ(sent.back().keys_held, (std::vector<std::string>{"Control"}));
  senses->held_now = {{"Control", "S"}, true};
  turn_at(66ms);
  EXPECT_EQ(stage(), K::Held);
  EXPECT_TRUE(sent.back().keys_done);
  turns(99ms, 330ms);
  EXPECT_EQ(stage(), K::Held);
  turn_at(366ms);
  EXPECT_EQ(driver->run().index, 1u);
}

TEST_F(Turns, PressesOfTheCard) {
  senses->looks.insert_or_assign("a", Look{{}, Look::Away{}});
  start({click_step("a"), click_step("b")});
  turns(0ms, 3000ms);
  ASSERT_EQ(stage(), K::Away);
  driver->press(CardPress::open);
  headless->pump();
  senses->looks.insert_or_assign("a", Look{{}, Look::Closed{}});
  turn_at(3300ms);
  ASSERT_EQ(stage(), K::Closed);
  driver->press(CardPress::open);
  headless->pump();
  EXPECT_EQ(senses->opened_apps, (std::vector<std::string>{"bring org.example.Orders", "open org.example.Orders"}));
  driver->press(CardPress::escape);
  EXPECT_TRUE(driver->run().paused);
  driver->press(CardPress::escape);
  EXPECT_FALSE(driver->run().paused);
  driver->press(CardPress::next);
  EXPECT_EQ(driver->run().index, 1u);
  driver->press(CardPress::back);
  EXPECT_EQ(driver->run().index, 0u);
  driver->press(CardPress::close);
  EXPECT_EQ(stage(), K::Stopped);
}

// Pointing the control out by hand, after the run could not find it.
class Picking : public Turns {
 protected:
  void to_not_found() {
    start({click_step("a"), click_step("b")});
    turns(0ms, 3000ms);
    ASSERT_EQ(stage(), K::NotFound);
    driver->press(CardPress::pick);
    turn_at(3033ms);
    ASSERT_TRUE(sent.back().picking);
  }
  void click_on(Found f, Duration at) {
    senses->at = [f](double, double) { return Read{f, "Orders", 7}; };
    click(500, 500);
    turn_at(at);
  }
};

TEST_F(Picking, OnlyAfterALookThatFoundNothingAndASecondPickCancels) {
  senses->looks.insert_or_assign("a", found_at(100, 100, 50, 20));
  senses->place = capture::element::Rect{100, 100, 50, 20};
  start({click_step("a")});
  turn_at(0ms);
  driver->press(CardPress::pick);
  turn_at(33ms);
  EXPECT_FALSE(sent.back().picking) << "showing: nothing to pick";

  senses->looks.erase("a");
  senses->place.reset();
  to_not_found();
  driver->press(CardPress::pick);
  turn_at(3066ms);
  EXPECT_FALSE(sent.back().picking);
}

TEST_F(Picking, AMenuBarItemRevealsAtOnceAndAButtonJudgedLaterIsTheControl) {
  to_not_found();
  click_on(control("AXMenuBarItem", {}, "File"), 3066ms);
  EXPECT_EQ(stage(), K::NotFound) << "a reveal click sends no event";
  click_on(control("AXButton", {}, "Ship"), 3099ms);
  turns(3132ms, 3766ms);
  EXPECT_EQ(stage(), K::NotFound) << "judged only 0.7 s after its click";
  EXPECT_TRUE(run_guide->fixed.empty());
  turn_at(3800ms);
  EXPECT_EQ(stage(), K::Waiting) << "the pointed-out control confirms the step";
  ASSERT_EQ(run_guide->fixed.size(), 1u);
  const auto& fix = run_guide->fixed[0];
  EXPECT_EQ(fix.guide, guide->id);
  EXPECT_EQ(fix.step.id, "a");
  EXPECT_EQ(fix.control.name, "Ship");
  ASSERT_EQ(fix.way.size(), 1u);
  EXPECT_EQ(fix.way[0].first.name, "File");
  EXPECT_EQ(fix.way[0].second, "menu");
  EXPECT_TRUE(fix.control_id.starts_with("desktop-")) << fix.control_id;
  EXPECT_EQ(fix.control_id.size(), 8u + 24u);
  EXPECT_FALSE(sent.back().picking);
}

TEST_F(Picking, AClickThatOpensADialogIsARevealAndTheWayKeepsItsLastFour) {
  to_not_found();
  // Each button click opens a dialog: judged, it is a reveal click of the way.
  senses->opened = Outcome::dialog;
  Duration t = 3066ms;
  for (int i = 0; i < 5; ++i) {
    click_on(control("AXButton", {}, "Open " + std::to_string(i)), t);
    t += 733ms;
    turn_at(t);  // judged
    t += 33ms;
    turn_at(t);  // what opens from here on
    t += 33ms;
  }
  senses->opened.reset();
  click_on(control("AXCheckBox", {}, "Gift wrap"), t);
  turn_at(t + 733ms);
  ASSERT_EQ(run_guide->fixed.size(), 1u);
  const auto& way = run_guide->fixed[0].way;
  ASSERT_EQ(way.size(), 4u) << "a fifth reveal drops the first";
  EXPECT_EQ(way.front().first.name, "Open 1");
  EXPECT_EQ(way.back().first.name, "Open 4");
  EXPECT_EQ(way.back().second, "dialog");
}

TEST_F(Picking, AClickOnAnotherAppIsIgnored) {
  to_not_found();
  senses->at = [](double, double) { return Read{control("AXButton"), "Mail", 99}; };
  click(500, 500);
  turns(3066ms, 4000ms);
  EXPECT_TRUE(run_guide->fixed.empty());
  EXPECT_EQ(stage(), K::NotFound);
  EXPECT_TRUE(sent.back().picking);
}

TEST_F(Turns, ALaterStepFoundAheadIsSkippedTo) {
  ahead = true;
  auto menu = click_step("a");
  menu.surface = payload::Surface::menu;
  auto item = click_step("b");
  item.surface = payload::Surface::menu;
  start({menu, item, click_step("c"), click_step("d")});
  turn_at(0ms);
  EXPECT_FALSE(requests->try_recv().has_value()) << "nothing is asked before the first look";
  turn_at(33ms);
  // The first step is not found, so the steps ahead are asked about.
  auto asked = requests->try_recv();
  ASSERT_TRUE(asked.has_value());
  EXPECT_EQ(*asked, (AheadRequest{1, 2})) << "a menu step and the next of the same app";
  ASSERT_TRUE(answers->try_send({{1, 2}, {false, false}}).has_value());
  turn_at(66ms);
  EXPECT_EQ(driver->run().index, 0u) << "the first answer is the baseline";
  click(5, 5);
  turns(99ms, 891ms);
  EXPECT_FALSE(requests->try_recv().has_value()) << "not before the step has lasted 0.9 s";
  turn_at(924ms);
  asked = requests->try_recv();
  ASSERT_TRUE(asked.has_value()) << "asked again once the user acted, 0.9 s into the step";
  ASSERT_TRUE(answers->try_send({{1, 2}, {false, true}}).has_value());
  turn_at(957ms);
  EXPECT_EQ(driver->run().index, 2u) << "Next applied twice";
}

TEST_F(Turns, HidingDuringALookLeavesNoCard) {
  senses->during_look = [&] { hide(*app); };
  start({click_step("a")});
  turn_at(0ms);
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(run_card(), std::nullopt);
  EXPECT_EQ(stage(), K::Looking) << "the look the stop check ended applied nothing";
}

TEST_F(Turns, TheCardMovesToTheDisplayOfTheControl) {
  senses->looks.insert_or_assign("a", found_at(2000, 100, 50, 20));
  senses->place = capture::element::Rect{2000, 100, 50, 20};
  start({click_step("a")});
  turn_at(0ms);
  EXPECT_EQ(sent.back().target, (Rect{80, 100, 50, 20})) << "in the second display's coordinates";
  EXPECT_EQ(sent.back().area, (Area{1280, 800, 0, 0, 0, 0}));
  auto live = LIVE.lock();
  EXPECT_EQ(live->card_frame, (Rect{1920, 0, 1280, 800}));
}

}  // namespace
}  // namespace recorder_core::journey
