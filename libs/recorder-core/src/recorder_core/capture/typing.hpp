#pragma once
// The typing watcher: the text field with the keyboard focus in the recorded application,
// its changes gathered into bursts, and every closed burst handed on to become a step.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/clock.hpp"
#include "base/seam.hpp"
#include "recorder_core/capture/assist.hpp"
#include "recorder_core/capture/element.hpp"
#include "recorder_core/capture/element/platform/ax.hpp"
#include "recorder_core/capture/element/reading.hpp"
#include "recorder_core/capture/target.hpp"
#include "recorder_core/capture/typing/platform.hpp"
#include "shell/app.hpp"

namespace recorder_core::capture::typing {

// The reading of a field taken when it got the focus: where it was (when both its position
// and size were read) and what it was.
struct FirstRead {
  std::optional<element::Rect> place;
  element::Read read;
};

// A text field that has or had the keyboard focus. Two fields are the same field when their
// elements are the same element, whatever else they carry.
struct Field {
  std::optional<std::uint64_t> since;  // ms since the epoch the burst in it opened
  element::platform::Ax element = platform::lone_element();
  std::shared_ptr<const FirstRead> first_read;
  std::shared_ptr<const target::press::Stack> stack;  // the windows when the burst opened

  bool operator==(const Field& other) const { return element == other.element; }
};

// A closed burst; `again`: it reopened where the previous burst closed, the field keeping
// the focus in between.
struct TypedBurst {
  bool again = false;
  Field field;
};

// What decides whether a change of a field was typed by the user. Times are wall-clock ms.
struct Bursts {
  struct Open {
    Field field;
    std::uint64_t last_change = 0;
    bool again = false;
  };
  std::optional<std::uint64_t> last_click;
  std::optional<std::uint64_t> last_key;
  std::optional<Field> focused;
  std::optional<Open> open;
  std::optional<Field> closed_field;  // kept only while it stays focused
  std::optional<Field> entered;       // the field the user last moved into
  bool clicked = false;               // a click came after the last focus change

  // The focus moved to `field` (or to none); answers the burst that closed.
  std::optional<TypedBurst> focus(std::optional<Field> field);
  // Forgets everything; answers the open burst.
  std::optional<TypedBurst> stop();
  // Takes the open burst once 1500 ms passed since its last change.
  std::optional<TypedBurst> idle_close(std::uint64_t now);
  // A change of `element` may count: checked before the window stack is taken.
  bool may_open(const element::platform::Ax& element, std::uint64_t now) const;
  // A change of `element` at `now`: extends the open burst or opens one, answering the burst
  // on another field that it closed.
  std::optional<TypedBurst> changed(const element::platform::Ax& element, std::uint64_t now,
                                    std::shared_ptr<const target::press::Stack> stack);
  std::optional<TypedBurst> take(bool keep_closed_field);
};

// The process's bursts; held while they change and while a closed one is handed on.
inline std::mutex BURSTS;
inline Bursts STATE;

// The app whose text fields the typing watcher observes; 0 for none.
inline std::atomic<std::int32_t> KEYBOARD{0};

// Wall-clock ms now, 0 before the epoch.
std::uint64_t now_ms();
base::Seam<base::clock::Clock>& clock_seam();

// What the watcher asks of the rest of the program, replaced by tests.
struct Asking {
  std::function<std::optional<std::int32_t>()> focused_app;
  std::function<bool(std::int32_t pid)> excludes;  // never recorded
  std::function<bool(std::int32_t pid)> in_scope;
  std::function<std::optional<base::clock::Duration>(std::int32_t pid, assist::TypingHint typing)> touch;
  std::function<void(const shell::App&, TypedBurst)> observe_typing;  // runs under BURSTS
};
base::Seam<Asking>& asking_seam();

// The app whose fields are watched: the focused one, unless it is this process, never
// recorded, or outside the recording target.
std::optional<std::int32_t> watchable(std::optional<std::int32_t> focused, const Asking& asking);

// Starts the typing thread for the recording; nothing when one runs.
void install(const shell::App& app);
// Ends the typing thread: `discard` drops the open burst (it never becomes a step), else its
// last act hands the burst on.
void uninstall(bool discard);
// The same at exit: the thread gets 250 ms to end, then is left behind; its burst is dropped.
void uninstall_at_exit();
inline constexpr base::clock::Duration kExitWait = std::chrono::milliseconds(250);
// How long one slice of the observer lasts at most.
inline constexpr base::clock::Duration kSlice = std::chrono::milliseconds(250);
// How long a pass rests when no observer is attached.
inline constexpr base::clock::Duration kRest = std::chrono::milliseconds(250);
// A key went down without Control or Command (event tap thread).
void on_key();
// A click or chord closes the open burst: `press` runs with it under BURSTS and its answer is
// the result.
bool on_click(const std::function<bool(std::optional<TypedBurst>)>& press);
// The same for a press that is not recorded: the burst still becomes its own step.
void on_click(const shell::App& app);
// The field read now; its first reading when it is gone.
element::Read describe_field(const Field& field);

// One watcher's passes over its observer; the thread drives it, tests call it directly.
// `hand_on` runs under BURSTS with each closed burst.
class Watcher {
 public:
  // Notifications left once `stop` is set are not handled.
  Watcher(platform::Observer& observer, std::function<void(TypedBurst)> hand_on,
          const std::atomic<bool>* stop = nullptr);
  ~Watcher();
  // Watches `pid` (none: nothing); attaches or detaches as needed and applies its focus.
  void watch(std::optional<std::int32_t> pid);
  std::optional<std::int32_t> attached() const { return attached_; }
  void idle_close();
  // One slice of the observer, then its notifications handled in order.
  platform::Slice slice();
  void handle(const platform::Noted& noted);
  // The last act: detaches and closes the open burst.
  void finish();

 private:
  void apply_focus(std::optional<Field> field);
  void value_changed(const element::platform::Ax& element);
  std::optional<Field> focused_field() const;
  void hand(std::optional<TypedBurst> burst);

  platform::Observer& observer_;
  std::function<void(TypedBurst)> hand_on_;
  const std::atomic<bool>* stop_;
  std::optional<std::int32_t> attached_;
  bool first_ = true;
  platform::Notes notes_;
};

namespace platform {

// The running typing thread's flags, shared with it. `quiet`: closed bursts are dropped.
struct Flags {
  std::atomic<bool> stop{false};
  std::atomic<bool> quiet{false};
  std::mutex mutex;
  std::condition_variable_any changed;  // stop set, or the thread finished
  bool finished = false;

  void set_stop();
  // Rests on the clock until `d` passed or stop is set.
  void rest(base::clock::Clock& clock, base::clock::Duration d);
};

// The typing thread; dropping it sets stop and joins the thread.
struct Watch {
  std::shared_ptr<Flags> flags;
  std::jthread thread;

  Watch(std::shared_ptr<Flags> f, std::jthread t) : flags(std::move(f)), thread(std::move(t)) {}
  Watch(Watch&&) = default;
  Watch& operator=(Watch&&) = default;
  ~Watch();
};

// Spawns "travoline-typing"; none when the system gave no thread.
std::optional<Watch> open(const shell::App& app);
// The thread's body: a pass over the focused app, its idle close and one slice, until stop.
void serve(const shell::App& app, const std::shared_ptr<Flags>& flags);

}  // namespace platform

// The typing thread, at most one. Released before BURSTS is taken; the thread never takes it.
struct Watching {
  std::mutex mutex;
  std::optional<platform::Watch> watch;
};
inline Watching WATCH;

}  // namespace recorder_core::capture::typing
