#include "recorder_core/startup.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "recorder_core/app_window.hpp"
#include "base/tasks.hpp"
#include "recorder_core/capture/displays/platform.hpp"
#include "recorder_core/capture/ocr.hpp"
#include "recorder_core/capture/step.hpp"
#include "recorder_core/capture/target/remembered.hpp"
#include "recorder_core/capture/thumbnail.hpp"
#include "recorder_core/commands/core.hpp"
#include "recorder_core/context_menus.hpp"
#include "recorder_core/dock.hpp"
#include "recorder_core/events.hpp"
#include "recorder_core/flyout.hpp"
#include "recorder_core/home.hpp"
#include "recorder_core/journey.hpp"
#include "recorder_core/launch.hpp"
#include "recorder_core/main_menu.hpp"
#include "recorder_core/outline.hpp"
#include "recorder_core/overlay.hpp"
#include "recorder_core/pane_card.hpp"
#include "recorder_core/preferences/preferences.hpp"
#include "recorder_core/report/native.hpp"
#include "recorder_core/session/recording.hpp"
#include "recorder_core/settings.hpp"
#include "recorder_core/setup.hpp"
#include "shell/paths.hpp"
#include "shell/platform/headless.hpp"
#include "recorder_core/shortcut.hpp"
#include "recorder_core/tray.hpp"
#include "recorder_core/update.hpp"
#include "recorder_core/window.hpp"

namespace recorder_core::startup {

Callees Callees::standard(std::vector<std::string> arguments) {
  Callees c;
  c.arguments = arguments;
  std::error_code ec;
  c.working_dir = std::filesystem::current_path(ec).string();
  c.clock = &base::clock::system();
  c.backend = [arguments,
               cwd = c.working_dir](const shell::Context& context) -> std::shared_ptr<shell::Backend> {
    shell::platform::Headless::Options o;
    o.arguments = arguments;
    o.working_dir = cwd;
    o.data_dir = shell::paths::data_dir(context.identifier);
    o.blocking = true;
    o.exit_on_signals = true;
    return shell::platform::Headless::make(o);
  };
  c.fatal_stop = [](const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::_Exit(1);
  };

  c.update_configure = update::configure;
  c.sends_reports_at_launch = preferences::sends_reports_at_launch;
  c.crash_address = [] { return std::string(report::crash_address()); };
  c.make_client = report::quiet_client;
  c.report_since_last_launch = report::native::report_since_last_launch;
  c.permission_state = capture::permissions::permission_state;

  c.single_instance = shell::single_instance::plugin;
  c.context_menus = context_menus::plugin;
  c.opener = shell::plugins::opener;
  c.language_start = [](std::string_view id) { return language::start(id); };
  c.language_plugin = [](language::Language l) { return language::plugin(l); };
  c.updater = shell::plugins::updater;
  c.open_at_login = settings::open_at_login;
  c.global_shortcut = shell::plugins::global_shortcut;
  c.main_menu = main_menu::build;
  c.on_menu = main_menu::on_menu;
  c.serve_frame = capture::step::serve_frame;
  c.serve_thumbnail = capture::thumbnail::serve;
  c.serve_shot = journey::serve_shot;
  c.core_commands = commands::core_handler();
  c.setup_under_way = setup::under_way;

  c.reopen_at_launch = session::recording::reopen_at_launch;
  c.load_target = capture::target::remembered::load;
  c.follow_displays = capture::displays::platform::follow;
  c.load_outline = outline::load;
  c.load_preferences = [](shell::App& app) { preferences::load(app); };
  c.warm_up_ocr = capture::ocr::warm_up;
  c.appearance = preferences::appearance;
  c.paint_background = settings::paint_background;
  c.refresh_login_item = settings::refresh_login_item;
  c.on_blocking_pool = [](std::function<void()> work) {
    (void)base::tasks::runtime()->spawn_blocking(std::move(work));
  };
  c.overlay_install = overlay::install;
  c.flyout_install = flyout::install;
  c.build_panel = panel::build;
  c.register_shortcuts = shortcut::register_shortcuts;
  c.tray_install = tray::install;
  c.update_start = update::start;

  c.mark_under_way = setup::mark_under_way;
  c.show_setup = setup::show;
  c.setup_come_forward = setup::come_forward;
  c.home_settle = home::settle;
  c.home_open = home::open;
  c.bring_forward = dock::bring_forward;
  auto* clock = c.clock;
  c.start_watch = [clock](shell::App& app) { launch::watch(app.weak(), *clock).detach(); };

  c.on_exit = session::recording::on_exit;
  c.window_hooks = {window::hide_instead_of_closing,
                    app_window::hide_instead_of_closing,
                    settings::hide_instead_of_closing,
                    setup::hide_instead_of_closing,
                    events::update_closes_later,
                    settings::follow_appearance,
                    home::dismiss_on_blur,
                    pane_card::follow_origin,
                    dock::put_back_on_focus};
  return c;
}

}  // namespace recorder_core::startup
