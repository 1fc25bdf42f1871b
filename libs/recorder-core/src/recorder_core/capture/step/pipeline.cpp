#include "recorder_core/capture/step/pipeline.hpp"

#include <mutex>
#include <utility>

#include "base/log.hpp"
#include "base/served.hpp"
#include "recorder_core/capture/element/platform.hpp"
#include "recorder_core/capture/element/probes.hpp"
#include "recorder_core/capture/permissions.hpp"
#include "recorder_core/capture/sample/values.hpp"
#include "recorder_core/capture/screen_capture_kit.hpp"
#include "recorder_core/capture/step_check.hpp"
#include "recorder_core/capture/switched.hpp"
#include "recorder_core/capture/step/keep.hpp"
#include "recorder_core/capture/step/typing_step.hpp"
#include "recorder_core/capture/step/worker.hpp"
#include "recorder_core/session/recording/feedback.hpp"
#include "recorder_core/session/recording/steps.hpp"

namespace recorder_core::capture::step {

namespace rec = session::recording;

std::uint64_t generation() {
  std::lock_guard lock(FRAMES.mutex);
  return FRAMES.store.generation;
}

namespace {

bool recording() { return rec::PHASE.load() == rec::Phase::recording; }
// Work of an older generation, or while not recording, is done no longer.
bool live(std::uint64_t work_generation) { return work_generation == generation() && recording(); }

std::shared_ptr<Services> services() { return services_seam().get(); }

void read_one(Reading reading) {
  if (!live(reading.generation)) return;
  std::optional<element::platform::AsPressed> as_pressed;
  if (reading.windows) as_pressed.emplace(std::move(*reading.windows));
  (void)reading.reply.send(services()->element_at(reading.pid, reading.x, reading.y));
}

void walk_one(Walking walking) {
  if (!live(walking.generation)) return;
  (void)walking.reply.send(services()->fields_at(walking.what));
}

void read_field(FieldReading reading) {
  if (!live(reading.generation)) return;
  const auto s = services();
  std::optional<Rect> place = s->place_of(reading.field);
  if (!place && reading.field.first_read) place = reading.field.first_read->place;
  if (reading.rect_reply.send(place)) (void)reading.read_reply.send(s->describe_field(reading.field));
}

void stage_one(Staged staged) {
  if (auto* keeping = std::get_if<std::unique_ptr<Keeping>>(&staged)) {
    services()->keep(std::move(**keeping));
    return;
  }
  (void)std::get<StagedFlush>(staged).done.send(std::monostate{});
}

void work_one(Job job) {
  if (auto* flush = std::get_if<FlushJob>(&job)) {
    // Waits for room: the stage answers the flush once everything before it was kept.
    (void)stage()->send(Staged{StagedFlush{std::move(flush->done)}});
    return;
  }
  services()->work(std::move(job));
}

base::threads::Served<Job>& clicks_queue() {
  static base::threads::Served<Job> q(kClicks, "", base::threads::each<Job, work_one>);
  return q;
}
base::threads::Served<Staged>& stage_queue() {
  static base::threads::Served<Staged> q(kStage, "", base::threads::each<Staged, stage_one>);
  return q;
}
base::threads::Served<Reading>& reader_queue() {
  static base::threads::Served<Reading> q(kReader, "", base::threads::each<Reading, read_one>);
  return q;
}
base::threads::Served<Walking>& press_walker_queue() {
  static base::threads::Served<Walking> q(kWalker, "", base::threads::each<Walking, walk_one>);
  return q;
}
base::threads::Served<Walking>& walker_queue() {
  static base::threads::Served<Walking> q(kWalker, "", base::threads::each<Walking, walk_one>);
  return q;
}
base::threads::Served<FieldReading>& field_reader_queue() {
  static base::threads::Served<FieldReading> q(kFieldReader, "", base::threads::each<FieldReading, read_field>);
  return q;
}

}  // namespace

Queue<Job> clicks() { return clicks_queue().channel(); }
Queue<Staged> stage() { return stage_queue().channel(); }
Queue<Reading> reader() { return reader_queue().channel(); }
Queue<Walking> press_walker() { return press_walker_queue().channel(); }
Queue<Walking> walker() { return walker_queue().channel(); }
Queue<FieldReading> field_reader() { return field_reader_queue().channel(); }
bool clicks_made() { return clicks_queue().made(); }

void reset_for_tests() {
  {
    std::lock_guard lock(FRAMES.mutex);
    FRAMES.store = FrameStore{};
  }
  {
    std::lock_guard lock(LAST_PRESS.mutex);
    LAST_PRESS.held.reset();
  }
  {
    std::lock_guard lock(LAST_MENU_BAR_ITEM.mutex);
    LAST_MENU_BAR_ITEM.item.reset();
  }
  ASKING.store(false);
  DRAINING.store(false);
  HELD.store(0);
  REFUSED.store(0);
  WAITING.store(0);
}

base::Seam<Services>& services_seam() {
  static base::Seam<Services> seam([] {
    auto s = std::make_shared<Services>();
    s->element_at = element::platform::element_at;
    s->fields_at = [](const WalkTarget& what) { return secure::fields_at(what); };
    s->place_of = [](const typing::Field& field) { return element::place_of(field.element); };
    s->describe_field = typing::describe_field;
    s->keep = keep;
    s->work = step::work;
    s->report_dropped = rec::report_dropped;
    s->close_elsewhere = rec::close_elsewhere;
    s->grab_at = frame::grab_at;
    s->listing = [] { return screen_capture_kit::listing(*clock_seam().get()).has_value(); };
    s->accessibility = [] { return permissions::permission_state().accessibility; };
    s->capture_typing = capture_typing;
    s->waiting_changed = rec::waiting_changed;
    s->read_text = [](const frame::Grabbed& grabbed) { return redact::read_text(grabbed, ocr::RECOGNIZER); };
    s->redact = [](frame::Grabbed grabbed, std::vector<ocr::Line> lines, std::span<const Rect> passwords,
                   unblurred::Unblurred switches) {
      return redact::redact(std::move(grabbed), std::move(lines), passwords, switches, sample::in_force());
    };
    s->upgrade_last = rec::upgrade_last;
    s->record = rec::record;
    s->take_over = rec::take_over;
    s->watch_switch = switched::watch;
    s->recorded = step_check::recorded;
    s->frame_path_for = rec::frame_path_for;
    return s;
  });
  return seam;
}

base::Seam<base::clock::Clock>& clock_seam() {
  static base::Seam<base::clock::Clock> seam(base::clock::shared_system);
  return seam;
}

std::optional<ReplyReceiver<element::Read>> read_soon(std::optional<std::int32_t> pid, std::uint64_t generation,
                                                      double x, double y,
                                                      std::optional<std::vector<windows::Listed>> at_press) {
  auto [reply, answer] = one_slot<element::Read>();
  if (!reader()->try_send(Reading{std::move(reply), pid, x, y, generation, std::move(at_press)})) return std::nullopt;
  return answer;
}

Walk ask_walk(const Queue<Walking>& queue, WalkTarget what, std::uint64_t generation) {
  auto [reply, answer] = one_slot<secure::Fields>();
  auto sent = queue->try_send(Walking{std::move(reply), std::move(what), generation});
  if (sent) return Walk{Walk::Kind::Asked, std::move(answer)};
  return Walk{sent.error() == base::threads::SendError::full ? Walk::Kind::Full : Walk::Kind::Closed, nullptr};
}

void hand_on(Keeping keeping) {
  // Only the worker's thread sends to the stage queue and the stage only takes from it, so
  // room seen here is still there for the send; the keeping is given up only when taken.
  const auto queue = stage();
  if (queue->size() < kStage && !queue->closed()) {
    (void)queue->try_send(Staged{std::make_unique<Keeping>(std::move(keeping))});
    return;
  }
  const bool current = keeping.generation == generation();
  const bool now_recording = recording();
  const auto s = services();
  for (const Taken& taken : keeping.taken) {
    if (std::holds_alternative<std::unique_ptr<PressTaken>>(taken)) {
      if (current) s->report_dropped(keeping.app, now_recording ? rec::DropReason::redactionBehind
                                                                : rec::DropReason::afterStop, 1);
    } else if (current && now_recording && std::get<std::unique_ptr<TypingTaken>>(taken)->unanswered) {
      s->close_elsewhere(keeping.app, rec::EndReason::appNotResponding);
    }
  }
}

namespace {
struct DrainHook {
  std::mutex mutex;
  std::function<void()> hook;
};
DrainHook& drain_hook() {
  static DrainHook held;
  return held;
}
}  // namespace

void set_drain_hook(std::function<void()> hook) {
  std::lock_guard lock(drain_hook().mutex);
  drain_hook().hook = std::move(hook);
}

void drain_captures() {
  base::log::debug("capture::step::drain_captures");
  std::function<void()> hook;
  {
    std::lock_guard lock(drain_hook().mutex);
    hook = drain_hook().hook;
  }
  if (hook) hook();
  if (!clicks_made()) return;
  auto& clock = *clock_seam().get();
  const auto deadline = base::clock::Deadline::after(clock, std::chrono::seconds(3));
  const auto queue = clicks();
  for (;;) {
    auto [done, answer] = one_slot<std::monostate>();
    auto sent = queue->try_send(Job{FlushJob{std::move(done)}});
    if (sent) {
      (void)answer->recv_until(clock, deadline.at);
      return;
    }
    if (sent.error() == base::threads::SendError::closed || deadline.passed(clock)) return;
    clock.sleep_for(std::chrono::milliseconds(20));
  }
}

std::optional<title::Subject> from_the_bar(std::optional<title::Subject> subject,
                                           const std::optional<MenuBarItem>& item,
                                           std::optional<std::int32_t> pid) {
  if (!subject || !item || subject->place || !pid || *pid != item->pid) return subject;
  subject->place = title::Bar{{item->name}};
  return subject;
}

}  // namespace recorder_core::capture::step
