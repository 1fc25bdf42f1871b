#include "recorder_core/journey/driver.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include "base/log.hpp"
#include "recorder_core/capture/element/probes.hpp"
#include "recorder_core/journey.hpp"
#include "recorder_core/journey/find/platform.hpp"
#include "recorder_core/pane_card.hpp"

namespace recorder_core::journey {

namespace {

using namespace std::chrono_literals;
using base::clock::Instant;
using state::Event;
using Look = find::Look;

constexpr base::clock::Duration kLookEvery = 300ms;
constexpr base::clock::Duration kLookLimit = 300ms;
constexpr base::clock::Duration kFrontEvery = 500ms;
constexpr base::clock::Duration kSwitchEvery = 500ms;
constexpr base::clock::Duration kAlready = 1s;
constexpr base::clock::Duration kJudgeAfter = 700ms;
constexpr base::clock::Duration kAheadAfter = 900ms;
constexpr base::clock::Duration kAheadEvery = 500ms;
constexpr double kTolerance = 6;

// The run's rectangles come in the element reader's, the capture's and the spotlight's types.
template <class R>
Rect rect_of(const R& r) {
  return {r.x, r.y, r.width, r.height};
}
capture::element::Rect element_rect(const Rect& r) { return {r.x, r.y, r.width, r.height}; }

bool near(const Rect& r, double x, double y) {
  return r.x - kTolerance <= x && x <= r.x + r.width + kTolerance && r.y - kTolerance <= y &&
         y <= r.y + r.height + kTolerance;
}

std::string_view word_of(Outcome o) {
  switch (o) {
    case Outcome::dialog:
      return "dialog";
    case Outcome::window:
      return "window";
    case Outcome::menu:
      return "menu";
  }
  return "popup";
}

// What a click on an element reveals at once, by its role and subrole; none when it is
// judged later.
std::optional<std::string_view> reveals_at_once(std::string_view role, const std::optional<std::string>& subrole) {
  const std::string_view sub = subrole ? std::string_view(*subrole) : std::string_view();
  if (sub == "AXTabButton" || role == "AXTab") return "tab";
  if (role == "AXMenuButton" || role == "AXMenuBarItem") return "menu";
  if (role == "AXPopUpButton") return "popup";
  if (role == "AXDisclosureTriangle") return "disclosure";
  if (role == "AXMenuItem" && sub == "AXExpands") return "menu";
  if (role == "AXRow" && sub == "AXExpands") return "popup";
  return std::nullopt;
}

std::optional<std::int32_t> pid_of(const Look& look) {
  if (const auto* f = std::get_if<Look::Found>(&look.kind)) return f->pid;
  if (const auto* n = std::get_if<Look::NotFound>(&look.kind)) return n->pid;
  if (const auto* l = std::get_if<Look::LookAlikes>(&look.kind)) return l->pid;
  return std::nullopt;
}

class SinceOpening final : public Opening {
 public:
  explicit SinceOpening(std::int32_t pid) : since_(capture::outcome::Since::now(pid)) {}
  std::optional<Outcome> what_opened() override { return since_.what_opened(); }
  bool opened(Outcome wanted) override { return since_.opened(wanted); }

 private:
  capture::outcome::Since since_;
};

class SystemSenses final : public Senses {
 public:
  Look look(const payload::Step& step, const find::Stop& stop) override { return find::look_fully(desk_, step, stop); }
  std::optional<capture::element::Rect> place_of(const Ax& element) override {
    return capture::element::place_of(element);
  }
  std::optional<std::int32_t> frontmost() override { return desk_.frontmost(); }
  std::optional<bool> switch_state(const Ax& element) override { return capture::element::switch_state(element); }
  capture::element::Read element_at(double x, double y) override {
    return capture::element::platform::element_at(std::nullopt, x, y);
  }
  std::unique_ptr<Opening> since(std::int32_t pid) override { return std::make_unique<SinceOpening>(pid); }
  keys::Held held(const keys::Wanted& wanted) override { return keys::held(wanted); }
  void bring_forward(std::string_view app_key) override { desk_.bring_forward(app_key); }
  void open(std::string_view app_key) override { desk_.open(app_key); }

 private:
  find::platform::System desk_;
};

}  // namespace

std::shared_ptr<Senses> system_senses() { return std::make_shared<SystemSenses>(); }

base::Seam<Senses>& senses_seam() {
  static base::Seam<Senses> seam(system_senses);
  return seam;
}

Driver::Driver(Start start) : s_(std::move(start)), card_display_(s_.card_display) {}

void Driver::begin() {
  for (const auto& step : s_.guide->steps) {
    state::StepMark mark;
    mark.typing = step.kind == payload::StepKind::typing;
    mark.told = step.kind == payload::StepKind::told;
    mark.outcome = step.outcome;
    run_.steps.push_back(mark);
  }
  apply(Event::Begin{}, s_.clock->now());
}

bool Driver::ended() const { return stage() == Kind::Done || stage() == Kind::Stopped; }

bool Driver::in_step() const { return stage() >= Kind::Looking && stage() <= Kind::Waiting; }
bool Driver::looking_on() const { return stage() >= Kind::Looking && stage() <= Kind::Away; }

const payload::Step* Driver::step() const {
  return run_.index < s_.guide->steps.size() ? &s_.guide->steps[run_.index] : nullptr;
}

void Driver::apply(const Event& event, Instant now) { run_.on(event, now); }

bool Driver::generation_holds() const { return GENERATION.load() == s_.generation; }

void Driver::press(CardPress press) {
  const Instant now = s_.clock->now();
  switch (press) {
    case CardPress::back:
      return apply(Event::Back{}, now);
    case CardPress::next:
      return apply(Event::Next{}, now);
    case CardPress::pause:
      return apply(Event::Pause{}, now);
    case CardPress::resume:
      return apply(Event::Resume{}, now);
    case CardPress::stop:
    case CardPress::close:
      return apply(Event::Stop{}, now);
    case CardPress::escape:
      return apply(run_.paused ? Event(Event::Resume{}) : Event(Event::Pause{}), now);
    case CardPress::open: {
      const auto* st = step();
      if (!in_step() || st == nullptr) return;
      const bool away = stage() == Kind::Away;
      auto senses = s_.senses;
      s_.app.post([senses, key = st->app_key, away](shell::App&) {
        if (away)
          senses->bring_forward(key);
        else
          senses->open(key);
      });
      return;
    }
    case CardPress::pick: {
      const auto* st = step();
      const bool start = !picking_ && stage() == Kind::NotFound && !run_.paused && st != nullptr &&
                         st->kind == payload::StepKind::click && last_look_found_nothing();
      picking_ = start;
      pointing_.reset();
      way_.clear();
      way_since_.reset();
      return;
    }
  }
}

bool Driver::last_look_found_nothing() const {
  return last_ && (std::holds_alternative<Look::NotFound>(last_->look.kind) ||
                   std::holds_alternative<Look::LookAlikes>(last_->look.kind));
}

std::int32_t Driver::last_look_pid() const { return last_ ? pid_of(last_->look).value_or(0) : 0; }

void Driver::reveal(ElementInfo element, std::string word) {
  way_.emplace_back(std::move(element), std::move(word));
  const auto most = static_cast<std::size_t>(payload::REVEAL_CONTRACT->max_steps);
  if (way_.size() > most) way_.erase(way_.begin(), way_.end() - static_cast<std::ptrdiff_t>(most));
  way_since_.reset();
}

std::string Driver::opened_word(const std::optional<std::string>& own) {
  if (way_since_)
    if (auto o = way_since_->what_opened()) return std::string(word_of(*o));
  return own.value_or("popup");
}

void Driver::point_out(const std::optional<ElementInfo>& element, Instant now) {
  picking_ = false;
  auto way = std::exchange(way_, {});
  pointing_.reset();
  way_since_.reset();
  const auto* st = step();
  if (element && in_step() && st != nullptr) {
    const std::string control_id = "desktop-" + new_id().substr(0, 24);
    auto run_guide = s_.run_guide;
    auto guide = s_.guide;
    const std::size_t index = run_.index;
    (void)threads_seam().get()->spawn(
        "guided-run-repair", [run_guide, guide, index, control = *element, way = std::move(way), control_id](
                                 std::stop_token) {
          run_guide->repair(guide->id, guide->steps[index], control, way, control_id);
        });
  }
  apply(Event::TargetClicked{}, now);
}

void Driver::on_click(const capture::tap::Press& p, Instant now) {
  if (on_the_overlays_controls(p.x, p.y)) return;
  acted_ = true;
  if (const auto* showing = run_.stage.as<state::Stage::Showing>()) {
    picking_ = false;
    if (last_ && last_->look.reveal && near(rect_of(showing->rect), p.x, p.y)) {
      // The way to the control opened: look for the control itself now.
      last_->look.reveal.reset();
      release();
      look_due_ = true;
      return;
    }
  } else if (picking_) {
    if (!last_look_found_nothing()) {
      picking_ = false;
      return;
    }
    const std::int32_t pid = last_look_pid();
    auto read = s_.senses->element_at(p.x, p.y);
    if (!read.pid || *read.pid != pid) return;
    if (pointing_) {
      auto waiting = std::move(*pointing_);
      pointing_.reset();
      reveal(std::move(waiting.element), opened_word(waiting.word));
    }
    if (!read.found) return point_out(std::nullopt, now);
    const auto& found = *read.found;
    if (auto word = reveals_at_once(found.info.role, found.subrole)) {
      reveal(found.info, std::string(*word));
    } else if (found.info.role == "AXButton" && found.subrole == "AXExpands") {
      pointing_ = Pointing{found.info, now, "disclosure"};
    } else {
      pointing_ = Pointing{found.info, now, std::nullopt};
    }
    return;
  }
  if (!run_.paused && (stage() == Kind::Looking || stage() == Kind::NotFound) && last_)
    if (const auto* alikes = std::get_if<Look::LookAlikes>(&last_->look.kind))
      if (std::ranges::any_of(alikes->rects, [&](const auto& r) { return near(rect_of(r), p.x, p.y); }))
        return apply(Event::TargetClicked{}, now);
  apply(Event::Click{p.x, p.y}, now);
}

void Driver::judge(Instant now) {
  if (!picking_ || !last_look_found_nothing()) return;
  if (!pointing_) {
    way_since_ = s_.senses->since(last_look_pid());
    return;
  }
  if (now - pointing_->at < kJudgeAfter) return;
  auto judged = std::move(*pointing_);
  pointing_.reset();
  const auto* st = step();
  if (way_since_)
    if (auto opened = way_since_->what_opened(); opened && (!st || st->outcome != *opened))
      return reveal(std::move(judged.element), std::string(word_of(*opened)));
  if (judged.word) return reveal(std::move(judged.element), *judged.word);
  point_out(judged.element, now);
}

void Driver::new_step_if_changed(Instant now) {
  if (!in_step() || (step_begun_ && step_begun_->first == run_.index)) return;
  step_begun_ = {run_.index, now};
  last_.reset();
  look_due_ = false;
  release();
  chord_.reset();
  chord_read_ = false;
  keys_held_.clear();
  picking_ = false;
  acted_ = false;
  pending_ = false;
  pointing_.reset();
  way_.clear();
  way_since_.reset();
  found_since_.reset();
  last_switch_check_.reset();
  last_front_check_.reset();
  baseline_.reset();
  last_request_.reset();
}

std::vector<std::size_t> Driver::ahead_candidates() const {
  const auto& steps = s_.guide->steps;
  std::vector<std::size_t> out;
  std::size_t next = run_.index + 1;
  if (next >= steps.size() || steps[next].kind == payload::StepKind::told) return out;
  out.push_back(next);
  while (steps[out.back()].surface == payload::Surface::menu && out.back() + 1 < steps.size()) {
    const auto& following = steps[out.back() + 1];
    if (following.kind == payload::StepKind::told || following.app_key != steps[out.back()].app_key) break;
    out.push_back(out.back() + 1);
  }
  return out;
}

void Driver::look_ahead(Instant now) {
  if (!in_step() || !s_.ahead_requests || !s_.ahead_answers) return;
  const auto candidates = ahead_candidates();
  while (auto answer = s_.ahead_answers->try_recv()) {
    pending_ = false;
    if (answer->first != candidates) continue;
    if (!baseline_) {
      baseline_ = answer->second;
      continue;
    }
    if (run_.paused) continue;
    for (std::size_t i = candidates.size(); i-- > 0;) {
      if (i < answer->second.size() && answer->second[i] && i < baseline_->size() && !(*baseline_)[i]) {
        const std::size_t target = candidates[i];
        while (run_.index < target && !ended()) apply(Event::Next{}, now);
        return;
      }
    }
  }
  const auto* st = step();
  if (!looking_on() || pending_ || run_.paused || st == nullptr || st->kind == payload::StepKind::typing ||
      candidates.empty())
    return;
  bool due = false;
  if (!baseline_) {
    due = last_ && (std::holds_alternative<Look::Found>(last_->look.kind) || last_look_found_nothing());
  } else if (std::ranges::find(*baseline_, false) != baseline_->end()) {
    due = step_begun_ && now - step_begun_->second >= kAheadAfter && acted_ &&
          (!last_request_ || now - *last_request_ >= kAheadEvery);
  }
  if (due && s_.ahead_requests->try_send(candidates)) {
    pending_ = true;
    last_request_ = now;
  }
}

void Driver::looking(Instant now) {
  if (!looking_on()) return;
  const auto* st = step();
  if (st == nullptr) return;
  const auto* found = last_ ? std::get_if<Look::Found>(&last_->look.kind) : nullptr;
  if (stage() == Kind::Showing && held_ && found && !last_->look.reveal) {
    auto place = s_.senses->place_of(*held_);
    bool front = true;
    if (!last_front_check_ || now - *last_front_check_ >= kFrontEvery) {
      last_front_check_ = now;
      front = s_.senses->frontmost() == found->pid;
    }
    if (place && place->width > 0 && place->height > 0 && front) {
      apply(Event::Found{*place}, now);
      found_last_ = rect_of(*place);
      watch_switch(now);
      return;
    }
    release();
    look_now(now);
    return;
  }
  if (!last_ || look_due_ || now - last_->at >= kLookEvery) look_now(now);
}

void Driver::watch_switch(Instant now) {
  const auto* st = step();
  if (!in_step() || !st || !st->target_state || !held_) {
    already_since_.reset();
    return;
  }
  if (last_switch_check_ && now - *last_switch_check_ < kSwitchEvery) return;
  last_switch_check_ = now;
  const bool wanted = *st->target_state == payload::TargetState::on;
  if (s_.senses->switch_state(*held_) == wanted) {
    if (!already_since_) already_since_ = now;
  } else {
    already_since_.reset();
  }
}

void Driver::look_now(Instant now) {
  const auto* st = step();
  look_due_ = false;
  auto limit = now + kLookLimit;
  auto stop = [this, &limit] { return s_.clock->now() >= limit || !generation_holds(); };
  Look look = s_.senses->look(*st, stop);
  if (const auto* wait = std::get_if<Look::Wait>(&look.kind)) {
    apply(Event::Wait{}, now);
    s_.clock->sleep_for(wait->duration);
    limit = s_.clock->now() + kLookLimit;
    look = s_.senses->look(*st, stop);
  }
  // A look the stop check ended saw only part of the screen.
  if (stop()) return;
  take_look(std::move(look), now);
}

void Driver::release() {
  held_.reset();
  already_since_.reset();
}

void Driver::take_look(Look look, Instant now) {
  release();
  last_ = LastLook{std::move(look), now};
  const auto& kind = last_->look.kind;
  if (const auto* f = std::get_if<Look::Found>(&kind)) {
    if (!found_since_) found_since_ = s_.senses->since(f->pid);
    held_ = f->element;
    found_last_ = rect_of(f->rect);
    apply(Event::Found{element_rect(rect_of(f->rect))}, now);
  } else if (std::holds_alternative<Look::Closed>(kind)) {
    apply(Event::Closed{}, now);
  } else if (std::holds_alternative<Look::Absent>(kind)) {
    apply(Event::Absent{}, now);
  } else if (std::holds_alternative<Look::Away>(kind)) {
    apply(Event::Away{}, now);
  } else if (std::holds_alternative<Look::Wait>(kind)) {
    apply(Event::Wait{}, now);
  } else {
    apply(Event::Missing{}, now);
  }
}

void Driver::chord(Instant now) {
  const auto* st = step();
  if (stage() != Kind::Told || run_.paused || st == nullptr) {
    chord_.reset();
    chord_read_ = false;
    keys_held_.clear();
    return;
  }
  if (!chord_read_) {
    chord_ = st->wanted;
    chord_read_ = true;
    // A chord held down as the step begins counts only once it is pressed again.
    chord_was_held_ = true;
  }
  if (!chord_) {
    keys_held_.clear();
    return;
  }
  auto held = s_.senses->held(*chord_);
  keys_held_ = held.names;
  const bool before = std::exchange(chord_was_held_, held.all);
  if (held.all && !before) apply(Event::ChordHeld{}, now);
}

void Driver::point_typing() {
  if (!s_.observe) return;
  std::int32_t pid = 0;
  if (stage() != Kind::Waiting && last_) {
    if (const auto* f = std::get_if<Look::Found>(&last_->look.kind))
      pid = f->pid;
    else if (last_look_found_nothing())
      pid = last_look_pid();
  }
  s_.observe(pid);
}

void Driver::screenshot() {
  const auto* st = step();
  if ((stage() != Kind::NotFound && stage() != Kind::Told) || st == nullptr || !st->screenshot) return;
  const std::uint64_t generation = s_.generation;
  const std::size_t index = run_.index;
  {
    auto live = LIVE.lock();
    if (live->shot && live->shot->generation == generation && live->shot->step == index) return;
    live->shot = LoadedShot{"", "", "", generation, index};
  }
  (void)threads_seam().get()->spawn(
      "guided-run-shot", [run_guide = s_.run_guide, name = *st->screenshot, generation, index](std::stop_token) {
        auto shot = run_guide->screenshot(name);
        if (!shot) return;
        auto live = LIVE.lock();
        if (!live->shot || live->shot->generation != generation || live->shot->step != index) return;
        live->shot = LoadedShot{new_id(), std::move(shot->bytes), std::string(shot->media_type), generation, index};
      });
}

void Driver::card(Instant now) {
  if (ended() || !generation_holds()) return;
  const auto* st = step();
  if (st == nullptr) return;
  Composing c;
  c.guide = s_.guide.get();
  c.run = &run_;
  c.found_last = found_last_;
  if (last_) {
    if (const auto* f = std::get_if<Look::Found>(&last_->look.kind)) {
      if (f->area) c.look_area = rect_of(*f->area);
      if (last_->look.reveal && *last_->look.reveal < (st->repair ? st->repair->reveal.size() : 0))
        c.reveal = st->repair->reveal[*last_->look.reveal].name.value_or("");
      else if (last_->look.reveal)
        c.reveal = "";
    } else if (const auto* l = std::get_if<Look::LookAlikes>(&last_->look.kind)) {
      for (const auto& r : l->rects) c.look_alikes.push_back(rect_of(r));
    }
  }
  c.already = already_since_ && now - *already_since_ >= kAlready;
  c.picking = picking_;
  if (st->wanted) c.keys = st->wanted->caps();
  c.keys_held = keys_held_;
  {
    auto live = LIVE.lock();
    if (live->shot && live->shot->generation == s_.generation && live->shot->step == run_.index &&
        !live->shot->id.empty())
      c.shot = shot_url(live->shot->id);
    if (st->icon) {
      if (!live->icon || live->icon->app_key != st->app_key || live->icon->shot != st->icon)
        live->icon = HeldIcon{new_id(), st->app_key, st->icon};
      c.app_icon = shot_url(live->icon->id);
    }
  }
  std::vector<Display> displays;
  for (auto& [primary, d] : pane_card::displays(s_.app)) displays.push_back(d);
  auto composed = compose(c, displays, card_display_);
  if (composed.display && composed.display != card_display_) {
    card_display_ = composed.display;
    apply_on_main(s_.app, s_.generation, rect_of(composed.display->frame));
  }
  if (last_view_ == composed.view) return;
  last_view_ = composed.view;
  {
    auto live = LIVE.lock();
    if (!generation_holds()) return;
    live->view = composed.view;
  }
  tell_card(s_.app);
}

void Driver::turn() {
  const Instant now = s_.clock->now();
  while (auto click = s_.taps ? s_.taps->try_recv() : std::nullopt) on_click(*click, now);
  while (auto notice = s_.notices ? s_.notices->try_recv() : std::nullopt) {
    apply(*notice == typing::Noticed::Typed ? Event(Event::Typed{}) : Event(Event::FocusMoved{}), now);
    acted_ = true;
  }
  judge(now);
  new_step_if_changed(now);
  look_ahead(now);
  looking(now);
  if (stage() == Kind::Waiting && run_.expected && found_since_ && found_since_->opened(*run_.expected))
    apply(Event::SwitchSeen{}, now);
  chord(now);
  apply(Event::Tick{}, now);
  new_step_if_changed(now);
  point_typing();
  screenshot();
  card(now);
}

void look_ahead_thread(std::shared_ptr<Senses> senses, std::shared_ptr<const payload::Guide> guide,
                       std::uint64_t generation, base::clock::Clock& clock,
                       std::shared_ptr<base::threads::Channel<AheadRequest>> requests,
                       std::shared_ptr<base::threads::Channel<AheadAnswer>> answers) {
  while (auto request = requests->recv()) {
    std::vector<bool> visible;
    for (std::size_t index : *request) {
      if (GENERATION.load() != generation) break;
      if (index >= guide->steps.size()) {
        visible.push_back(false);
        continue;
      }
      const auto limit = clock.now() + kLookLimit;
      auto look = senses->look(guide->steps[index], [&] {
        return clock.now() >= limit || GENERATION.load() != generation;
      });
      visible.push_back(std::holds_alternative<Look::Found>(look.kind));
    }
    visible.resize(request->size(), false);
    if (!answers->send({std::move(*request), std::move(visible)})) return;
  }
}

}  // namespace recorder_core::journey
