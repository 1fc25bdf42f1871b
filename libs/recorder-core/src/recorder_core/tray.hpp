#pragma once
// The tray: one icon in the menu bar with its title, tooltip and menu, whose first line tells
// the recording's state; its shared state, the status line, the icons, and what a click on the
// icon or a choice of the menu does.
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/clock.hpp"
#include "base/seam.hpp"
#include "recorder_core/capture/element.hpp"
#include "recorder_core/host.hpp"
#include "recorder_core/session/recording.hpp"
#include "shell/app.hpp"
#include "shell/tray.hpp"

namespace recorder_core::tray {

// ---- Shared state

// Until when (ms since the Unix epoch) the next observed click belongs to the tray; 0: none.
inline std::atomic<std::uint64_t> MENU_CLICK_UNTIL{0};
// The tray's menu is on screen.
inline std::atomic<bool> MENU_OPEN{false};
// Where the tray icon was last seen, in points with a top-left origin.
using Rect = capture::element::Rect;
struct IconRect {
  std::mutex mutex;
  std::optional<Rect> rect;
};
inline IconRect ICON_RECT;

// The reason the last start was refused, shown in the status line.
struct Refusal {
  std::string line;
  bool while_stopped = false;  // the phase was stopped when it was refused
  bool operator==(const Refusal&) const = default;
};

// What install made: the icon and its menu as it stands, both of slot 3's items kept.
struct Handles {
  std::shared_ptr<shell::tray::Tray> tray;
  std::string icon;
  shell::tray::TrayMenu menu;  // as shown, slot by slot
  shell::tray::Entry record;
  shell::tray::Entry record_again;
  bool record_again_shown = false;
  bool attached = false;  // the menu is on the icon (for good, or while shown)
};

inline constexpr std::string_view ICON_ID = "travoline";
inline constexpr std::string_view STATUS_ID = "travoline.status";
inline constexpr std::string_view RECORD_ID = "travoline.record";
inline constexpr std::string_view RECORD_AGAIN_ID = "travoline.record-again";
inline constexpr std::string_view PAUSE_ID = "travoline.pause";
inline constexpr std::string_view STEPS_ID = "travoline.steps";
inline constexpr std::string_view DISCARD_ID = "travoline.discard";
inline constexpr std::string_view REVEAL_ID = "travoline.reveal";
inline constexpr std::string_view TARGET_SCREEN_ID = "travoline.target.screen";
inline constexpr std::string_view TARGET_APP_ID = "travoline.target.app";
inline constexpr std::string_view TARGET_WINDOW_ID = "travoline.target.window";
inline constexpr std::string_view OPEN_ID = "travoline.open";
inline constexpr std::string_view APP_ITEM_ID = "travoline.app-item";
inline constexpr std::string_view SETTINGS_ID = "travoline.settings";
inline constexpr std::string_view UPDATES_ID = "travoline.updates";
inline constexpr std::string_view FEEDBACK_ID = "travoline.feedback";
inline constexpr std::string_view QUIT_ID = "travoline.quit";

// ---- Words

// The fixed labels and lines, each looked up once in the language in use.
struct Labels {
  std::string open, quit, pause, resume, finish, reveal, discard, updates, feedback, show_steps, hide_steps,
      target_screen, target_app, target_window, record_again_menu, counting_item, counting_line, waiting_line,
      no_panel_line, unreadable_line, not_deleted_line, not_ready_line;
};
const Labels& labels();

// The text's first `max` characters, else its first `max` - 1 without trailing white space
// and "…".
std::string cut(std::string_view text, std::size_t max);

session::recording::Phase phase_of(const session::recording::SessionSnapshot& snapshot);

// The status line.
std::string menu_line(const session::recording::SessionSnapshot& snapshot, const std::optional<std::string>& refusal,
                      bool overlay_installed, bool counting_in, const std::optional<host::Armed>& armed);
// The step count while recording, else "".
std::string bar_title(session::recording::Phase phase, std::uint64_t steps);
inline std::string tooltip_text(const std::string& line) { return line; }

struct ItemLook {
  std::string label;
  bool enabled = false;
  bool operator==(const ItemLook&) const = default;
};
ItemLook record_item(session::recording::Phase phase, bool counting_in);
ItemLook pause_item(session::recording::Phase phase, bool paused);
ItemLook steps_item(session::recording::Phase phase, bool flyout_open);

// ---- Icons: 36 x 36 RGBA

inline constexpr std::uint32_t ICON_SIZE = 36;
// The compiled-in mark, a black glyph in its alpha, shown as a template.
shell::tray::Image mark();
// The recording dot (#118079), or the hollow pause circle (black, a template).
shell::tray::Image recording_icon(bool paused);

// ---- The tray

// Builds the items, the menu and the icon, and listens to the recording's events; main thread.
std::expected<void, std::string> install(shell::App& app);
// Brings the icon, title, tooltip and every item up to date; main thread.
void refresh(const shell::App& app);
// Posts one refresh to the main thread; a post that fails is dropped.
void refresh_later(const shell::App& app);
// Keeps a start's refusal line (none clears it), noting whether the phase is stopped.
void remember(std::optional<std::string> line);
// The refusal as stored.
std::optional<Refusal> refusal();
// Visible in this phase: refused while idle and seen idle, or refused while stopped and seen
// stopped; never while recording.
bool visible_in(const Refusal& refusal, session::recording::Phase phase);

// A rectangle as the system reports it: positions and sizes in physical pixels or in points.
struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
};
struct LogicalPosition {
  double x = 0;
  double y = 0;
};
struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
struct LogicalSize {
  double width = 0;
  double height = 0;
};
struct SeenRect {
  std::variant<PhysicalPosition, LogicalPosition> position;
  std::variant<PhysicalSize, LogicalSize> size;
};
// Stores where the icon is: physical values divided by the scale of the display under the
// pointer (1.0 without one, or for a scale that is not a positive finite number).
void remember_rect(const shell::App& app, const std::optional<SeenRect>& rect);
// Asks the icon where it is now; nothing changes when it cannot tell.
void refresh_icon_rect(const shell::App& app);
// The record and pause items take their shortcuts' keys, each only when registered; main thread.
void show_shortcuts(const shell::App& app);

// ---- What clicks and choices do

void on_tray_event(shell::App& app, const shell::tray::Event& event);
void on_menu(shell::App& app, std::string_view id);
// Shows the menu under the icon and returns once it has closed; main thread.
void show_menu(shell::App& app);
// While recording: resumes when paused and pauses otherwise, on a thread.
void pause_or_resume(shell::App& app);
// Starts a recording on a thread; from the record shortcut (not `from_menu`) a start that is
// not "started" opens the home panel with its outcome.
void start(shell::App& app, bool from_menu);
// Stops the recording on a thread, under the turn lock.
void finish(shell::App& app);
// Runs the job on a new thread with its own handle; a thread that cannot start drops it.
void off_thread(const shell::App& app, std::function<void(shell::App&)> job);

// The line a start's outcome leaves: none for started.
std::optional<std::string> refusal_line(const session::recording::StartOutcome& outcome);

base::Seam<base::clock::Clock>& clock_seam();

// Tests only: jobs run inline on the caller's thread instead of a new one.
void run_jobs_inline_for_tests(bool inline_jobs);
// Tests only: the menu as the tray holds it now; none before install.
std::optional<shell::tray::TrayMenu> menu_for_tests();
// Tests only: no handles, no refusal, no rectangle, the atomics cleared.
void reset_for_tests();

}  // namespace recorder_core::tray
