#pragma once
// The recording target: the one the user chose (CHOSEN), what is offered to choose from,
// what a recording would capture now, and, while one runs, the target in use (IN_USE) and
// whether a press belongs to it.
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/json_fields.hpp"
#include "base/names.hpp"
#include "recorder_core/capture/displays.hpp"
#include "recorder_core/capture/target/platform.hpp"
#include "recorder_core/capture/windows.hpp"
#include "shell/app.hpp"

namespace recorder_core::commands {
class Bodies;
}

namespace recorder_core::capture::target {

// ---- The chosen target ------------------------------------------------------------------

enum class Kind { screen, app, window };
constexpr auto names_of(Kind) {
  return base::names<Kind>({{Kind::screen, "screen"}, {Kind::app, "app"}, {Kind::window, "window"}});
}
inline std::string_view code(Kind kind) { return base::code_of(kind); }

struct ChosenDisplay {
  std::string identity;
  bool operator==(const ChosenDisplay&) const = default;
};

struct ChosenApp {
  std::string name;  // empty when the system gave none
  std::optional<std::string> bundle;
  std::optional<std::int32_t> pid;  // picked in this run; never written
  bool operator==(const ChosenApp&) const = default;
};

struct ChosenWindow {
  std::uint32_t number = 0;
  std::int32_t pid = 0;  // the owner
  bool operator==(const ChosenWindow&) const = default;
};

// The three targets live side by side; a pick replaces its own kind's, a switch the kind.
struct Choice {
  std::optional<ChosenDisplay> display;
  std::optional<ChosenApp> app;
  std::optional<ChosenWindow> window;
  Kind kind = Kind::screen;
  bool operator==(const Choice&) const = default;
};

// {"identity"}.
const base::json::Fields<ChosenDisplay>& json_fields(std::type_identity<ChosenDisplay>);
// {"bundle", "name"}, "bundle" left out when none; the pid is not part of it.
const base::json::Fields<ChosenApp>& json_fields(std::type_identity<ChosenApp>);

// What a page picked: {"kind": "screen", "display": key or null}, {"kind": "app", "pid"} or
// {"kind": "window", "window"}.
struct Pick {
  struct Screen {
    std::optional<std::uint32_t> display;
    bool operator==(const Screen&) const = default;
  };
  struct App {
    std::int32_t pid = 0;
    bool operator==(const App&) const = default;
  };
  struct Window {
    std::uint32_t window = 0;
    bool operator==(const Window&) const = default;
  };
  std::variant<Screen, App, Window> value;
  bool operator==(const Pick&) const = default;
};
base::json::Result<Kind> read_kind(const base::json::Value& v);
base::json::Result<Pick> read_pick(const base::json::Value& v);

// A change refused while a count-in or a recording is under way.
enum class UnderWay { UnderWay };
enum class Unpicked { UnderWay, NotOffered };
// The refusal of "choose_target".
enum class PickError { gone };
constexpr auto names_of(PickError) { return base::names<PickError>({{PickError::gone, "gone"}}); }
inline std::string_view code(PickError e) { return base::code_of(e); }

// Changes of CHOSEN never interleave: KEEPING is held across a whole one, before CHOSEN.
inline std::mutex KEEPING;
struct Chosen {
  std::mutex mutex;
  Choice choice;
};
inline Chosen CHOSEN;

Choice chosen();
Kind chosen_kind();

struct Offer;
// The choice with the pick applied; none when the pick names nothing offered.
std::optional<Choice> picked(const Choice& choice, const Pick& pick, const Offer& offer,
                             const std::vector<Running>& running);

namespace detail {
bool change_refused();  // a count-in or a recording is under way
void store_and_tell(const shell::App& app, const Choice& choice);
}  // namespace detail

// The guarded change: refused while a count-in or recording is under way; otherwise the
// change's choice is stored, written to target.json and announced as "target://changed".
template <class E>
std::expected<void, E> keep(const shell::App& app,
                            const std::function<std::expected<Choice, E>(const Choice&)>& change) {
  std::lock_guard keeping(KEEPING);
  const Choice now = chosen();
  if (detail::change_refused()) return std::unexpected(E::UnderWay);
  auto next = change(now);
  if (!next) return std::unexpected(next.error());
  detail::store_and_tell(app, *next);
  return {};
}
// The tray's kind switch: never refused, stored, written and announced even when unchanged.
void switch_to(const shell::App& app, Kind kind);

// ---- Targets offered --------------------------------------------------------------------

struct OfferedDisplay {
  std::uint32_t key = 0;
  std::string name;
  std::optional<std::string> sub;
  displays::Place place;
  std::string identity;  // not written
  bool operator==(const OfferedDisplay&) const = default;
};
struct OfferedApp {
  std::int32_t pid = 0;
  std::string name;
  std::optional<std::string> icon;
  bool operator==(const OfferedApp&) const = default;
};
struct OfferedWindow {
  std::uint32_t id = 0;
  std::int32_t pid = 0;
  std::string app;
  std::optional<std::string> title;
  bool operator==(const OfferedWindow&) const = default;
};
struct Offer {
  std::vector<OfferedDisplay> displays;
  std::vector<OfferedApp> apps;
  std::vector<OfferedWindow> windows;
  bool operator==(const Offer&) const = default;
};
const base::json::Fields<OfferedDisplay>& json_fields(std::type_identity<OfferedDisplay>);
const base::json::Fields<OfferedApp>& json_fields(std::type_identity<OfferedApp>);
const base::json::Fields<OfferedWindow>& json_fields(std::type_identity<OfferedWindow>);
const base::json::Fields<Offer>& json_fields(std::type_identity<Offer>);

// One on-screen window as the offer reads it.
struct Seen {
  windows::Listed window;
  std::optional<std::string> title;
};

// The offer of the moment (icons null) and the running apps it consulted.
std::pair<Offer, std::vector<Running>> offered();
// Apps and windows from the seen windows; no displays.
Offer offer(const std::vector<Seen>& seen, const std::vector<Running>& running, std::int32_t own_pid);
// One per display, in the same order, placed in a 256 by 160 tile.
std::vector<OfferedDisplay> offered_displays(const std::vector<displays::Display>& listed);
// White space runs made one blank, at most 120 characters; none when nothing is left.
std::optional<std::string> shown(const std::optional<std::string>& title);
// (number, owner) of each offered window, in offer order.
std::vector<std::pair<std::uint32_t, std::int32_t>> offered_windows();

// ---- Readiness and the target in use -----------------------------------------------------

// Why the chosen target cannot be recorded now.
enum class Unready { DisplayNotConnected, NoApp, AppNotOpen, NoWindow, WindowClosed };
// The reason's message, looked up in the language in use the first time, then kept.
const std::string& says(Unready reason);

// The chosen target resolved against the system.
struct Resolved {
  struct AnyScreen {
    bool operator==(const AnyScreen&) const = default;
  };
  struct OnDisplay {
    displays::Sought display;
    bool operator==(const OnDisplay&) const = default;
  };
  struct App {
    std::int32_t pid = 0;
    bool operator==(const App&) const = default;
  };
  struct Window {
    std::uint32_t number = 0;
    std::int32_t pid = 0;  // the owner
    bool operator==(const Window&) const = default;
  };
  std::variant<AnyScreen, OnDisplay, App, Window> value = AnyScreen{};
  bool operator==(const Resolved&) const = default;
};

// The few questions readiness asks of the system.
class View {
 public:
  virtual ~View() = default;
  virtual bool alive(std::int32_t pid) const = 0;
  virtual std::optional<Running> running(std::int32_t pid) const = 0;
  virtual std::optional<std::int32_t> with_bundle(std::string_view bundle) const = 0;
  virtual bool window_exists(std::uint32_t number) const = 0;
  virtual std::optional<std::string> title_of(std::uint32_t number) const = 0;
  // None when the display lists cannot be read.
  virtual std::optional<std::vector<displays::Attached>> displays() const = 0;
};
// The live system.
class System final : public View {
 public:
  bool alive(std::int32_t pid) const override;
  std::optional<Running> running(std::int32_t pid) const override;
  std::optional<std::int32_t> with_bundle(std::string_view bundle) const override;
  bool window_exists(std::uint32_t number) const override;
  std::optional<std::string> title_of(std::uint32_t number) const override;
  std::optional<std::vector<displays::Attached>> displays() const override;
};
// Knows of no process, window or display.
class Unknown final : public View {
 public:
  bool alive(std::int32_t) const override { return false; }
  std::optional<Running> running(std::int32_t) const override { return std::nullopt; }
  std::optional<std::int32_t> with_bundle(std::string_view) const override { return std::nullopt; }
  bool window_exists(std::uint32_t) const override { return false; }
  std::optional<std::string> title_of(std::uint32_t) const override { return std::nullopt; }
  std::optional<std::vector<displays::Attached>> displays() const override { return std::nullopt; }
};

// The app's process now: its pid while that still belongs to the app, else the bundle's first.
std::optional<std::int32_t> app_now(const ChosenApp& app, const View& view);
std::expected<Resolved, Unready> resolve(const Choice& choice, const View& view);
// The chosen target against the live system.
using ForRecording = std::expected<Resolved, Unready>;
ForRecording for_recording();

// The target in use; held only to copy or store it, after the session's own lock.
struct InUse {
  std::mutex mutex;
  Resolved target;
};
inline InUse IN_USE;

namespace watch {
// The generation of the target in use: one more at every begin.
inline std::atomic<std::uint64_t> WATCHES{0};
}  // namespace watch

// Makes the target the one in use, then advances WATCHES.
void begin(const Resolved& target);
Resolved in_use();
// The process belongs to the target in use.
bool in_scope(std::int32_t pid);
bool is_regular(std::int32_t pid);
bool is_a_view_service(const std::optional<std::string>& bundle);

// The host app of a press by a service process that draws for another app: the regular app
// whose window is under the point, else the frontmost regular app, else the pid itself.
std::int32_t press_host_if(std::int32_t pid, bool draws, double x, double y,
                           const std::vector<windows::Listed>& on_screen,
                           const std::function<bool(std::int32_t)>& regular,
                           const std::function<std::optional<std::int32_t>()>& regular_in_front);
std::int32_t press_host_if(std::int32_t pid, bool draws, double x, double y);
// The app whose menu a press on the menu-bar agent opened: the frontmost regular app when the
// element hit belongs to it and it is not this program; the pid itself otherwise.
std::int32_t menu_bar_app_if(std::int32_t pid, bool agent, double x, double y,
                             const std::function<std::optional<std::int32_t>()>& regular_in_front,
                             const std::function<std::optional<std::int32_t>(double, double)>& hit_pid,
                             std::int32_t own_pid);
std::int32_t menu_bar_app_of_press(std::int32_t pid, double x, double y);

namespace press {

// What a press is judged against, taken for each press or typing burst.
struct Stack {
  std::optional<frame::DisplayBounds> bounds;  // of the display in use, for a display target
  std::vector<windows::Listed> windows;        // front to back
  Resolved target;
  std::function<bool(std::int32_t)> regular;
  std::function<std::int32_t(std::int32_t, double, double)> menu_bar_host;

  // None while the target in use is the whole screen.
  static std::optional<Stack> now();
};

// Whether the press belongs to the target in use; `named`: the press event carried its pid.
bool takes(const std::optional<Stack>& stack, bool named, std::int32_t pid, double x, double y);
std::optional<windows::Listed> frontmost_at(const std::vector<windows::Listed>& windows, std::int32_t pid,
                                            double x, double y);
// The other window is shown with the target window: itself, one of the same app on a higher
// layer, or one lying within its width whose top edge is within its height.
bool belongs_with(const windows::Listed& target, const windows::Listed& other);
// The numbers of the windows that belong with the target window, in list order.
std::vector<std::uint32_t> kept_with(const std::vector<windows::Listed>& windows,
                                     const windows::Listed& target);

}  // namespace press

// ---- What a recording would capture now ---------------------------------------------------

struct Current {
  Kind kind = Kind::screen;
  std::optional<std::string> name;
  std::optional<std::string> sub;
  std::uint64_t displays = 0;
  std::optional<std::uint32_t> display;
  std::optional<std::string> app;
  std::optional<std::int32_t> pid;
  std::optional<std::uint32_t> window;
  std::optional<std::string> icon;
  std::optional<std::string> unready;
  bool screenOnly = false;
  bool operator==(const Current&) const = default;
};
// Every key, always, in this order.
const base::json::Fields<Current>& json_fields(std::type_identity<Current>);

Current current(const Choice& choice, const View& view);
Current current_now();

// "recording_targets", "current_target", "choose_target", "switch_target" and their types.
void register_commands(commands::Bodies& bodies);

// Tests only: nothing chosen, the whole screen in use.
void reset_for_tests();

}  // namespace recorder_core::capture::target
