#pragma once
// The event tap that a recording switches on and off, and the click point a step carries.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/json_fields.hpp"
#include "base/clock.hpp"
#include "base/names.hpp"
#include "base/seam.hpp"
#include "base/threads.hpp"
#include "recorder_core/capture/title/phrase.hpp"
#include "shell/app.hpp"

namespace recorder_core::session::recording {
enum class DropReason;
enum class EndReason;
}  // namespace recorder_core::session::recording

namespace recorder_core::capture::tap {

// A click point, in global screen points.
struct ClickPayload {
  double x = 0;
  double y = 0;
  bool operator==(const ClickPayload&) const = default;
};
// "x", "y", each null when not finite.
const base::json::Fields<ClickPayload>& json_fields(std::type_identity<ClickPayload>);

// Modifier keys held at a press, read from the event flags by bit.
struct ModifierKeys {
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool cmd = false;
  static ModifierKeys of_flags(std::uint64_t flags) {
    return {(flags & 0x40000) != 0, (flags & 0x80000) != 0, (flags & 0x20000) != 0, (flags & 0x100000) != 0};
  }
  bool operator==(const ModifierKeys&) const = default;
};

// A button press as the tap hands it on, in global screen points.
struct Click {
  double x = 0;
  double y = 0;
  ModifierKeys keys;
  std::uint32_t clicks = 1;
  bool right = false;
  bool operator==(const Click&) const = default;
};

// Why a tap did not start; shown by its words.
enum class StartError { Refused, NotSetUp, NotStarted };
constexpr auto names_of(StartError) {
  using E = StartError;
  return base::names<E>({{E::Refused, "Refused"}, {E::NotSetUp, "NotSetUp"}, {E::NotStarted, "NotStarted"}});
}
inline std::string_view code(StartError error) { return base::code_of(error); }
// The error's words in the language in use.
std::string text(StartError error);

// What a forwarding tap sends per button press.
struct Press {
  double x = 0;
  double y = 0;
  bool operator==(const Press&) const = default;
};

// A running tap. Dropping it stops its thread and waits for it to end.
class TapSession {
 public:
  virtual ~TapSession() = default;
  virtual bool is_live() const = 0;
};

// The one recording tap of the process.
struct Watcher {
  std::mutex mutex;
  std::unique_ptr<TapSession> session;
};
inline Watcher WATCHER;

// Button presses the tap could not queue and has not reported yet.
inline std::atomic<std::uint64_t> UNREPORTED_DROPS{0};

// Starts the listen-only event tap for the recording; a live tap is kept as it is.
std::expected<void, StartError> install(const shell::App& app);
// Tests: what the next installs answer instead of starting a tap; none to start one.
void set_install_answer(std::optional<StartError> error);

// Removes the event tap, after its queued events were handed on; harmless when there is none.
void uninstall();

// What a recording tap hands its events to, replaced by tests.
struct Receivers {
  std::function<void(const shell::App&, const Click&, std::optional<std::int32_t> pid)> observe_click;
  std::function<void(const shell::App&, double x, double y)> observe_release;
  std::function<void(const shell::App&, const title::Chord&, std::optional<std::int32_t> pid, double x, double y)>
      observe_chord;
  std::function<void()> on_key;
  std::function<void(const shell::App&, session::recording::DropReason, std::uint64_t)> report_dropped;
  std::function<void(const shell::App&, session::recording::EndReason)> close_elsewhere;
  std::function<bool()> chords_on;
  std::function<bool()> listen_granted;
};
base::Seam<Receivers>& receivers_seam();
// The clock the opener waits on.
base::Seam<base::clock::Clock>& clock_seam();

namespace platform {

// One message from the tap callback to the delivering code.
struct Observed {
  enum class Tag : std::uint8_t { ButtonDown, ButtonUp, Key, Chord, Disabled };
  Tag tag = Tag::ButtonDown;
  bool right = false;
  double x = 0;
  double y = 0;
  std::int64_t click_state = 0;
  std::uint64_t flags = 0;
  std::int64_t pid = 0;
  std::int64_t key_code = 0;
  bool by_user = false;
};
inline constexpr std::size_t kObservedSlots = 64;
// How long the opener waits for the tap thread to report.
inline constexpr base::clock::Duration kStartWait = std::chrono::seconds(5);

// The mask a tap asks for.
std::uint64_t mask_for(bool recording, bool chords_on, bool listen_granted);
// The pid an event names, when it is a process id.
std::optional<std::int32_t> pid_of(std::int64_t pid);

using Forward = std::shared_ptr<base::threads::Channel<Press>>;
// Starts a tap thread, in recording mode without a forward channel, and waits for it to run.
std::expected<std::unique_ptr<TapSession>, StartError> open_with(const shell::App& app, Forward forward);
// Tap threads that did not report in time, were given up and have not ended yet.
int given_up_threads();
// Hands on what the callback queued; true when the tap's disabled notice was met.
bool deliver(const shell::App& app, base::threads::Channel<Observed>& observed, const Forward& forward);

}  // namespace platform

}  // namespace recorder_core::capture::tap
