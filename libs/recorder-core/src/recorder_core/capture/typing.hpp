#pragma once
// The typing watcher: the text field with the keyboard focus in the recorded application,
// its changes gathered into bursts, and every closed burst handed on to become a step.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/clock.hpp"
#include "base/seam.hpp"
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

// Installs the watcher of value changes in text fields for the recording.
void install(const shell::App& app);
// Removes the typing hook: `discard` drops the open typing burst (it never becomes a step),
// else it is left to become one.
void uninstall(bool discard);
// Removes the typing hook during exit.
void uninstall_at_exit();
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
  Watcher(platform::Observer& observer, std::function<void(TypedBurst)> hand_on);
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
  std::optional<std::int32_t> attached_;
  bool first_ = true;
  platform::Notes notes_;
};

}  // namespace recorder_core::capture::typing
