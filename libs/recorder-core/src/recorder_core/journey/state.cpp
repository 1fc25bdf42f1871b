#include "recorder_core/journey/state.hpp"

namespace recorder_core::journey::state {

namespace {

using Kind = Stage::Kind;

// Looking through Waiting: a run that has begun and not ended.
bool under_way(Kind k) { return k != Kind::Start && k != Kind::Done && k != Kind::Stopped; }
bool looks(Kind k) { return k == Kind::Looking || k == Kind::Showing || k == Kind::NotFound; }

base::clock::Duration elapsed(Instant since, Instant now) {
  return now > since ? now - since : base::clock::Duration::zero();
}

bool within(const Rect& r, double x, double y) {
  return r.x - kClickTolerance <= x && x <= r.x + r.width + kClickTolerance && r.y - kClickTolerance <= y &&
         y <= r.y + r.height + kClickTolerance;
}

// A look's result that moves the stage the same way from every stage that takes it.
bool closed_or_absent(const Event& event, Stage& stage) {
  if (event.is<Event::Closed>()) {
    stage = Stage::Closed{};
    return true;
  }
  if (event.is<Event::Absent>()) {
    stage = Stage::Absent{};
    return true;
  }
  return false;
}

}  // namespace

StepMark Run::current() const { return index < steps.size() ? steps[index] : StepMark{}; }

void Run::wait_for_outcome(Instant now) {
  stage = Stage::Waiting{now};
  expected = current().outcome;
}

void Run::enter_step(Instant now) {
  if (steps[index].told)
    stage = Stage::Told{};
  else
    stage = Stage::Looking{now};
}

void Run::advance(Instant now) {
  if (index + 1 >= steps.size()) {
    stage = Stage::Done{};
    return;
  }
  ++index;
  enter_step(now);
}

void Run::go_back(Instant now) {
  if (index == 0) return;
  --index;
  enter_step(now);
}

void Run::on(const Event& event, Instant now) {
  const Kind before = stage.kind();
  const std::size_t index_before = index;

  if (event.is<Event::Found>() || event.is<Event::Missing>() || event.is<Event::Wait>() ||
      event.is<Event::Closed>() || event.is<Event::Absent>())
    away_seen = false;
  else if (event.is<Event::Away>())
    away_seen = true;
  else if (event.is<Event::Typed>()) {
    if (!paused && looks(before) && on_typing_step()) typing_since = now;
  } else if (event.is<Event::Pause>()) {
    if (before != Kind::Done && before != Kind::Stopped) paused = true;
  } else if (event.is<Event::Resume>())
    paused = false;

  if (event.is<Event::Stop>()) {
    if (before != Kind::Done) stage = Stage::Stopped{};
  } else if (!under_way(before)) {
    by_stage(event, now);
  } else if (event.is<Event::TargetClicked>() && !paused && (before == Kind::Looking || before == Kind::NotFound)) {
    wait_for_outcome(now);
  } else if (event.is<Event::Back>()) {
    go_back(now);
  } else if (event.is<Event::Next>()) {
    if (before == Kind::Showing && on_typing_step())
      wait_for_outcome(now);
    else
      advance(now);
  } else if (!paused && looks(before) && on_typing_step() && typing_since &&
             (event.is<Event::FocusMoved>() ||
              (event.is<Event::Tick>() && elapsed(*typing_since, now) >= kTypingPause))) {
    wait_for_outcome(now);
  } else {
    by_stage(event, now);
  }

  // A run that begins, ends or changes step starts its typing and away flags afresh.
  const Kind after = stage.kind();
  const bool begins_or_ends = !under_way(before) ? after != Kind::Start
                                                 : (!under_way(after) || index != index_before);
  if (begins_or_ends) {
    typing_since.reset();
    away_seen = false;
  }
}

void Run::by_stage(const Event& event, Instant now) {
  const auto* found = std::get_if<Event::Found>(&event.value);
  switch (stage.kind()) {
    case Kind::Start:
      if (!event.is<Event::Begin>()) return;
      index = 0;
      if (steps.empty())
        stage = Stage::Done{};
      else
        enter_step(now);
      return;
    case Kind::Looking:
      if (found) {
        stage = Stage::Showing{found->rect};
      } else if (event.is<Event::Away>() || event.is<Event::Tick>()) {
        if (elapsed(stage.as<Stage::Looking>()->since, now) < kLookingLimit) return;
        if (away_seen)
          stage = Stage::Away{};
        else
          stage = Stage::NotFound{};
      } else if (event.is<Event::Wait>()) {
        stage = Stage::Looking{now};
      } else {
        closed_or_absent(event, stage);
      }
      return;
    case Kind::Showing:
      if (found) {
        stage = Stage::Showing{found->rect};
      } else if (event.is<Event::Missing>() || event.is<Event::Away>()) {
        stage = Stage::Looking{now};
      } else if (const auto* click = std::get_if<Event::Click>(&event.value)) {
        if (!paused && !on_typing_step() && within(stage.as<Stage::Showing>()->rect, click->x, click->y))
          wait_for_outcome(now);
      } else {
        closed_or_absent(event, stage);
      }
      return;
    case Kind::NotFound:
      if (found)
        stage = Stage::Showing{found->rect};
      else if (event.is<Event::Away>())
        stage = Stage::Away{};
      else if (event.is<Event::Wait>())
        stage = Stage::Looking{now};
      else
        closed_or_absent(event, stage);
      return;
    case Kind::Closed:
      if (found)
        stage = Stage::Showing{found->rect};
      else if (event.is<Event::Missing>() || event.is<Event::Away>() || event.is<Event::Wait>())
        stage = Stage::Looking{now};
      else if (event.is<Event::Absent>())
        stage = Stage::Absent{};
      return;
    case Kind::Away:
      if (found)
        stage = Stage::Showing{found->rect};
      else if (event.is<Event::Missing>() || event.is<Event::Wait>())
        stage = Stage::Looking{now};
      else
        closed_or_absent(event, stage);
      return;
    case Kind::Told:
      if (event.is<Event::ChordHeld>() && !paused) stage = Stage::Held{now};
      return;
    case Kind::Held:
      if (event.is<Event::Tick>() && elapsed(stage.as<Stage::Held>()->since, now) >= kHeldWait) advance(now);
      return;
    case Kind::Waiting: {
      const Instant since = stage.as<Stage::Waiting>()->since;
      if (event.is<Event::Tick>()) {
        if (elapsed(since, now) >= (expected ? kExpectedWait : kNothingExpectedWait)) advance(now);
      } else if (event.is<Event::SwitchSeen>() && expected) {
        advance(now);
      }
      return;
    }
    case Kind::Absent:
    case Kind::Done:
    case Kind::Stopped:
      return;
  }
}

}  // namespace recorder_core::journey::state
