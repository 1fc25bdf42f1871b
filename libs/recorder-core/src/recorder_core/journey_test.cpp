// Guided runs from the outside: what a start answers and leaves behind, the card's presses and
// the Escape key, the final cards, and the pointer follower, over a headless shell.
#include "recorder_core/journey.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "recorder_core/capture/permissions.hpp"
#include "recorder_core/commands/core.hpp"
#include "recorder_core/journey/dock_blur.hpp"
#include "recorder_core/journey/dock_blur/platform/fake.hpp"
#include "recorder_core/host.hpp"
#include "recorder_core/journey/driver.hpp"
#include "recorder_core/schemes.hpp"
#include "recorder_core/session/recording.hpp"
#include "shell/platform/headless.hpp"

namespace recorder_core::journey {
namespace {

using namespace std::chrono_literals;
using shell::platform::Headless;
namespace rec = session::recording;

class NothingFound final : public Senses {
 public:
  find::Look look(const payload::Step&, const find::Stop&) override { return {{}, find::Look::NotFound{7}}; }
  std::optional<capture::element::Rect> place_of(const Ax&) override { return std::nullopt; }
  std::optional<std::int32_t> frontmost() override { return 7; }
  std::optional<bool> switch_state(const Ax&) override { return std::nullopt; }
  capture::element::Read element_at(double, double) override { return {}; }
  std::unique_ptr<Opening> since(std::int32_t) override { return nullptr; }
  keys::Held held(const keys::Wanted&) override { return {}; }
  void bring_forward(std::string_view) override {}
  void open(std::string_view) override {}
};

class NoScreenshots final : public host::RunGuide {
 public:
  std::optional<payload::Shot> screenshot(std::string_view) const override { return std::nullopt; }
  void repair(std::string_view, const payload::Step&, const capture::element::ElementInfo&,
              const std::vector<std::pair<capture::element::ElementInfo, std::string>>&,
              std::string_view) const override {}
};

class Armed final : public host::ArmedRun {
 public:
  explicit Armed(std::optional<payload::Problem> problem) : problem_(problem) {}
  std::string title() const override { return "Ship an order"; }
  std::expected<host::OpenedRun, payload::Problem> open(const shell::App&) && override {
    if (problem_) return std::unexpected(*problem_);
    auto guide = std::make_shared<payload::Guide>();
    guide->id = "0123456789abcdef0123456789abcdef";
    guide->title = "Ship an order";
    payload::Step step;
    step.id = "a";
    step.title = "Click Save";
    guide->steps.push_back(step);
    return host::OpenedRun{guide, std::make_shared<NoScreenshots>()};
  }

 private:
  std::optional<payload::Problem> problem_;
};

class ArmsOnce final : public host::Links {
 public:
  std::unique_ptr<host::ArmedRun> take_for_run() override {
    if (!armed) return nullptr;
    armed = false;
    return std::make_unique<Armed>(problem);
  }
  bool armed = true;
  std::optional<payload::Problem> problem;
};

class Refusing final : public Threads {
 public:
  explicit Refusing(std::string refused) : refused_(std::move(refused)) {}
  std::optional<std::jthread> spawn(std::string name, std::function<void(std::stop_token)> body) override {
    if (name == refused_) return std::nullopt;
    return Threads::spawn(std::move(name), std::move(body));
  }

 private:
  std::string refused_;
};

class Runs : public ::testing::Test {
 protected:
  void SetUp() override {
    reset();
    host::Host h = host::Host::none();
    auto l = std::make_unique<ArmsOnce>();
    links = l.get();
    h.links = std::move(l);
    scoped_host.emplace(host::host_seam().scoped(std::make_shared<const host::Host>(std::move(h))));
    headless = Headless::make({});
    shell::Builder b;
    b.invoke_handler(commands::core_handler());
    b.register_uri_scheme(std::string(schemes::kRunShot), serve_shot);
    app = *b.build(shell::Context{}, headless);
    shell::run(*app, [](shell::App&, const shell::RunEvent&) {});
    headless->set_displays({{"P", {0, 0}, {1920, 1080}, {0, 25}, {1920, 1000}, 1}});
    capture::permissions::set_permission_state({.screen_recording = true, .accessibility = true});
  }
  void TearDown() override {
    hide(*app);
    settle([] { return threads_for_tests() == 0; });
    reset();
    scoped_host.reset();
  }
  static void reset() {
    reset_for_tests();
    rec::reset_for_tests();
  }
  // Pumps the main thread until `done` holds, for at most 5 s of real time.
  bool settle(const std::function<bool()>& done) {
    for (int i = 0; i < 500; ++i) {
      headless->pump();
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

 public:
  ArmsOnce* links = nullptr;
  std::optional<base::Seam<const host::Host>::Scoped> scoped_host;
  base::Seam<Senses>::Scoped scoped_senses = senses_seam().scoped(std::make_shared<NothingFound>());
  std::shared_ptr<Headless> headless;
  std::optional<shell::App> app;
};

TEST_F(Runs, WhatAStartAnswers) {
  struct Case {
    const char* meaning;
    std::function<void(Runs&)> given;
    RunStart answer;
    bool under_way;
  };
  const Case cases[] = {
      {"not trusted for accessibility",
       [](Runs&) {
         capture::permissions::set_permission_state({.screen_recording = true, .accessibility = false});
       },
       RunStart::accessibility, false},
      {"a recording counts in", [](Runs&) { rec::COUNTING_IN = true; }, RunStart::recording, false},
      {"nothing armed", [](Runs& r) { r.links->armed = false; }, RunStart::gone, false},
      {"a run under way", [](Runs&) { UNDER_WAY = true; }, RunStart::running, true},
      {"an armed guide", [](Runs&) {}, RunStart::started, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.meaning);
    TearDown();
    SetUp();
    c.given(*this);
    EXPECT_EQ(start(*app), c.answer);
    EXPECT_EQ(UNDER_WAY.load(), c.under_way);
  }
}

TEST_F(Runs, AStartedRunShowsItsLoadingCardAndEndsWhenStopped) {
  const auto before = GENERATION.load();
  ASSERT_EQ(start(*app), RunStart::started);
  EXPECT_EQ(GENERATION.load(), before + 1);
  ASSERT_TRUE(settle([&] { return app->window(std::string(kCardLabel)).has_value(); })) << "the card window is made";
  auto card = app->window(std::string(kCardLabel));
  EXPECT_TRUE(settle([&] { return card->is_visible(); }));
  EXPECT_FALSE(card->config()->focusable);
  EXPECT_TRUE(settle([&] {
    auto view = run_card();
    return view && view->phase == Phase::looking;
  })) << "the driver's first view replaces the loading card";
  EXPECT_EQ(start(*app), RunStart::running) << "a second start while the first runs";
  run_press(*app, CardPress::close);
  EXPECT_TRUE(settle([] { return !UNDER_WAY.load(); })) << "the driver ended";
  EXPECT_TRUE(settle([] { return threads_for_tests() == 0; }));
  EXPECT_EQ(run_card(), std::nullopt) << "a stopped run leaves no card";
}

TEST_F(Runs, AGuideThatDoesNotOpenShowsTheProblemCard) {
  links->problem = payload::Problem::recordedElsewhere;
  ASSERT_EQ(start(*app), RunStart::started);
  ASSERT_TRUE(settle([] { return !UNDER_WAY.load(); }));
  auto view = run_card();
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(view->phase, Phase::problem);
  EXPECT_EQ(view->problem, payload::Problem::recordedElsewhere);
  EXPECT_EQ(view->guide, "Ship an order");
  EXPECT_EQ(view->area, (Area{1920, 1080, 25, 55, 0, 0}));
  // With no driver left, "close" hides the card.
  run_press(*app, CardPress::close);
  EXPECT_EQ(run_card(), std::nullopt);
}

TEST_F(Runs, ADriverThatCannotStartIsGoneAndShowsUnreachable) {
  auto scoped = threads_seam().scoped(std::make_shared<Refusing>("guided-run"));
  EXPECT_EQ(start(*app), RunStart::gone);
  EXPECT_FALSE(UNDER_WAY.load());
  auto view = run_card();
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(view->phase, Phase::problem);
  EXPECT_EQ(view->problem, payload::Problem::unreachable);
}

TEST_F(Runs, TheFinalCards) {
  {
    auto live = LIVE.lock();
    RunCardView showing;
    showing.phase = Phase::showing;
    showing.guide = "Ship an order";
    showing.step = 2;
    showing.area = Area{1440, 900, 25, 0, 0, 0};
    live->view = showing;
  }
  const auto generation = GENERATION.load();
  finish(*app, generation + 1, std::nullopt, DoneFacts{"Ship an order", 3});
  EXPECT_EQ(run_card()->phase, Phase::showing) << "a run that is no longer current finishes nothing";
  finish(*app, generation, std::nullopt, DoneFacts{"Ship an order", 3});
  auto done = run_card();
  ASSERT_TRUE(done.has_value());
  EXPECT_EQ(done->phase, Phase::done);
  EXPECT_EQ(done->step, std::nullopt);
  EXPECT_EQ(done->steps, 3u);
  EXPECT_EQ(done->area, (Area{1440, 900, 25, 0, 0, 0})) << "the area of the card before";
  finish(*app, generation, std::nullopt, std::nullopt);
  EXPECT_EQ(run_card(), std::nullopt) << "neither problem nor done: hidden";
}

class Escapes : public Runs {
 protected:
  void SetUp() override {
    Runs::SetUp();
    ASSERT_TRUE(prepare(*app, {0, 0, 1920, 1080}).has_value());
    LIVE.lock()->presses = presses;
  }
  std::vector<CardPress> sent() {
    std::vector<CardPress> out;
    while (auto p = presses->try_recv()) out.push_back(*p);
    return out;
  }
  std::shared_ptr<base::clock::VirtualClock> clock = std::make_shared<base::clock::VirtualClock>();
  base::Seam<base::clock::Clock>::Scoped scoped_clock = clock_seam().scoped(clock);
  std::shared_ptr<base::threads::Channel<CardPress>> presses = std::make_shared<base::threads::Channel<CardPress>>(16);
};

TEST_F(Escapes, TwoWithinASecondAndAHalfStopTheRunFartherApartTheyPauseAndResume) {
  struct Case {
    std::chrono::milliseconds apart;
    std::vector<CardPress> sent;
  };
  for (const Case& c : {Case{1500ms, {CardPress::escape, CardPress::stop}},
                        Case{1600ms, {CardPress::escape, CardPress::escape}}}) {
    SCOPED_TRACE(c.apart.count());
    LIVE.lock()->last_escape.reset();
    escape(*app);
    clock->advance(c.apart);
    escape(*app);
    EXPECT_EQ(sent(), c.sent);
  }
}

TEST_F(Escapes, WhileTheScreenshotIsOpenItOnlyClosesIt) {
  LIVE.lock()->shot_open = true;
  headless->clear_requests();
  escape(*app);
  EXPECT_TRUE(sent().empty());
  EXPECT_FALSE(LIVE.lock()->shot_open);
  EXPECT_EQ(headless->requests(), (std::vector<std::string>{"run-card eval window.__qxRunCloseShot?.()"}));
}

TEST_F(Escapes, TheCardsPresses) {
  run_press(*app, CardPress::escape);
  EXPECT_TRUE(sent().empty()) << "Escape reaches a run only through its key";
  run_press(*app, CardPress::close);
  run_press(*app, CardPress::next);
  EXPECT_EQ(sent(), (std::vector<CardPress>{CardPress::stop, CardPress::next})) << "close is sent as stop";
  // No driver listening: stop hides the card, the other presses do nothing.
  LIVE.lock()->presses.reset();
  LIVE.lock()->view = RunCardView{};
  run_press(*app, CardPress::next);
  EXPECT_TRUE(run_card().has_value());
  const auto generation = GENERATION.load();
  run_press(*app, CardPress::stop);
  EXPECT_EQ(run_card(), std::nullopt);
  EXPECT_EQ(GENERATION.load(), generation + 1);
}

TEST_F(Escapes, ThePointerFollowerLetsTheCardTakeTheMouseOnlyOverItsButtons) {
  {
    auto live = LIVE.lock();
    live->card_frame = Rect{100, 50, 1000, 800};
    live->hit_areas = {{10, 10, 100, 40}};
  }
  struct Step {
    std::optional<shell::Point> pointer;
    std::vector<std::string> requests;
  };
  const Step steps[] = {
      {shell::Point{10, 10}, {"run-card ignore_cursor_events on"}},
      {shell::Point{10, 12}, {}},
      {shell::Point{122.5, 68.4}, {"run-card ignore_cursor_events off", "run-card eval window.__qxRunPointer?.(23, 18)"}},
      {shell::Point{122.6, 68.2}, {}},
      {shell::Point{130, 70}, {"run-card eval window.__qxRunPointer?.(30, 20)"}},
      {shell::Point{500, 500}, {"run-card ignore_cursor_events on", "run-card eval window.__qxRunPointer?.(null, null)"}},
      {shell::Point{510, 500}, {}},
  };
  Follow follow;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.pointer->x);
    headless->clear_requests();
    headless->set_pointer(s.pointer);
    follow_once(*app, follow);
    EXPECT_EQ(headless->requests(), s.requests);
  }
}

TEST_F(Escapes, APointOnTheCardsHitAreasEdgesIncluded) {
  {
    auto live = LIVE.lock();
    live->card_frame = Rect{100, 50, 1000, 800};
    live->hit_areas = {{10, 10, 100, 40}, {500, 700, 300, 60}};
  }
  struct Case {
    double x, y;
    bool on;
  };
  for (const auto& c : {Case{110, 60, true}, Case{210, 100, true}, Case{210.5, 100, false}, Case{109, 60, false},
                        Case{650, 790, true}, Case{0, 0, false}}) {
    EXPECT_EQ(on_the_overlays_controls(c.x, c.y), c.on) << c.x << "," << c.y;
  }
  LIVE.lock()->card_frame.reset();
  EXPECT_FALSE(on_the_overlays_controls(110, 60)) << "no card, no controls";
}

// The card's commands and the "qxrun" scheme, as the page calls them.
class CardCommands : public Escapes {
 protected:
  shell::Answer call(std::string command, std::string_view args) {
    auto c = headless->invoke_text(kCardLabel, std::move(command), args);
    for (int i = 0; i < 100 && !c->answer(); ++i) {
      headless->pump();
      std::this_thread::sleep_for(1ms);
    }
    return c->answer().value_or(shell::Answer{shell::Json("no answer")});
  }
  static std::string text_of(const shell::Answer& a) {
    if (const auto* r = std::get_if<shell::Rejection>(&a)) return "!" + r->value.dump();
    if (const auto* j = std::get_if<shell::Json>(&a)) return j->dump();
    if (const auto* o = std::get_if<shell::OrderedJson>(&a)) return o->dump();
    return "bytes";
  }
  std::vector<Rect> areas() { return LIVE.lock()->hit_areas; }
};

TEST_F(CardCommands, PressesAndTheView) {
  EXPECT_EQ(text_of(call("run_card", "{}")), "null") << "no run";
  EXPECT_EQ(text_of(call("run_press", R"({"press":"escape"})")), "null");
  EXPECT_TRUE(sent().empty()) << "the page's escape changes nothing";
  EXPECT_EQ(text_of(call("run_press", R"({"press":"close"})")), "null");
  EXPECT_EQ(sent(), (std::vector<CardPress>{CardPress::stop})) << "close during a run ends it like stop";
  EXPECT_EQ(text_of(call("run_press", R"({"press":"jump"})")).substr(0, 28), R"(!"invalid args `press` for c)");
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(presses->try_send(CardPress::next));
  EXPECT_EQ(text_of(call("run_press", R"({"press":"back"})")), "null") << "a full channel drops the press";
  EXPECT_EQ(sent(), std::vector<CardPress>(16, CardPress::next));

  RunCardView done;
  done.phase = Phase::done;
  done.guide = "Ship an order";
  done.steps = 2;
  {
    auto live = LIVE.lock();
    live->presses.reset();
    live->view = done;
  }
  EXPECT_EQ(text_of(call("run_card", "{}")), json_of(done).dump());
  EXPECT_EQ(text_of(call("run_press", R"({"press":"close"})")), "null");
  EXPECT_EQ(run_card(), std::nullopt) << "after a final card close hides it";
}

TEST_F(CardCommands, HitAreasKeepTheSoundOnesAndTheirOrder) {
  std::string nine = R"({"areas":[)";
  for (int i = 0; i < 9; ++i) nine += fmt::format(R"({}{{"x":{},"y":0,"width":10,"height":10}})", i ? "," : "", i);
  nine += R"(],"dock":null,"screenshot":false})";
  EXPECT_EQ(text_of(call("run_hit_areas", nine)), "null");
  ASSERT_EQ(areas().size(), 8u) << "eight at most";
  EXPECT_EQ(areas().back().x, 7);

  EXPECT_EQ(text_of(call("run_hit_areas", R"({"areas":[[1,2,3,4],{"x":5,"y":6,"width":-1,"height":8},[9,10,0,0]],)"
                                          R"("dock":null,"screenshot":false})")),
            "null");
  EXPECT_EQ(areas(), (std::vector<Rect>{{1, 2, 3, 4}, {9, 10, 0, 0}})) << "a negative width is dropped, the order kept";

  const auto refused = text_of(call("run_hit_areas", R"({"areas":[[1,2,3,4,5]],"dock":null,"screenshot":false})"));
  EXPECT_TRUE(refused.starts_with(R"(!"invalid args `areas`)")) << refused;
  EXPECT_EQ(areas().size(), 2u) << "a refused report changes nothing";
  const auto not_a_number = text_of(call("run_hit_areas", R"({"areas":[[1,"2",3,4]],"dock":null,"screenshot":false})"));
  EXPECT_TRUE(not_a_number.starts_with(R"(!"invalid args `areas`)")) << not_a_number;
  // JSON cannot carry them, but a rectangle that is not finite is dropped all the same.
  const double inf = std::numeric_limits<double>::infinity();
  (void)run_hit_areas(*app, {{inf, 0, 1, 1}, {0, 0, 1, 1}, {0, std::nan(""), 1, 1}}, Rect{0, 0, inf, 1}, false);
  EXPECT_EQ(areas(), (std::vector<Rect>{{0, 0, 1, 1}}));
  EXPECT_EQ(LIVE.lock()->dock, std::nullopt) << "a dock that is not finite is none";
}

TEST_F(CardCommands, TheBlursMoveWhenTheDockOrTheScreenshotChanges) {
  auto painter = std::make_shared<dock_blur::platform::FakePainter>();
  auto scoped = dock_blur::platform::painter_seam().scoped(painter);
  dock_blur::forget();
  const Rect dock{600, 900, 400, 56};
  struct Step {
    const char* meaning;
    std::optional<Rect> dock;
    bool screenshot;
    bool moves;
  };
  const Step steps[] = {
      {"nothing before, nothing now", std::nullopt, false, false},
      {"a dock appears", dock, false, true},
      {"the same dock", dock, false, false},
      {"the dock moves", Rect{610, 900, 400, 56}, false, true},
      {"the screenshot opens", Rect{610, 900, 400, 56}, true, true},
      {"the dock goes", std::nullopt, true, true},
      {"a dock with a negative height counts as none", Rect{0, 0, 10, -1}, true, false},
      {"the screenshot closes", std::nullopt, false, true},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(run_hit_areas(*app, {}, s.dock, s.screenshot), s.moves) << s.meaning;
    headless->pump();
  }
  const auto made = painter->made();
  ASSERT_EQ(made.size(), 2u) << "one blur behind the screenshot, one behind the dock, made once";
  for (const auto& m : made) {
    EXPECT_EQ(m.window, kCardLabel);
    EXPECT_FALSE(m.visible) << "neither shows once the dock is gone and the screenshot closed";
  }
  dock_blur::forget();
}

TEST_F(CardCommands, WithoutACompositorOnlyTheAreasAndTheHalosLineShow) {
  const Rect card{100, 200, 320, 180}, dock{760, 1000, 400, 46};
  RunCardView aimed;
  aimed.phase = Phase::showing;
  aimed.target = Rect{500, 300, 80, 24};
  RunCardView problem = aimed;
  problem.phase = Phase::problem;
  RunCardView pointless = aimed;
  pointless.target = Rect{500, 300, 0, 0};
  using shell::RoundedRect;
  const shell::Ring halo{RoundedRect{484, 284, 112, 56, 22}, RoundedRect{487, 287, 106, 50, 19}};
  struct Case {
    const char* meaning;
    std::optional<RunCardView> view;
    std::vector<Rect> areas;
    std::optional<Rect> dock;
    bool screenshot;
    std::optional<shell::WindowShape> shape;
  };
  const Case cases[] = {
      {"no view, no areas: nothing shows", std::nullopt, {}, std::nullopt, false, shell::WindowShape{}},
      {"the card rounded as the card, the dock as the dock, and the halo's line", aimed, {card, dock}, dock, false,
       shell::WindowShape{{RoundedRect{100, 200, 320, 180, 12}, RoundedRect{760, 1000, 400, 46, 14}}, {halo}}},
      {"a problem card has no halo", problem, {card}, std::nullopt, false,
       shell::WindowShape{{RoundedRect{100, 200, 320, 180, 12}}, {}}},
      {"a target with no size has none", pointless, {card}, std::nullopt, false,
       shell::WindowShape{{RoundedRect{100, 200, 320, 180, 12}}, {}}},
      {"the open screenshot takes the whole page", aimed, {{0, 0, 1920, 1080}}, std::nullopt, true, std::nullopt},
  };
  for (const Case& c : cases) {
    Live live;
    live.view = c.view;
    live.hit_areas = c.areas;
    live.dock = c.dock;
    live.shot_open = c.screenshot;
    EXPECT_EQ(card_shape(live), c.shape) << c.meaning;
  }

  // The window is cut on each report and view that changes the shape, and only then.
  auto cuts = [&] {
    headless->pump();
    std::vector<std::string> out;
    for (auto& r : headless->requests())
      if (r.starts_with("run-card shape")) out.push_back(r);
    headless->clear_requests();
    return out;
  };
  (void)cuts();
  (void)run_hit_areas(*app, {card}, std::nullopt, false);
  EXPECT_EQ(cuts(), (std::vector<std::string>{"run-card shape 100,200 320x180 r12"}));
  (void)run_hit_areas(*app, {card}, std::nullopt, false);
  EXPECT_TRUE(cuts().empty()) << "the same report cuts nothing anew";
  LIVE.lock()->view = aimed;
  tell_card(*app);
  EXPECT_EQ(cuts(), (std::vector<std::string>{"run-card shape 100,200 320x180 r12; "
                                              "ring 484,284 112x56 r22 - 487,287 106x50 r19"}));
  (void)run_hit_areas(*app, {{0, 0, 1920, 1080}}, std::nullopt, true);
  EXPECT_EQ(cuts(), (std::vector<std::string>{"run-card shape whole"}));
  EXPECT_EQ(headless->native(kCardLabel)->shape, std::nullopt);
  hide(*app);
  EXPECT_EQ(cuts(), (std::vector<std::string>{"run-card shape none"})) << "a hidden run's card shows nothing";
}

TEST_F(CardCommands, TheSchemeServesOnlyTheRunsPictures) {
  {
    auto live = LIVE.lock();
    live->shot = LoadedShot{"0123456789abcdef0123456789abcdef", "webp bytes", "image/webp", GENERATION.load(), 0};
    live->icon = HeldIcon{"fedcba9876543210fedcba9876543210", "org.example.Orders",
                          std::make_shared<payload::Shot>(payload::Shot{"png bytes", "image/png"})};
  }
  struct Case {
    std::string url;
    std::uint16_t status;
    std::string body;
    std::string type;
  };
  const Case cases[] = {
      {"qxrun://localhost/0123456789abcdef0123456789abcdef", 200, "webp bytes", "image/webp"},
      {"qxrun://localhost///0123456789abcdef0123456789abcdef", 200, "webp bytes", "image/webp"},
      {"qxrun://localhost/fedcba9876543210fedcba9876543210", 200, "png bytes", "image/png"},
      {"qxrun://localhost/00000000000000000000000000000000", 404, "", ""},
      {"qxrun://localhost/", 404, "", ""},
      {"qxrun://localhost", 404, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto r = headless->fetch(kCardLabel, c.url);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->status, c.status);
    EXPECT_EQ(r->body, c.body);
    if (c.status == 200) {
      EXPECT_EQ(r->headers, (std::vector<std::pair<std::string, std::string>>{{"Content-Type", c.type},
                                                                              {"Cache-Control", "no-store"}}));
    } else {
      EXPECT_TRUE(r->headers.empty());
    }
  }
  LIVE.lock()->shot->id.clear();
  auto loading = headless->fetch(kCardLabel, "qxrun://localhost/");
  ASSERT_TRUE(loading.has_value());
  EXPECT_EQ(loading->status, 404) << "a screenshot still loading has no id and is never served";
}

}  // namespace
}  // namespace recorder_core::journey
