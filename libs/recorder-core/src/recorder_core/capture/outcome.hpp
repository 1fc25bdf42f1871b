#pragma once
// What a click opened: a dialog, a window or a menu. After a single click the watcher thread
// compares the windows on screen with those at the press for a short while, asks the
// accessibility interface what a new window of the clicked app is, and tells the session.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.hpp"
#include "base/names.hpp"
#include "base/seam.hpp"
#include "base/served.hpp"
#include "base/threads.hpp"
#include "recorder_core/capture/element.hpp"
#include "recorder_core/capture/element/answer.hpp"
#include "recorder_core/capture/windows.hpp"
#include "shell/app.hpp"

namespace recorder_core::capture::outcome {

enum class Outcome { dialog, window, menu };

// The JSON string of each outcome.
constexpr auto names_of(Outcome) {
  return base::names<Outcome>(
      {{Outcome::dialog, "dialog"}, {Outcome::window, "window"}, {Outcome::menu, "menu"}});
}
constexpr std::string_view code(Outcome outcome) { return base::code_of(outcome); }

// Pop-up menus are shown at this window level.
inline constexpr std::int64_t kMenuLevel = 101;
// How long a click's watch stays open (after the last click of a double click).
inline constexpr base::clock::Duration kWatchFor = std::chrono::milliseconds(1200);
inline constexpr base::clock::Duration kLookEvery = std::chrono::milliseconds(50);
// A new window is asked about at most this many times in one watch or snapshot.
inline constexpr std::uint32_t kTries = 4;
inline constexpr std::size_t kQueued = 4;
// How far an element's frame may lie from the window's bounds and still be that window.
inline constexpr double kSlack = 2.0;

// The one live watch.
struct Live {
  std::uint64_t id = 0;
  base::clock::Instant deadline;
};
struct LiveWatch {
  std::mutex mutex;
  std::optional<Live> live;
  std::uint64_t last_id = 0;  // ids never repeat in a process
  // No watch is live any more: a single click, a key chord or a drag's release ended it.
  void end() {
    std::lock_guard lock(mutex);
    live.reset();
  }
};
inline LiveWatch LIVE;

// One press handed to the watcher thread.
struct Watching {
  shell::App app;
  std::vector<std::uint32_t> ignore;  // the windows on screen at the press
  double x = 0;
  double y = 0;
  std::uint64_t pressed_at = 0;  // ms since the epoch
  std::uint64_t id = 0;
  std::int32_t pid = 0;            // the press's host app
  bool from_the_menu_bar = false;  // the host is the menu-bar agent
};

// How often one window has been asked about.
struct Tried {
  std::uint32_t number = 0;
  std::uint32_t tries = 0;
  bool operator==(const Tried&) const = default;
};
using Seen = std::vector<Tried>;

// What the watcher calls outside capture, replaced by tests.
struct Services {
  std::function<void(const shell::App&, std::uint64_t since, Outcome, double x, double y)> outcome_seen;
};
base::Seam<Services>& services_seam();
// The clock the watches' deadlines and looks run on.
base::Seam<base::clock::Clock>& clock_seam();

// A single click that press observation took: a new live watch, handed to the watcher without
// waiting; dropped when 4 watches are already queued.
void begin(const shell::App& app, std::uint64_t pressed_at, std::int32_t pid,
           const std::vector<windows::Listed>& on_screen, double x, double y);
// `begin` up to the hand-over: the new live watch, and the watch it would queue.
Watching begun(const shell::App& app, std::uint64_t pressed_at, std::int32_t pid,
               const std::vector<windows::Listed>& on_screen, double x, double y);
// A further click of a double click: the live watch stays open 1.2 s from now.
void carry_on();
// The watcher thread's loop: one watch after the other, until the channel closes.
void watch_presses(base::threads::Channel<Watching>& from);
// The watcher's queue; its first use starts the watcher thread (unnamed).
// Defined beside the loop, so readers of `Outcome` alone (the step records) link no watcher.
extern base::threads::Served<Watching> WATCHER;

// An app's accessibility role and subrole.
struct Role {
  std::string role;
  std::optional<std::string> subrole;
  bool operator==(const Role&) const = default;
};
std::optional<Role> role_of(const element::Ax& element);
// A sheet is a dialog; a window is a dialog or a standard window by its subrole.
std::optional<Outcome> kind_of_element(const element::Ax& element);
// The first element whose frame lies within 2 points of the rectangle on every side.
std::optional<element::Ax> matching(std::span<const element::Ax> elements, const element::Rect& rect);
// The app's window at the rectangle, else a sheet of one of its windows there.
std::optional<Outcome> kind_of_window(const element::Ax& app, const element::Rect& rect);
// A menu when a window not on screen before is at the pop-up-menu level.
std::optional<Outcome> opened_from_the_menu_bar(std::span<const std::uint32_t> ignore,
                                                const std::vector<windows::Listed>& on_screen);
// The first new window of the app that tells what it is: a menu by its level, else by asking
// the accessibility interface, each window at most 4 times (`seen` keeps the count).
std::optional<Outcome> first_opened(std::span<const std::uint32_t> ignore,
                                    const std::vector<windows::Listed>& on_screen, std::int32_t pid,
                                    Seen& seen);

// The windows on screen now, to learn later what a click opened (the guided runs' form).
struct Since {
  std::vector<std::uint32_t> ignore;
  Seen seen;
  std::int32_t pid = 0;

  static Since now(std::int32_t pid);
  // What opened since the snapshot, from one look.
  std::optional<Outcome> what_opened();
  // Whether the first thing that opened is the one wanted.
  bool opened(Outcome wanted);
};

}  // namespace recorder_core::capture::outcome

namespace recorder_core::capture::outcome::platform {

// What the app's window with those bounds is, asked through its accessibility element.
std::optional<Outcome> kind_of(std::int32_t pid, const windows::Listed& window);

}  // namespace recorder_core::capture::outcome::platform
