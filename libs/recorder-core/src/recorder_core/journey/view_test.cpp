// The run card's view: how a turn composes it from where the run stands, and how it is written.
#include "recorder_core/journey/view.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace recorder_core::journey {
namespace {

using base::clock::Instant;
using K = state::Stage::Kind;

const Display kLeft{{0, 0, 1440, 900}, {0, 25, 1440, 800}};
const Display kRight{{1440, 0, 1920, 1080}, {1440, 0, 1920, 1080}};

payload::Guide guide_of(std::vector<payload::Step> steps) {
  payload::Guide g;
  g.title = "Ship an order";
  g.steps = std::move(steps);
  return g;
}

payload::Step step(std::string title, std::string description = "") {
  payload::Step s;
  s.title = std::move(title);
  s.description = std::move(description);
  s.app_name = "Orders";
  s.target_rect = capture::element::Rect{10, 20, 30, 40};
  s.click = payload::Point{25, 40};
  return s;
}

state::Run run_at(std::size_t index, state::Stage stage, std::size_t steps = 2) {
  state::Run r;
  r.steps.resize(steps);
  r.index = index;
  r.stage = std::move(stage);
  return r;
}

TEST(Composing, TheViewOfAStep) {
  auto g = guide_of({step("Click Save"), step("Click Send", "The order goes out")});
  struct Case {
    const char* meaning;
    state::Run run;
    std::function<void(Composing&)> given;
    std::function<void(const RunCardView&)> check;
  };
  const Instant t{};
  const Case cases[] = {
      {"the first step: counted from 1, an empty description is null, no way back",
       run_at(0, state::Stage::Looking{t}), [](Composing&) {},
       [](const RunCardView& v) {
         EXPECT_EQ(v.phase, Phase::looking);
         EXPECT_EQ(v.guide, "Ship an order");
         EXPECT_EQ(v.step, 1u);
         EXPECT_EQ(v.steps, 2u);
         EXPECT_EQ(v.title, "Click Save");
         EXPECT_EQ(v.description, std::nullopt);
         EXPECT_EQ(v.app, "Orders");
         EXPECT_FALSE(v.back);
         EXPECT_EQ(v.shot_rect, (capture::element::Rect{10, 20, 30, 40}));
         EXPECT_EQ(v.shot_click, (payload::Point{25, 40}));
       }},
      {"showing: the target in card coordinates, the reveal named, the shot left out",
       run_at(1, state::Stage::Showing{{1500, 100, 50, 20}}),
       [](Composing& c) {
         c.shot = "qxrun://localhost/0123";
         c.reveal = "";
         c.already = true;
       },
       [](const RunCardView& v) {
         EXPECT_EQ(v.description, "The order goes out");
         EXPECT_TRUE(v.back);
         EXPECT_EQ(v.target, (Rect{60, 100, 50, 20}));
         EXPECT_EQ(v.area, (Area{1920, 1080, 0, 0, 0, 0}));
         EXPECT_EQ(v.reveal, "");
         EXPECT_EQ(v.shot, std::nullopt);
         EXPECT_TRUE(v.already);
       }},
      {"not found: the shot and the look-alikes", run_at(0, state::Stage::NotFound{}),
       [](Composing& c) {
         c.shot = "qxrun://localhost/0123";
         c.look_alikes = {{10, 40, 20, 20}};
         c.reveal = "x";
         c.already = true;
       },
       [](const RunCardView& v) {
         EXPECT_EQ(v.shot, "qxrun://localhost/0123");
         EXPECT_EQ(v.look_alikes, (std::vector<Rect>{{10, 40, 20, 20}}));
         EXPECT_EQ(v.reveal, std::nullopt);
         EXPECT_FALSE(v.already);
         EXPECT_EQ(v.target, std::nullopt);
       }},
      {"a held chord: told, its keys done and the shot kept", run_at(0, state::Stage::Held{t}),
       [](Composing& c) {
         c.shot = "qxrun://localhost/0123";
         c.keys = {"⌘", "S"};
         c.keys_held = {"⌘"};
       },
       [](const RunCardView& v) {
         EXPECT_EQ(v.phase, Phase::told);
         EXPECT_TRUE(v.keys_done);
         EXPECT_EQ(v.shot, "qxrun://localhost/0123");
         EXPECT_EQ(v.keys, (std::vector<std::string>{"⌘", "S"}));
         EXPECT_EQ(v.keys_held, (std::vector<std::string>{"⌘"}));
       }},
      {"waiting: the target is the control found last", run_at(0, state::Stage::Waiting{t}),
       [](Composing& c) {
         c.found_last = Rect{100, 200, 10, 10};
         c.keys_held = {"⌘"};
       },
       [](const RunCardView& v) {
         EXPECT_EQ(v.target, (Rect{100, 200, 10, 10}));
         EXPECT_TRUE(v.keys_held.empty()) << "held keys only show while told";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.meaning);
    Composing in;
    in.guide = &g;
    in.run = &c.run;
    c.given(in);
    c.check(compose(in, {kLeft, kRight}, std::nullopt).view);
  }
}

TEST(Composing, TheCardsDisplayIsTheOneUnderWhatItPointsAt) {
  auto g = guide_of({step("Click Save")});
  struct Case {
    const char* meaning;
    state::Stage stage;
    std::optional<Rect> look_area;
    std::optional<Display> before;
    std::vector<Display> displays;
    std::optional<Display> chosen;
  };
  const Instant t{};
  const Case cases[] = {
      {"the shown control's centre", state::Stage::Showing{{1430, 10, 40, 10}}, std::nullopt, kLeft, {kLeft, kRight},
       kRight},
      {"a right edge is outside", state::Stage::Showing{{1400, 10, 80, 10}}, std::nullopt, std::nullopt,
       {kLeft, kRight}, kRight},
      {"the look's area while looking", state::Stage::Looking{t}, Rect{1500, 0, 200, 100}, kLeft, {kLeft, kRight},
       kRight},
      {"nothing to point at: the display before", state::Stage::Looking{t}, std::nullopt, kRight, {kLeft, kRight},
       kRight},
      {"a centre on no display: the display before", state::Stage::Showing{{5000, 0, 10, 10}}, std::nullopt, kRight,
       {kLeft, kRight}, kRight},
      {"none before: the first", state::Stage::Looking{t}, std::nullopt, std::nullopt, {kLeft, kRight}, kLeft},
      {"no displays", state::Stage::Showing{{10, 10, 10, 10}}, std::nullopt, std::nullopt, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.meaning);
    auto r = run_at(0, c.stage, 1);
    Composing in;
    in.guide = &g;
    in.run = &r;
    in.look_area = c.look_area;
    auto composed = compose(in, c.displays, c.before);
    EXPECT_EQ(composed.display, c.chosen);
    if (!c.chosen) {
      EXPECT_EQ(composed.view.area, std::nullopt);
      EXPECT_EQ(composed.view.target, std::nullopt);
    }
  }
}

TEST(Composing, TheMenuAreaOnlyForAControlInAMenu) {
  auto in_menu = step("Click Export");
  in_menu.surface = payload::Surface::menu;
  in_menu.by = capture::step_check::Label{"AXMenuItem", "export"};
  auto bar_item = in_menu;
  bar_item.by = capture::step_check::Label{"AXMenuBarItem", "file"};
  for (const auto& [s, menu] : {std::pair{in_menu, true}, std::pair{bar_item, false}, std::pair{step("x"), false}}) {
    auto g = guide_of({s});
    auto r = run_at(0, state::Stage::Looking{Instant{}}, 1);
    Composing in;
    in.guide = &g;
    in.run = &r;
    in.look_area = Rect{100, 50, 200, 300};
    auto v = compose(in, {kLeft}, std::nullopt).view;
    EXPECT_EQ(v.menu.has_value(), menu) << s.title;
  }
}

TEST(RunCardViews, AreWrittenWithEveryKeyInOrder) {
  RunCardView v;
  v.phase = Phase::notFound;
  v.guide = "Ship";
  v.step = 1;
  v.steps = 2;
  v.target = Rect{1, 2, 3, 4.5};
  v.area = Area{1440, 900, 25, 0, 0, 0};
  v.shot_click = payload::Point{5, 6};
  auto text = base::json::write(json_of(v));
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text,
            R"({"phase":"notFound","guide":"Ship","step":1,"steps":2,"title":null,"description":null,"app":null,)"
            R"("typing":false,"back":false,"paused":false,"shot":null,"problem":null,)"
            R"("target":{"x":1.0,"y":2.0,"width":3.0,"height":4.5},"menu":null,)"
            R"("area":{"width":1440.0,"height":900.0,"top":25.0,"bottom":0.0,"left":0.0,"right":0.0},)"
            R"("already":false,"appIcon":null,"lookAlikes":[],"picking":false,"shotRect":null,"shotClick":[5.0,6.0],)"
            R"("reveal":null,"keys":[],"keysHeld":[],"keysDone":false})");
  RunCardView problem;
  problem.phase = Phase::problem;
  problem.problem = payload::Problem::keyRefused;
  EXPECT_EQ(json_of(problem)["problem"], "keyRefused");
}

TEST(CardPresses, AreReadByTheirNamesOnly) {
  for (auto p : {CardPress::back, CardPress::next, CardPress::pause, CardPress::resume, CardPress::stop,
                 CardPress::open, CardPress::pick, CardPress::close, CardPress::escape})
    EXPECT_EQ(press_of(code(p)), p);
  EXPECT_EQ(press_of("Stop"), std::nullopt);
  EXPECT_EQ(press_of(""), std::nullopt);
}

}  // namespace
}  // namespace recorder_core::journey
