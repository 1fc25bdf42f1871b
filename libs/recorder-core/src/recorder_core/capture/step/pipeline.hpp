#pragma once
// The step pipeline: the bounded queues between the event tap and the stage thread, the
// threads behind them, the generation that voids stale work, and the hand-off to the stage.
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/clock.hpp"
#include "base/seam.hpp"
#include "base/threads.hpp"
#include "recorder_core/capture/element.hpp"
#include "recorder_core/capture/element/reading.hpp"
#include "recorder_core/capture/frame.hpp"
#include "recorder_core/capture/redact/redacted.hpp"
#include "recorder_core/capture/secure.hpp"
#include "recorder_core/capture/step.hpp"
#include "recorder_core/capture/step/picture.hpp"
#include "recorder_core/capture/step/reply.hpp"
#include "recorder_core/capture/step/store.hpp"
#include "recorder_core/capture/tap.hpp"
#include "recorder_core/capture/title.hpp"
#include "recorder_core/capture/typing.hpp"
#include "recorder_core/capture/windows.hpp"
#include "recorder_core/session/recording.hpp"
#include "recorder_core/session/recording/ends.hpp"
#include "shell/app.hpp"

namespace recorder_core::capture::step {

using WalkTarget = secure::WalkTarget;

// ---- Messages

// A typing burst closed by the typing watcher.
using TypedBurst = typing::TypedBurst;

struct PressTaken {
  std::optional<ReplyReceiver<element::Read>> read;
  std::string id;
  std::optional<std::int32_t> pid;
  tap::Click click;
  std::optional<title::Chord> chord;
  std::uint64_t captured_at = 0;
  bool on_target = true;
  bool accessibility = false;
};
struct TypingTaken {
  bool again = false;  // the burst went on in the field of the previous typing step
  typing::Field field;
  std::optional<Rect> place;  // the field's frame when it got focus
  std::optional<ReplyReceiver<element::Read>> read;
  bool read_refused = false;  // without a read: the field reader's queue was full
  std::string id;
  double x = 0;  // the field's centre
  double y = 0;
  Rect rect;  // the field when the burst closed
  std::uint64_t captured_at = 0;
  bool accessibility = false;
  bool unanswered = false;  // the typed-into app did not answer the field reading in time
};
using Taken = std::variant<std::unique_ptr<PressTaken>, std::unique_ptr<TypingTaken>>;

// The fields a gesture typed into: a burst's field when it closed, then where it was when it
// got focus; a press typed into none.
std::vector<Rect> typed_into(const Taken& taken);

struct Keeping {
  shell::App app;
  Picture picture;
  std::vector<Taken> taken;
  std::uint64_t generation = 0;
};

struct Pressed {
  std::optional<Rect> window;
  shell::App app;
  std::optional<TypedBurst> burst;
  std::optional<ReplyReceiver<element::Read>> read;
  Walk walk;
  std::optional<std::int32_t> pid;
  tap::Click click;
  std::optional<title::Chord> chord;
  std::uint64_t generation = 0;
  bool on_target = true;
  Trace trace;
};

struct TypingJob {
  TypedBurst burst;
  shell::App app;
  std::uint64_t generation = 0;
};
struct FlushJob {
  ReplySender<std::monostate> done;
};
using Job = std::variant<std::unique_ptr<Pressed>, TypingJob, FlushJob>;

struct StagedFlush {
  ReplySender<std::monostate> done;
};
using Staged = std::variant<std::unique_ptr<Keeping>, StagedFlush>;

struct Reading {
  ReplySender<element::Read> reply;
  std::optional<std::int32_t> pid;
  double x = 0;
  double y = 0;
  std::uint64_t generation = 0;
  // The window server's listing at the press; the control is read as it was then.
  std::optional<std::vector<windows::Listed>> windows;
};

struct Walking {
  ReplySender<secure::Fields> reply;
  WalkTarget what;
  std::uint64_t generation = 0;
};

struct FieldReading {
  typing::Field field;
  ReplySender<std::optional<Rect>> rect_reply;
  ReplySender<element::Read> read_reply;
  std::uint64_t generation = 0;
};

struct HeldPress {
  std::optional<windows::Listed> under;
  double x = 0;
  double y = 0;
  std::uint64_t generation = 0;
};

// ---- Queues, each made with its thread by its first use and never closed

inline constexpr std::size_t kClicks = 80;
inline constexpr std::size_t kStage = 64;
inline constexpr std::size_t kReader = 80;
inline constexpr std::size_t kWalker = 80;
inline constexpr std::size_t kFieldReader = 4;

template <class T>
using Queue = std::shared_ptr<base::threads::Channel<T>>;

Queue<Job> clicks();
Queue<Staged> stage();
Queue<Reading> reader();
Queue<Walking> press_walker();
Queue<Walking> walker();
Queue<FieldReading> field_reader();
// Whether the worker's queue was ever made.
bool clicks_made();

// ---- Process-wide values

std::uint64_t generation();

struct LastPress {
  std::mutex mutex;
  std::optional<HeldPress> held;
};
inline LastPress LAST_PRESS;

struct MenuBarItem {
  std::string name;
  std::int32_t pid = 0;
};
struct LastMenuBarItem {
  std::mutex mutex;
  std::optional<MenuBarItem> item;
};
inline LastMenuBarItem LAST_MENU_BAR_ITEM;

// Gestures let into the queue while ASKING is set.
inline std::atomic<std::uint64_t> HELD{0};
// Generation + 1 of the recording whose screen capture was given up; 0 for none.
inline std::atomic<std::uint64_t> REFUSED{0};

// Tests: the values above back to their start (the queues and their threads stay).
void reset_for_tests();

// ---- What the pipeline's threads call, replaced by tests

struct Services {
  std::function<element::Read(std::optional<std::int32_t> pid, double x, double y)> element_at;
  std::function<secure::Fields(const WalkTarget& what)> fields_at;
  std::function<std::optional<Rect>(const typing::Field& field)> place_of;
  std::function<element::Read(const typing::Field& field)> describe_field;
  std::function<void(Keeping keeping)> keep;
  std::function<void(Job job)> work;  // the step worker's handling of a press or typing job
  std::function<void(const shell::App&, session::recording::DropReason, std::uint64_t)> report_dropped;
  std::function<void(const shell::App&, session::recording::EndReason)> close_elsewhere;
  // What the step worker asks of the system and the session.
  std::function<std::expected<frame::Grabbed, frame::CaptureError>(const frame::Hints&, double x, double y)> grab_at;
  std::function<bool()> listing;  // the system lists shareable content: screenshots are allowed
  std::function<bool()> accessibility;
  std::function<void(const shell::App&, TypedBurst, std::uint64_t generation, Keeping*)> capture_typing;
  std::function<void(const shell::App&)> waiting_changed;
  // What keeping a step asks of redaction and the session.
  std::function<ocr::Answer(const frame::Grabbed&)> read_text;
  std::function<std::expected<redact::Redacted, ocr::Unread>(frame::Grabbed, std::vector<ocr::Line>,
                                                             std::span<const Rect>, unblurred::Unblurred)>
      redact;
  std::function<bool(const shell::App&, double x, double y, const session::state::Press&, std::uint64_t at)>
      upgrade_last;
  std::function<void(const shell::App&, const CapturedStep&, std::string_view frame)> record;
  std::function<bool(const shell::App&, const CapturedStep&, std::string_view frame, session::state::Joining)>
      take_over;
  std::function<void(const shell::App&, std::int32_t pid, std::uint64_t pressed_at, bool on, double x, double y)>
      watch_switch;
  std::function<void(bool app_target, std::int32_t pid, std::optional<std::string> app, std::uint64_t at, double x,
                     double y)>
      recorded;
  std::function<std::optional<std::filesystem::path>(std::string_view id)> frame_path_for;
};
base::Seam<Services>& services_seam();
// The clock every pipeline wait runs on.
base::Seam<base::clock::Clock>& clock_seam();

// ---- Entry points

// Asks the element reader about the point without waiting; none when its queue refused. Given
// the press's window listing, the reader skips windows the press opened.
std::optional<ReplyReceiver<element::Read>> read_soon(std::optional<std::int32_t> pid, std::uint64_t generation,
                                                      double x, double y,
                                                      std::optional<std::vector<windows::Listed>> at_press = {});
// Asks a walker without waiting (the caller has started it by taking its queue).
Walk ask_walk(const Queue<Walking>& queue, WalkTarget what, std::uint64_t generation);
// Hands a finished gesture to the stage thread; a full queue accounts for each gesture.
void hand_on(Keeping keeping);

// The subject with the previous step's menu-bar item as its menu path, when the subject says
// nothing of a menu and the pid is the item's.
std::optional<title::Subject> from_the_bar(std::optional<title::Subject> subject,
                                           const std::optional<MenuBarItem>& item,
                                           std::optional<std::int32_t> pid);

// Runs `work` on the main thread and waits at most `kMainThreadWait` for its answer; the
// fallback answers otherwise.
inline constexpr base::clock::Duration kMainThreadWait = std::chrono::milliseconds(250);
template <class T>
T ask_main_thread(const shell::App& app, std::function<T(shell::App&)> work, std::function<T()> fallback) {
  auto answer = std::make_shared<std::optional<T>>();
  auto lock = std::make_shared<std::mutex>();
  auto& clock = *clock_seam().get();
  const bool ran = app.run_on_main_and_wait(
      [answer, lock, work = std::move(work)](shell::App& main) {
        T value = work(main);
        std::lock_guard held(*lock);
        *answer = std::move(value);
      },
      clock, clock.now() + kMainThreadWait);
  std::lock_guard held(*lock);
  if (!ran || !*answer) return fallback();
  return std::move(**answer);
}

}  // namespace recorder_core::capture::step
