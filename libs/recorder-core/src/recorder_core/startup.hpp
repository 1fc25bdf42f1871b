#pragma once
// Everything start-up, the run events and exit call outside the runtime itself, grouped by the
// owner that fills the group (its `standard()` lives in the owner's file), so the order in
// run.cpp is plain to read and tests can put a recording fake in any slot.
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.hpp"
#include "recorder_core/appearance.hpp"
#include "recorder_core/capture/permissions.hpp"
#include "recorder_core/language/view.hpp"
#include "recorder_core/panel.hpp"
#include "recorder_core/report.hpp"
#include "shell/app.hpp"
#include "shell/backend.hpp"
#include "shell/plugins.hpp"
#include "shell/single_instance.hpp"

namespace recorder_core::startup {

struct Callees {
  using AppFn = std::function<void(shell::App&)>;

  // The process (startup.cpp).
  struct Process {
    std::vector<std::string> arguments;
    std::string working_dir;
    base::clock::Clock* clock = nullptr;
    std::function<std::shared_ptr<shell::Backend>(const shell::Context&)> backend;
    shell::FatalStop fatal_stop;
    std::function<void(std::function<void()>)> on_blocking_pool;  // started there, not awaited
    // The headless shell and the system clock.
    static Process standard(std::vector<std::string> arguments);
  };

  // The updater's configuration and schedule (update.hpp).
  struct Update {
    std::function<void(shell::Context&)> configure;
    AppFn start;
    std::function<void()> stop;  // at exit
    static Update standard();
  };

  // The preferences (preferences/held.cpp).
  struct Preferences {
    std::function<bool(std::string_view identifier)> sends_reports_at_launch;
    AppFn load;
    std::function<appearance::Appearance()> appearance;
    static Preferences standard();
  };

  // Crash reports (report.cpp).
  struct Report {
    std::function<std::string()> crash_address;
    // Installs the handlers that write the system's crash logs.
    std::function<void(std::string_view identifier)> write_crash_logs;
    std::function<void(std::string_view identifier)> since_last_launch;
    static Report standard();
  };

  // Permissions, the recording target, displays and text recognition (capture/startup.cpp).
  struct Capture {
    std::function<capture::permissions::PermissionState()> permission_state;
    AppFn load_target;
    std::function<void()> follow_displays;
    std::function<void()> warm_up_ocr;
    static Capture standard();
  };

  // The shell's own plugins (startup.cpp).
  struct Shell {
    std::function<shell::Plugin(shell::single_instance::Callback)> single_instance;
    std::function<shell::Plugin()> opener;
    std::function<shell::Plugin()> updater;
    std::function<shell::Plugin(shell::plugins::ShortcutHandler)> global_shortcut;
    static Shell standard();
  };

  // The context menus and the application menu (main_menu.cpp).
  struct Menus {
    std::function<shell::Plugin()> context_menus;
    shell::MenuMaker build;
    shell::MenuEventFn on_menu;
    static Menus standard();
  };

  // The language in use and its plugin (language/view.cpp).
  struct Language {
    std::function<language::Language(std::string_view identifier)> start;
    std::function<shell::Plugin(language::Language)> plugin;
    static Language standard();
  };

  // The core's command handler (commands/core.cpp).
  struct Commands {
    shell::InvokeHandler core;
    static Commands standard();
  };

  // First-run setup (setup.cpp).
  struct Setup {
    std::function<bool(const shell::App&)> under_way;
    AppFn mark_under_way;
    AppFn show;
    AppFn come_forward;
    static Setup standard();
  };

  // The recording session (session/recording.cpp).
  struct Session {
    AppFn reopen_at_launch;
    std::function<void()> on_exit;
    AppFn on_display_lost;
    static Session standard();
  };

  // The screen outline, the panels, the tray, the home panel and the Dock presence (panel.cpp).
  struct Panels {
    AppFn load_outline;
    AppFn overlay_install;
    AppFn flyout_install;
    std::function<std::expected<shell::Window, std::string>(shell::App&, const panel::PanelSpec&)> build;
    std::function<std::expected<void, std::string>(shell::App&)> tray_install;
    std::function<void(shell::App&, bool quiet)> home_settle;
    AppFn home_open;
    std::function<bool(shell::App&)> bring_forward;
    static Panels standard();
  };

  // Settings: open at login and the window backgrounds (settings.cpp).
  struct Settings {
    std::function<shell::Plugin()> open_at_login;
    AppFn paint_background;
    std::function<void(const shell::App&)> refresh_login_item;  // on the blocking pool
    static Settings standard();
  };

  // The global recording shortcuts (shortcut.hpp).
  struct Shortcut {
    AppFn register_shortcuts;
    static Shortcut standard();
  };

  // The launch modes (launch.cpp).
  struct Launch {
    AppFn start_watch;  // the background watch after a start at login, on `clock`
    static Launch standard(base::clock::Clock& clock);
  };

  // The window-event hooks, in the order they are called (events.cpp).
  struct Windows {
    std::vector<shell::WindowEventFn> hooks;
    static Windows standard();
  };

  Process process;
  Update update;
  Preferences preferences;
  Report report;
  Capture capture;
  Shell shell;
  Menus menus;
  Language language;
  Commands commands;
  Setup setup;
  Session session;
  Panels panels;
  Settings settings;
  Shortcut shortcut;
  Launch launch;
  Windows windows;
  // The URI schemes, one handler each: capture's frames and thumbnails, guided runs'
  // screenshots (filled by standard() below).
  shell::SchemeHandler serve_frame;
  shell::SchemeHandler serve_thumbnail;
  shell::SchemeHandler serve_shot;

  // Every group's standard(), and the scheme handlers.
  static Callees standard(std::vector<std::string> arguments);
};

// The windows WebDriver sessions drive, from "--automation=<label>[,<label>...]", the one a
// session starts on first; none without the flag.
std::vector<std::string> automation_labels(const std::vector<std::string>& arguments);

}  // namespace recorder_core::startup
