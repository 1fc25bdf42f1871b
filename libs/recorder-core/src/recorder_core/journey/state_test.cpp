#include "recorder_core/journey/state.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace recorder_core::journey::state {
namespace {

using Kind = Stage::Kind;
using E = Event;

const Instant kT0{};
Instant at(double seconds) {
  return kT0 + std::chrono::round<base::clock::Duration>(std::chrono::duration<double>(seconds));
}

const StepMark kClick{};
const StepMark kClickOpensDialog{false, false, Outcome::dialog};
const StepMark kTyping{true, false, std::nullopt};
const StepMark kTold{false, true, std::nullopt};
const Rect kRect{100, 100, 50, 20};

struct Timed {
  Event event;
  double seconds;
};

struct Row {
  std::string what;
  std::vector<StepMark> steps;
  std::vector<Timed> events;  // after Begin at 0 s
  Kind stage;
  std::size_t index = 0;
  bool paused = false;
  bool away_seen = false;
  bool typing = false;  // typing_since set
};

// Found at 0 s: the first step shown on kRect.
std::vector<Timed> shown(std::vector<Timed> then) {
  then.insert(then.begin(), Timed{E::Found{kRect}, 0});
  return then;
}

TEST(RunState, EndsAsEachSequenceOfEventsSays) {
  const std::vector<StepMark> two = {kClick, kClick};
  const std::vector<Row> rows = {
      // Begin
      {"no steps", {}, {}, Kind::Done},
      {"first step told", {kTold, kClick}, {}, Kind::Told},
      {"first step looked for", two, {}, Kind::Looking},
      // Looking's three seconds
      {"2.999 s of looking", two, {{E::Tick{}, 2.999}}, Kind::Looking},
      {"3.0 s of looking", two, {{E::Tick{}, 3.0}}, Kind::NotFound},
      {"3.0 s with the app away", two, {{E::Away{}, 1}, {E::Tick{}, 3.0}}, Kind::Away, 0, false, true},
      {"away early only remembered", two, {{E::Away{}, 1}}, Kind::Looking, 0, false, true},
      {"away at 3 s itself", two, {{E::Away{}, 3.0}}, Kind::Away, 0, false, true},
      {"away forgotten by the next look", two, {{E::Away{}, 1}, {E::Missing{}, 1.5}, {E::Tick{}, 3.0}},
       Kind::NotFound},
      {"wait starts the count again", two, {{E::Wait{}, 2}, {E::Tick{}, 4.999}}, Kind::Looking},
      {"looking counts while paused", two, {{E::Pause{}, 1}, {E::Tick{}, 3}}, Kind::NotFound, 0, true},
      // Clicks on (100, 100, 50, 20)
      {"click at the left-top edge", two, shown({{E::Click{94, 100}, 1}}), Kind::Waiting},
      {"click at the right-bottom edge", two, shown({{E::Click{156, 126}, 1}}), Kind::Waiting},
      {"click just left", two, shown({{E::Click{93.9, 100}, 1}}), Kind::Showing},
      {"click just right", two, shown({{E::Click{156.1, 100}, 1}}), Kind::Showing},
      {"click just above", two, shown({{E::Click{100, 93.9}, 1}}), Kind::Showing},
      {"click just below", two, shown({{E::Click{100, 126.1}, 1}}), Kind::Showing},
      {"click while paused", two, shown({{E::Pause{}, 0.5}, {E::Click{110, 110}, 1}}), Kind::Showing, 0, true},
      {"click on a typing step", {kTyping, kClick}, shown({{E::Click{110, 110}, 1}}), Kind::Showing},
      {"target clicked while shown", two, shown({{E::TargetClicked{}, 1}}), Kind::Showing},
      {"target clicked while looking", two, {{E::TargetClicked{}, 1}}, Kind::Waiting},
      {"target clicked while paused", two, {{E::Pause{}, 0}, {E::TargetClicked{}, 1}}, Kind::Looking, 0, true},
      // Held
      {"held 0.299 s", {kTold, kClick}, {{E::ChordHeld{}, 1}, {E::Tick{}, 1.299}}, Kind::Held},
      {"held 0.3 s", {kTold, kClick}, {{E::ChordHeld{}, 1}, {E::Tick{}, 1.3}}, Kind::Looking, 1},
      {"chord held while paused", {kTold, kClick}, {{E::Pause{}, 0}, {E::ChordHeld{}, 1}}, Kind::Told, 0, true},
      // Waiting
      {"nothing expected, 0.399 s", two, shown({{E::Click{110, 110}, 1}, {E::Tick{}, 1.399}}), Kind::Waiting},
      {"nothing expected, 0.4 s", two, shown({{E::Click{110, 110}, 1}, {E::Tick{}, 1.4}}), Kind::Looking, 1},
      {"nothing expected ignores a switch", two, shown({{E::Click{110, 110}, 1}, {E::SwitchSeen{}, 1.1}}),
       Kind::Waiting},
      {"expected, 1.999 s", {kClickOpensDialog, kClick}, shown({{E::Click{110, 110}, 1}, {E::Tick{}, 2.999}}),
       Kind::Waiting},
      {"expected, 2.0 s", {kClickOpensDialog, kClick}, shown({{E::Click{110, 110}, 1}, {E::Tick{}, 3.0}}),
       Kind::Looking, 1},
      {"expected and seen", {kClickOpensDialog, kClick}, shown({{E::Click{110, 110}, 1}, {E::SwitchSeen{}, 1.1}}),
       Kind::Looking, 1},
      {"expected and seen while paused", {kClickOpensDialog, kClick},
       shown({{E::Click{110, 110}, 1}, {E::Pause{}, 1.05}, {E::SwitchSeen{}, 1.1}}), Kind::Looking, 1, true},
      {"waiting moves on to a told step", {kClick, kTold}, shown({{E::Click{110, 110}, 1}, {E::Tick{}, 1.4}}),
       Kind::Told, 1},
      {"waiting on the last step", {kClick}, shown({{E::Click{110, 110}, 1}, {E::Tick{}, 1.4}}), Kind::Done},
      // Next and Back
      {"next on the last step", {kClick}, {{E::Next{}, 1}}, Kind::Done},
      {"next on the first of two", two, {{E::Next{}, 1}}, Kind::Looking, 1},
      {"back on the first step", two, {{E::Back{}, 1}}, Kind::Looking},
      {"back from the second", two, {{E::Next{}, 1}, {E::Back{}, 2}}, Kind::Looking},
      {"back to a told step", {kTold, kClick}, {{E::Next{}, 1}, {E::Back{}, 2}}, Kind::Told},
      {"next while paused", two, {{E::Pause{}, 0}, {E::Next{}, 1}}, Kind::Looking, 1, true},
      {"next on a shown typing step", {kTyping, kClick}, shown({{E::Next{}, 1}}), Kind::Waiting},
      {"next on a shown typing step while paused", {kTyping, kClick}, shown({{E::Pause{}, 0.5}, {E::Next{}, 1}}),
       Kind::Waiting, 0, true},
      {"next on a typing step being looked for", {kTyping, kClick}, {{E::Next{}, 1}}, Kind::Looking, 1},
      // Typing
      {"typed, 1.499 s of quiet", {kTyping, kClick}, {{E::Typed{}, 1}, {E::Tick{}, 2.499}}, Kind::Looking, 0,
       false, false, true},
      {"typed, 1.5 s of quiet", {kTyping, kClick}, {{E::Typed{}, 1}, {E::Tick{}, 2.5}}, Kind::Waiting, 0, false,
       false, true},
      {"typing again restarts the quiet", {kTyping, kClick}, {{E::Typed{}, 1}, {E::Typed{}, 2}, {E::Tick{}, 2.6}},
       Kind::Looking, 0, false, false, true},
      {"typed, then the focus moved", {kTyping, kClick}, shown({{E::Typed{}, 1}, {E::FocusMoved{}, 1.1}}),
       Kind::Waiting, 0, false, false, true},
      {"focus moved with nothing typed", {kTyping, kClick}, shown({{E::FocusMoved{}, 1}}), Kind::Showing},
      {"typing while paused is not noted", {kTyping, kClick}, {{E::Pause{}, 0}, {E::Typed{}, 1}}, Kind::Looking, 0,
       true},
      {"typing on a click step is not noted", two, {{E::Typed{}, 1}}, Kind::Looking},
      {"typing forgotten on the next step", {kTyping, kClick}, {{E::Typed{}, 1}, {E::Next{}, 1.2}}, Kind::Looking,
       1},
      // Absent, the end, pausing
      {"absent ignores looks", two,
       {{E::Absent{}, 1}, {E::Found{kRect}, 2}, {E::Missing{}, 3}, {E::Wait{}, 4}, {E::Closed{}, 5}}, Kind::Absent},
      {"absent left by next", two, {{E::Absent{}, 1}, {E::Next{}, 2}}, Kind::Looking, 1},
      {"closed, then found", two, {{E::Closed{}, 1}, {E::Found{kRect}, 2}}, Kind::Showing},
      {"closed, then absent", two, {{E::Closed{}, 1}, {E::Absent{}, 2}}, Kind::Absent},
      {"not found, then away", two, {{E::Tick{}, 3}, {E::Away{}, 4}}, Kind::Away, 0, false, true},
      {"stop", two, {{E::Stop{}, 1}}, Kind::Stopped},
      {"stop in done", {}, {{E::Stop{}, 1}}, Kind::Done},
      {"pause in done", {}, {{E::Pause{}, 1}}, Kind::Done},
      {"pause in stopped", two, {{E::Stop{}, 1}, {E::Pause{}, 2}}, Kind::Stopped},
      {"stopped ignores next", two, {{E::Stop{}, 1}, {E::Next{}, 2}}, Kind::Stopped},
      {"resume", two, {{E::Pause{}, 1}, {E::Resume{}, 2}}, Kind::Looking},
  };
  for (const Row& row : rows) {
    state::Run run;
    run.steps = row.steps;
    run.on(E::Begin{}, kT0);
    for (const Timed& t : row.events) run.on(t.event, at(t.seconds));
    EXPECT_EQ(run.stage.kind(), row.stage) << row.what;
    EXPECT_EQ(run.index, row.index) << row.what;
    EXPECT_EQ(run.paused, row.paused) << row.what;
    EXPECT_EQ(run.away_seen, row.away_seen) << row.what;
    EXPECT_EQ(run.typing_since.has_value(), row.typing) << row.what;
  }
}

TEST(RunState, KeepsWhatEachStageCarries) {
  state::Run run;
  run.steps = {kClickOpensDialog, kTold};
  run.on(E::Tick{}, at(1));
  EXPECT_EQ(run.stage, Stage(Stage::Start{})) << "nothing before Begin";
  run.on(E::Begin{}, at(1));
  EXPECT_EQ(run.stage, Stage(Stage::Looking{at(1)}));
  run.on(E::Found{kRect}, at(1.5));
  run.on(E::Found{Rect{1, 2, 3, 4}}, at(1.6));
  EXPECT_EQ(run.stage, Stage(Stage::Showing{Rect{1, 2, 3, 4}})) << "a refresh moves the rect";
  run.on(E::Click{2, 3}, at(2));
  EXPECT_EQ(run.stage, Stage(Stage::Waiting{at(2)}));
  EXPECT_EQ(run.expected, Outcome::dialog);
  run.on(E::Tick{}, at(4));
  EXPECT_EQ(run.stage, Stage(Stage::Told{})) << "a told step has no instant";
  EXPECT_EQ(run.expected, Outcome::dialog) << "kept until the next Waiting";
  run.on(E::ChordHeld{}, at(5));
  EXPECT_EQ(run.stage, Stage(Stage::Held{at(5)}));
  run.on(E::Tick{}, at(5.3));
  EXPECT_EQ(run.stage, Stage(Stage::Done{}));
  EXPECT_EQ(run.index, 1u) << "done stays on the last step";
}

TEST(RunState, TimesBeforeTheStageBeganCountAsNoTimeAtAll) {
  state::Run run;
  run.steps = {kClick, kClick};
  run.on(E::Begin{}, at(10));
  run.on(E::Tick{}, at(2));
  EXPECT_EQ(run.stage.kind(), Kind::Looking);
}

}  // namespace
}  // namespace recorder_core::journey::state
