#include "recorder_core/capture/step/typing_step.hpp"

#include <utility>

#include "base/ids.hpp"
#include "recorder_core/capture/step/observe.hpp"
#include "recorder_core/capture/step/worker.hpp"

namespace recorder_core::capture::step {

namespace rec = session::recording;

namespace {

bool typing_live(std::uint64_t job_generation) {
  return job_generation == generation() && rec::PHASE.load() == rec::Phase::recording;
}

// Where the field was when the burst closed, as the field reader answered it.
struct Settled {
  std::optional<Rect> rect;
  std::optional<ReplyReceiver<element::Read>> read;
  bool read_refused = false;
  bool unanswered = false;
};

Settled settle_rect(const typing::Field& field, std::uint64_t job_generation) {
  const std::optional<Rect> place = field.first_read ? field.first_read->place : std::nullopt;
  auto [rect_reply, rect_answer] = one_slot<std::optional<Rect>>();
  auto [read_reply, read_answer] = one_slot<element::Read>();
  auto sent = field_reader()->try_send(
      FieldReading{field, std::move(rect_reply), std::move(read_reply), job_generation});
  Settled settled;
  if (!sent) {
    // Not asked: a full queue means the app is not keeping up; a gone reader means nothing.
    settled.rect = place;
    settled.read_refused = sent.error() == base::threads::SendError::full;
    settled.unanswered = settled.read_refused;
    return settled;
  }
  settled.read = read_answer;
  auto& clock = *clock_seam().get();
  Awaited<std::optional<Rect>> answer = await_reply(rect_answer, clock, clock.now() + kFieldReadWait);
  if (answer.value) {
    settled.rect = *answer.value;
  } else if (answer.closed) {
    if (typing_live(job_generation)) settled.rect = place;
  } else {
    settled.unanswered = true;
    settled.rect = place;
  }
  return settled;
}

// The pid the typing belongs to: the field's, or for a process that only draws for another
// app, the frontmost regular app.
std::optional<std::int32_t> typing_pid(const typing::Field& field, const Observing& o) {
  if (!field.first_read || !field.first_read->read.pid) return std::nullopt;
  const std::int32_t pid = *field.first_read->read.pid;
  if (o.draws_for_another(pid)) {
    if (auto front = o.regular_in_front()) return front;
  }
  return pid;
}

std::optional<frame::DisplayBounds> target_window_bounds(const std::optional<target::press::Stack>& stack) {
  if (!stack) return std::nullopt;
  const auto* window = std::get_if<target::Resolved::Window>(&stack->target.value);
  if (window == nullptr) return std::nullopt;
  for (const windows::Listed& listed : stack->windows)
    if (listed.number == window->number) return listed.bounds;
  return std::nullopt;
}

bool in_shot(const Picture& picture, double x, double y) {
  if (!picture.shot || !picture.shot->has_value()) return false;
  const frame::DisplayBounds& b = (*picture.shot)->bounds;
  return inside(Rect{b.x, b.y, b.width, b.height}, x, y);
}

}  // namespace

void capture_typing(const shell::App& app, TypedBurst burst, std::uint64_t job_generation, Keeping* keeping) {
  if (!typing_live(job_generation)) return;
  const auto s = services_seam().get();
  const auto o = observing_seam().get();
  Settled settled = settle_rect(burst.field, job_generation);
  const auto not_captured = [&] {
    if (settled.unanswered && typing_live(job_generation))
      s->close_elsewhere(app, rec::EndReason::appNotResponding);
  };
  if (!settled.rect) return not_captured();
  const Rect rect = *settled.rect;
  const double x = rect.x + rect.width * 0.5;
  const double y = rect.y + rect.height * 0.5;

  const std::vector<OwnSurface> own = own_ui(app, shot_leaves_windows_out());
  for (const OwnSurface& surface : own)
    if (inside(surface.rect, x, y)) return not_captured();

  std::optional<target::press::Stack> stack;
  if (burst.field.stack) {
    stack = *burst.field.stack;
  } else {
    stack = o->stack();
  }
  const std::optional<std::int32_t> pid = typing_pid(burst.field, *o);
  if (!o->takes(stack, pid.has_value(), pid.value_or(0), x, y) || (pid && o->excludes(*pid))) return not_captured();

  const std::optional<Rect> place = burst.field.first_read ? burst.field.first_read->place : std::nullopt;
  std::vector<Rect> passwords;
  if (place && typed_a_password(burst.field)) passwords = {*place, rect};

  auto typed = std::make_unique<TypingTaken>();
  typed->again = burst.again;
  typed->field = std::move(burst.field);
  typed->place = place;
  typed->read = std::move(settled.read);
  typed->read_refused = settled.read_refused;
  typed->id = base::ids::random_id();
  typed->x = x;
  typed->y = y;
  typed->rect = rect;
  typed->captured_at = now_ms();
  typed->accessibility = s->accessibility();
  typed->unanswered = settled.unanswered;

  if (keeping != nullptr && in_shot(keeping->picture, x, y)) {
    keeping->picture.fill_also(passwords);
    keeping->taken.emplace_back(std::move(typed));
    return;
  }

  const auto hints = [&, window = target_window_bounds(stack)] {
    frame::Hints h;
    h.window_bounds = window;
    h.own_windows = own_windows(own_ui(app, shot_leaves_windows_out()));
    return h;
  };
  frame::Hints first_hints;
  first_hints.window_bounds = target_window_bounds(stack);
  first_hints.own_windows = own_windows(own);
  Shot shot = shot_at(app, job_generation, *s, hints, first_hints, x, y);

  Picture picture;
  picture.generation = job_generation;
  picture.passwords->rects = std::move(passwords);
  // The walk starts from the app typed into.
  picture.passwords->walks.push_back(ask_walk(walker(), secure::FocusedApp{pid}, job_generation));
  admit_shot(picture, std::move(shot));

  Keeping own_keeping{app, std::move(picture), {}, job_generation};
  own_keeping.taken.emplace_back(std::move(typed));
  hand_on(std::move(own_keeping));
}

}  // namespace recorder_core::capture::step
