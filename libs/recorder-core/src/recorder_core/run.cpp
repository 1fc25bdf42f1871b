#include "recorder_core/run.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "base/expected.hpp"

#include "recorder_core/commands/policy.hpp"
#include "recorder_core/events.hpp"
#include "recorder_core/host.hpp"
#include "recorder_core/identity.hpp"
#include "recorder_core/launch.hpp"
#include "recorder_core/preferences/preferences.hpp"
#include "recorder_core/report.hpp"
#include "recorder_core/schemes.hpp"
#include "recorder_core/session/readiness.hpp"
#include "recorder_core/shortcut.hpp"

namespace recorder_core {

std::expected<void, std::string> setup_step(shell::App& app, bool screen_recording,
                                            const startup::Callees& with) {
  app.manage(std::make_shared<session::readiness::ReadinessLatch>(!screen_recording));
  with.session.reopen_at_launch(app);
  with.capture.load_target(app);
  with.capture.follow_displays();
  host::host()->on_setup(app);
  with.panels.load_outline(app);
  with.preferences.load(app);
  with.capture.warm_up_ocr();
  app.set_theme(appearance::theme_of(with.preferences.appearance()));
  with.settings.paint_background(app);
  with.process.on_blocking_pool([refresh = with.settings.refresh_login_item, app] { refresh(app); });
  with.panels.overlay_install(app);
  with.panels.flyout_install(app);
  // The app starts without a home panel when it cannot be built.
  (void)with.panels.build(app, panel::PanelSpec{"home", "home.html", "Travoline", 320, 384, 16, panel::PanelLook::popover, false});
  with.shortcut.register_shortcuts(app);
  BASE_TRY(with.panels.tray_install(app));
  launch::start(app, launch::current(), with);
  host::links()->ready(app);
  with.update.start(app);
  return {};
}

std::optional<shell::Outcome> run_with(app::App app, const startup::Callees& given) {
  // The callbacks keep their own copy; the backend maker stays out of it so the shell does
  // not hold itself.
  auto with = std::make_shared<startup::Callees>(given);
  with->process.backend = nullptr;

  host::install(std::move(app.host));
  shell::Context context;
  {
    auto make = std::move(app.context);
    app.context = nullptr;
    context = make();
  }
  identity::install(context);
  with->update.configure(context);
  const auto& id = identity::identity();
  // One reading of the preferences file serves the reports, the language and the setup step.
  auto reading = std::make_shared<std::optional<preferences::LaunchReading>>(std::in_place);
  with->report.write_crash_logs(id.identifier);
  const bool reports = with->preferences.sends_reports_at_launch(id.identifier);
  report::start(reports, with->report.crash_address());
  with->report.since_last_launch(id.identifier);
  host::host()->on_launch();
  auto grants = with->capture.permission_state();
  bool set_up = host::host()->is_set_up();
  bool login = launch::at_login(with->process.arguments);

  shell::Builder builder;
  builder.plugin(with->shell.single_instance(
      [with](shell::App& a, std::vector<std::string>, std::string) { launch::second_launch(a, *with); }));
  builder.plugin(with->menus.context_menus());
  builder.plugin(with->shell.opener());
  builder.plugin(with->language.plugin(with->language.start(id.identifier)));
  host::host()->extend_builder(builder);
  builder.plugin(with->shell.updater());
  builder.plugin(with->settings.open_at_login());
  builder.plugin(with->shell.global_shortcut(shortcut::on_shortcut));
  builder.menu(with->menus.build, with->menus.on_menu);
  builder.setup([with, sr = grants.screen_recording, reading](shell::App& a) {
    auto done = setup_step(a, sr, *with);
    reading->reset();
    return done;
  });
  builder.on_window_event(
      [with](const shell::Window& w, const shell::WindowEvent& e) { events::on_window_event(w, e, *with); });
  builder.register_uri_scheme(std::string(schemes::kFrame), with->serve_frame);
  builder.register_uri_scheme(std::string(schemes::kThumbnail), with->serve_thumbnail);
  builder.register_uri_scheme(std::string(schemes::kRunShot), with->serve_shot);
  builder.permissions(commands::policy({commands::core_table(), app.table.rows}));
  builder.invoke_handler(app::Commands::beside(std::move(app.table), with->commands.core));
  builder.fatal_stop(with->process.fatal_stop);

  auto backend = given.process.backend(context);
  auto built = builder.build(std::move(context), backend);
  if (!built) {
    // A later launch handed to the running process ends quietly.
    if (built.error().kind == shell::BuildError::Kind::delivered_to_running) return shell::Outcome{0, false};
    with->process.fatal_stop(fmt::format("{} could not be built: {}", id.name, built.error().text));
    return shell::Outcome{1, false};
  }
  shell::App shell_app = *built;
  bool under_way = with->setup.under_way(shell_app);
  launch::set_current(launch::decide(under_way, set_up, grants, login));
  shell_app.set_activation_policy(launch::activation_policy(launch::current()));
  return shell::run(shell_app,
                    [with](shell::App& a, const shell::RunEvent& e) { events::on_run_event(a, e, *with); });
}

void run(app::App app, std::vector<std::string> arguments) {
  (void)launch::resolve_executable();
  auto with = startup::Callees::standard(arguments);
  auto outcome = run_with(std::move(app), with).value_or(shell::Outcome{0, false});
  std::fflush(nullptr);
  // A failed start is logged; this process ends all the same.
  if (outcome.restart) launch::exec_again(arguments);
  std::exit(outcome.code);
}

}  // namespace recorder_core
