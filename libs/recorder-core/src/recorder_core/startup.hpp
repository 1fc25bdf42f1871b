#pragma once
// Everything start-up, the run events and exit call outside the runtime itself, in one table,
// so the order is plain to read and tests can put a recording fake in any slot.
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "recorder_core/appearance.hpp"
#include "base/clock.hpp"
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

  // The process.
  std::vector<std::string> arguments;
  std::string working_dir;
  base::clock::Clock* clock = nullptr;
  std::function<std::shared_ptr<shell::Backend>(const shell::Context&)> backend;
  shell::FatalStop fatal_stop;

  // Before the shell exists.
  std::function<void(shell::Context&)> update_configure;
  std::function<bool(std::string_view identifier)> sends_reports_at_launch;
  std::function<std::string()> crash_address;
  report::ClientMaker make_client;
  std::function<void(std::string_view identifier)> report_since_last_launch;
  std::function<capture::permissions::PermissionState()> permission_state;

  // Plugins, menu, schemes, commands.
  std::function<shell::Plugin(shell::single_instance::Callback)> single_instance;
  std::function<shell::Plugin()> context_menus;
  std::function<shell::Plugin()> opener;
  std::function<language::Language(std::string_view identifier)> language_start;
  std::function<shell::Plugin(language::Language)> language_plugin;
  std::function<shell::Plugin()> updater;
  std::function<shell::Plugin()> open_at_login;
  std::function<shell::Plugin(shell::plugins::ShortcutHandler)> global_shortcut;
  shell::MenuMaker main_menu;
  shell::MenuEventFn on_menu;
  shell::SchemeHandler serve_frame;
  shell::SchemeHandler serve_thumbnail;
  shell::SchemeHandler serve_shot;
  shell::InvokeHandler core_commands;
  std::function<bool(const shell::App&)> setup_under_way;

  // The setup step.
  AppFn reopen_at_launch;
  AppFn load_target;
  std::function<void()> follow_displays;
  AppFn load_outline;
  AppFn load_preferences;
  std::function<void()> warm_up_ocr;
  std::function<appearance::Appearance()> appearance;
  AppFn paint_background;
  std::function<void()> refresh_login_item;
  std::function<void(std::function<void()>)> on_blocking_pool;  // started there, not awaited
  AppFn overlay_install;
  AppFn flyout_install;
  std::function<std::expected<shell::Window, std::string>(shell::App&, const panel::Config&)> build_panel;
  AppFn register_shortcuts;
  std::function<std::expected<void, std::string>(shell::App&)> tray_install;
  AppFn update_start;

  // Launch modes.
  AppFn mark_under_way;
  AppFn show_setup;
  AppFn setup_come_forward;
  std::function<void(shell::App&, bool quiet)> home_settle;
  AppFn home_open;
  std::function<bool(shell::App&)> bring_forward;
  AppFn start_watch;  // the background watch after a start at login

  // Run events and window events.
  std::function<void()> on_exit;
  std::vector<shell::WindowEventFn> window_hooks;  // in the order they are called

  // The real neighbours, the headless shell, the system clock.
  static Callees standard(std::vector<std::string> arguments);
};

}  // namespace recorder_core::startup
