#include "recorder_core/capture/step/keep.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/log.hpp"
#include "recorder_core/capture/element/labels.hpp"
#include "recorder_core/capture/geometry.hpp"
#include "recorder_core/capture/naming.hpp"
#include "recorder_core/capture/role.hpp"
#include "recorder_core/capture/target.hpp"
#include "recorder_core/capture/target/platform.hpp"
#include "recorder_core/capture/unblurred.hpp"
#include "recorder_core/capture/windows/platform.hpp"
#include "recorder_core/language/language.hpp"

namespace recorder_core::capture::step {

namespace rec = session::recording;
using Kind = frame::CaptureError::Kind;

namespace {

// The generation and phase as they are now, each read on its own.
struct Now {
  bool current = false;
  rec::Phase phase = rec::Phase::idle;
  bool recording() const { return current && phase == rec::Phase::recording; }
};
Now now_for(std::uint64_t work_generation) { return {work_generation == generation(), rec::PHASE.load()}; }

// A gesture dropped for the reason while recording; outside it, counted as after the stop.
void drop(const Keeping& k, const Services& s, rec::DropReason reason) {
  const Now now = now_for(k.generation);
  if (!now.current) return;
  s.report_dropped(k.app, now.phase == rec::Phase::recording ? reason : rec::DropReason::afterStop, 1);
}

void press_frame_failed(const Keeping& k, const Services& s, Kind kind) {
  if (kind == Kind::NotFound) {
    const Now now = now_for(k.generation);
    if (now.recording()) {
      rec::IGNORED_CLICKS.fetch_add(1);
      return;
    }
    return drop(k, s, rec::DropReason::afterStop);
  }
  switch (kind) {
    case Kind::NotRedacted: return drop(k, s, rec::DropReason::notRedacted);
    case Kind::RedactionBehind: return drop(k, s, rec::DropReason::redactionBehind);
    case Kind::NotAllowed: return drop(k, s, rec::DropReason::notAllowed);
    default: return drop(k, s, rec::DropReason::noScreenshot);
  }
}

void end_if_unanswered(const Keeping& k, const Services& s, bool unanswered) {
  if (unanswered && now_for(k.generation).recording()) s.close_elsewhere(k.app, rec::EndReason::appNotResponding);
}

struct AwaitedReading {
  element::Read read;
  bool unanswered = false;
};

AwaitedReading await_reading(const ReplyReceiver<element::Read>& pending) {
  auto& clock = *clock_seam().get();
  auto answer = await_reply(pending, clock, clock.now() + kReadingWait);
  if (answer.value) return {std::move(*answer.value), false};
  return {element::Read{}, !answer.closed};  // a closed channel is an empty reading
}

// The remembered menu-bar item names the next step's menu; then the slot holds this step's.
std::optional<title::Subject> through_the_bar(std::optional<title::Subject> subject, std::optional<std::int32_t> pid,
                                              std::optional<MenuBarItem> next) {
  std::lock_guard lock(LAST_MENU_BAR_ITEM.mutex);
  subject = from_the_bar(std::move(subject), LAST_MENU_BAR_ITEM.item, pid);
  LAST_MENU_BAR_ITEM.item = std::move(next);
  return subject;
}

// The step's app, its name and its version, from the reading's process.
struct AppOf {
  std::optional<std::int32_t> pid;
  std::optional<std::string> name;
  std::optional<std::string> bundle;
  std::optional<std::string> version;
};
AppOf app_of(std::optional<std::int32_t> read_pid) {
  AppOf out{read_pid, {}, {}, {}};
  if (!read_pid) return out;
  if (target::platform::draws_for_another(*read_pid))
    if (auto front = target::platform::regular_in_front()) out.pid = front;
  if (auto running = target::platform::running(*out.pid)) {
    if (!running->name.empty()) out.name = running->name;
    out.bundle = running->bundle;
  }
  out.version = target::platform::version_of(*out.pid);
  return out;
}

// `said_app`: the app name the words start from, the reading's own for a control.
title::Wording worded(title::Gesture gesture, std::optional<title::Subject> subject,
                      std::optional<std::string> said_app, const AppOf& app) {
  const auto switches = unblurred::IN_FORCE.load();
  title::Wording words = title::Wording::leaving_in(language::IN_USE.get(), std::move(gesture), std::move(subject),
                                                    std::move(said_app), switches);
  if (app.name && words.app.name) {
    words.app.name = app.name;
    words.app.bundle_id = app.bundle;
  }
  return title::Wording::versioned(words, app.version ? std::optional<std::string_view>(*app.version) : std::nullopt);
}

// The step's frame and where it was pressed, in the frame's pixels.
FrameRef frame_ref(const frame::Frame& made, std::string_view id) {
  return FrameRef{frame_url(id), made.width,    made.height,
                  made.scale,    made.pad_left, made.pad_top,
                  made.boxes,    element::Rect{made.bounds.x, made.bounds.y, made.bounds.width, made.bounds.height}};
}

geometry::FrameSpace space_of(const frame::Frame& made) {
  return geometry::FrameSpace{static_cast<double>(made.pad_left),
                              static_cast<double>(made.pad_top),
                              static_cast<double>(made.width),
                              static_cast<double>(made.height),
                              made.bounds.x,
                              made.bounds.y,
                              made.bounds.width,
                              made.bounds.height,
                              made.scale};
}

CapturedStep assembled(const frame::Frame& made, std::string_view id, double x, double y, title::Wording words,
                       std::optional<element::ElementInfo> element, const std::optional<Rect>& outline,
                       session::state::Press kind, std::uint64_t captured_at, bool accessibility) {
  CapturedStep step;
  const auto action = words.action;
  step.geometry = geometry::Geometry::of(space_of(made), x, y, outline, action != title::Action::key);
  step.element = std::move(element);
  step.wording = std::move(words);
  step.id = std::string(id);
  step.frame = frame_ref(made, id);
  step.click = {x, y};
  step.kind = kind;
  step.marker_x = (x - made.bounds.x) * made.scale + made.pad_left;
  step.marker_y = (y - made.bounds.y) * made.scale + made.pad_top;
  step.captured_at_ms = captured_at;
  step.accessibility_granted = accessibility;
  return step;
}

// Puts the frame's bytes in the store; the bytes stay shared with the step handed on.
std::pair<FrameStore::Put, SharedBytes> stored(const Keeping& k, std::string id, frame::Frame& made) {
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(made.webp));
  std::lock_guard lock(FRAMES.mutex);
  return {FRAMES.store.put(k.generation, std::move(id), bytes, made.boxes ? &*made.boxes : nullptr), bytes};
}

// Boxed and field hints look at the control's own bounds; none without them.
naming::Around hint_of(const std::optional<naming::Around>& gathered, const std::optional<element::Found>& found) {
  if (!gathered) return {};
  const std::optional<Rect> bounds = found ? found->info.bounds : std::nullopt;
  naming::Around hint = *gathered;
  if (auto* boxed = std::get_if<naming::Around::Boxed>(&hint.place)) {
    if (!bounds) return {};
    boxed->element = *bounds;
  } else if (auto* field = std::get_if<naming::Around::Field>(&hint.place)) {
    if (!bounds) return {};
    field->field = *bounds;
  }
  return hint;
}

session::state::Press kind_of(const tap::Click& click) {
  return {click.right, click.clicks, click.keys.ctrl, click.keys.alt, click.keys.shift, click.keys.cmd};
}
// A chord pressed no button: once, with the modifiers it was held with.
session::state::Press kind_of(const title::Chord& chord) {
  const auto& [ctrl, alt, shift, cmd] = chord.held;
  return {false, 1, ctrl, alt, shift, cmd};
}

bool targets_an_app() { return std::holds_alternative<target::Resolved::App>(target::in_use().value); }

void keep_press(Keeping& k, PressTaken& p, const Services& s) {
  const double x = p.click.x;
  const double y = p.click.y;
  if (!p.chord && p.click.clicks >= 2 && s.upgrade_last(k.app, x, y, kind_of(p.click), p.captured_at)) return;

  const std::string id = p.id;
  auto made = k.picture.frame();
  if (!made) return press_frame_failed(k, s, made.error().kind);

  AwaitedReading reading;
  if (p.chord) {
    // A chord acted on no control.
  } else if (!p.read) {
    reading.read = s.element_at(p.pid, x, y);
    // Only a reading that ran out of time means the app did not answer; no control under
    // the point (an empty area, an app without accessibility) is simply no element.
    reading.unanswered = reading.read.timed_out;
    if (reading.unanswered) reading.read.found.reset();
  } else {
    reading = await_reading(*p.read);
  }
  Trace& trace = k.picture.trace;
  trace.reading = Trace::now();
  // The step's app, host and words judge one window listing, as the press was judged. It ends
  // before the step is stored: recording it may end the recording, and what runs then must see
  // the windows as they are.
  std::optional<windows::platform::SharedListing> listing;
  listing.emplace();
  const element::Read& read = reading.read;
  const std::optional<element::Found>& found = read.found;

  std::optional<naming::Around> gathered;
  if (!p.chord && !reading.unanswered && p.on_target)
    gathered = naming::Around::press(p.pid ? p.pid : read.pid, found, x, y);
  trace.gathered = Trace::now();

  const Rect area{made->bounds.x, made->bounds.y, made->bounds.width, made->bounds.height};
  const std::optional<Rect> outline =
      found ? element::target_bounds(found->info.role, found->info.bounds, area, x, y) : std::nullopt;

  std::optional<title::Subject> subject = found ? std::optional(found->subject) : std::nullopt;
  std::optional<MenuBarItem> next;
  if (!p.chord && subject && subject->role == role::Role::MenuBarItem && found->info.name && read.pid)
    next = MenuBarItem{*found->info.name, *read.pid};
  subject = through_the_bar(std::move(subject), read.pid, std::move(next));

  // A chord reads no control: its app is the one it was pressed in.
  const AppOf app = p.chord ? app_of(p.pid) : app_of(read.pid);
  const title::Gesture gesture =
      p.chord ? title::Gesture::key(*p.chord)
              : title::Gesture::click(title::ClickKind{
                    {p.click.keys.ctrl, p.click.keys.alt, p.click.keys.shift, p.click.keys.cmd}, p.click.clicks,
                    p.click.right});
  title::Wording words = worded(gesture, std::move(subject), p.chord ? app.name : read.app, app);

  const session::state::Press kind = p.chord ? kind_of(*p.chord) : kind_of(p.click);
  const std::optional<element::ElementInfo> element = found ? std::optional(found->info) : std::nullopt;
  CapturedStep step = assembled(*made, id, x, y, std::move(words), element, outline, kind, p.captured_at,
                                p.accessibility);
  if (auto renamed = naming::renamed(step.wording, k.picture.seen, hint_of(gathered, found)))
    step.wording = std::move(*renamed);
  listing.reset();

  auto [put, bytes] = stored(k, id, *made);
  if (put == FrameStore::Put::stale) return;
  if (put == FrameStore::Put::no_boxes) {
    drop(k, s, rec::DropReason::notRedacted);
    return end_if_unanswered(k, s, reading.unanswered);
  }
  s.record(k.app, step, view_of(bytes));
  trace.recorded = Trace::now();
  base::log::debug("capture::step: a press's road: {}", trace.line());

  if (element && element->switch_on && app.pid && !p.chord && kind == session::state::Press{})
    s.watch_switch(k.app, *app.pid, p.captured_at, *element->switch_on, x, y);
  if (read.pid) s.recorded(targets_an_app(), *read.pid, step.wording.app.bundle_id, p.captured_at, x, y);
  end_if_unanswered(k, s, reading.unanswered);
}

void keep_typing(Keeping& k, TypingTaken& t, const Services& s) {
  const std::string id = t.id;
  bool unanswered = t.unanswered || (!t.read && t.read_refused);
  auto made = k.picture.frame();
  if (!made) {
    if (made.error().kind == Kind::NotAllowed) drop(k, s, rec::DropReason::notAllowed);
    return end_if_unanswered(k, s, unanswered);
  }

  AwaitedReading reading;
  if (!t.unanswered && t.read) reading = await_reading(*t.read);
  unanswered = unanswered || reading.unanswered;
  // One listing for the step's app and words, over before the step is stored, as a press's.
  std::optional<windows::platform::SharedListing> listing;
  listing.emplace();
  const element::Read& read = reading.read;
  const std::optional<element::Found>& found = read.found;

  const Rect area{made->bounds.x, made->bounds.y, made->bounds.width, made->bounds.height};
  const std::optional<Rect> outline =
      found ? element::target_bounds(found->info.role, found->info.bounds, area, t.x, t.y) : std::nullopt;
  std::optional<title::Subject> subject =
      through_the_bar(found ? std::optional(found->subject) : std::nullopt, read.pid, std::nullopt);

  const AppOf app = app_of(read.pid);
  title::Wording words = worded(title::Gesture::type(), std::move(subject), read.app, app);
  const std::optional<element::ElementInfo> element = found ? std::optional(found->info) : std::nullopt;
  CapturedStep step = assembled(*made, id, t.x, t.y, std::move(words), element, outline, session::state::Press{},
                                t.captured_at, t.accessibility);

  naming::Around hint;
  if (found) {
    const std::string& role = found->info.role;
    if (role == "AXTextField" || role == "AXSecureTextField" || role == "AXComboBox")
      hint = {naming::Around::Field{read.pid, t.rect}};
  }
  if (auto renamed = naming::renamed(step.wording, k.picture.seen, hint)) step.wording = std::move(*renamed);
  listing.reset();

  auto [put, bytes] = stored(k, id, *made);
  if (put == FrameStore::Put::stale) return;
  if (put == FrameStore::Put::stored) {
    // Near: the burst joins the last step by when it began, not when it was captured.
    const session::state::Joining joining =
        t.again ? session::state::Joining{session::state::Joining::How::Same, t.captured_at}
                : session::state::Joining{session::state::Joining::How::Near, t.field.since.value_or(t.captured_at)};
    if (!s.take_over(k.app, step, view_of(bytes), joining)) s.record(k.app, step, view_of(bytes));
  }
  end_if_unanswered(k, s, unanswered);
}

}  // namespace

std::vector<Rect> typed_into(const Taken& taken) {
  const auto* typing = std::get_if<std::unique_ptr<TypingTaken>>(&taken);
  if (typing == nullptr) return {};
  std::vector<Rect> rects{(*typing)->rect};
  if ((*typing)->place) rects.push_back(*(*typing)->place);
  return rects;
}

void keep(Keeping keeping) {
  keeping.picture.trace.staged = Trace::now();
  const auto s = services_seam().get();
  const Now now = now_for(keeping.generation);
  if (!now.current) return;  // a discarded recording's: nothing is told
  if (now.phase != rec::Phase::recording) {
    if (now.phase == rec::Phase::idle) return;
    for (const Taken& taken : keeping.taken)
      if (std::holds_alternative<std::unique_ptr<PressTaken>>(taken))
        s->report_dropped(keeping.app, rec::DropReason::afterStop, 1);
    return;
  }
  for (const Taken& taken : keeping.taken) {
    auto rects = typed_into(taken);
    keeping.picture.typed.insert(keeping.picture.typed.end(), rects.begin(), rects.end());
  }
  for (Taken& taken : keeping.taken) {
    if (auto* press = std::get_if<std::unique_ptr<PressTaken>>(&taken)) {
      keep_press(keeping, **press, *s);
    } else {
      keep_typing(keeping, *std::get<std::unique_ptr<TypingTaken>>(taken), *s);
    }
  }
}

}  // namespace recorder_core::capture::step
