#include "travoline_orlumo/main.hpp"

#include <memory>
#include <string>
#include <vector>

#include "recorder_core/app.hpp"
#include "recorder_core/launch.hpp"
#include "recorder_core/run.hpp"
#include "recorder_core/schemes.hpp"
#include "recorder_core/session/library.hpp"
#include "recorder_core/update.hpp"
#include "shell/autostart.hpp"
#include "shell/platform/linux_updater.hpp"
#include "shell/platform/xdg_autostart.hpp"
#include "shell/plugins.hpp"
#include "shell/updater.hpp"
#include "travoline_orlumo/commands.hpp"
#include "travoline_orlumo/contract_files.hpp"
#include "travoline_orlumo/context.hpp"
#include "travoline_orlumo/feedback_sender.hpp"
#include "travoline_orlumo/library.hpp"
#include "travoline_orlumo/links.hpp"
#include "travoline_orlumo/pages.hpp"
#include "travoline_orlumo/server.hpp"
#include "travoline_orlumo/server_managed.hpp"

namespace travoline_orlumo {

recorder_core::host::Host host() {
  auto host = recorder_core::host::Host::none();
  host.is_set_up = [] { return true; };
  host.app_windows = {"library", "viewer"};
  host.window_hidden = library::window_hidden;
  host.links = std::make_unique<links::OrlumoLinks>();
  host.on_setup = [](shell::App& app) {
    library::reclaim_edit(app);
    server::start(app);
    server::join_managed(app);
    library::watch_place(app);
  };
  // Embedded at build time, so always found; the bytes live as long as the program.
  host.settings_sections = contract_files::find("settings-sections.json")->bytes;
  host.on_exit = [] {
    library::stop_watching_place();
    server::stop();
    server::stop_enrolment();
  };
  host.tray_item = recorder_core::host::TrayItem{library::open_library_item, library::show_library};
  host.extend_builder = [](shell::Builder& b) -> shell::Builder& {
    return b.plugin(shell::plugins::dialog())
        .register_uri_scheme(std::string(recorder_core::schemes::kPages), pages::respond)
        .register_uri_scheme(std::string(recorder_core::schemes::kLibraryFrame),
                             [](shell::App& app, const shell::Request& request) {
                               return recorder_core::session::library::serve(app, request);
                             });
  };
  return host;
}

int main(int argc, char** argv, const addresses::Addresses& addresses) {
  std::vector<std::string> args(argv, argv + argc);
  // Open at login and the updater name the file this process was started from, resolved before
  // an update can replace it.
  auto program = recorder_core::launch::resolve_executable();
  const std::filesystem::path executable = program.value_or(args.at(0));
  shell::autostart::autostart_seam().install(std::make_shared<shell::platform::XdgAutostart>(
      shell::platform::XdgAutostart::Options{std::string(kProductName), executable, {}}));
  const base::http::Settings trust{.ca_file = addresses.trust};
  recorder_core::update::address_seam().install(std::make_shared<std::string>(addresses.update_manifest));
  shell::updater::updater_seam().install(std::make_shared<shell::platform::LinuxUpdater>(
      shell::platform::LinuxUpdater::Options{.program = executable, .http = trust}));
  recorder_core::app::App app;
  app.context = [key = addresses.update_key] {
    shell::Context c = make_context_on_big_stack();
    c.config["plugins"]["updater"] = {{"pubkey", key}};
    return c;
  };
  app.host = host();
  app.host.feedback = std::make_shared<feedback_sender::FeedbackSender>(
      feedback_sender::FeedbackSender::Options{.address = addresses.feedback, .http = trust});
  recorder_core::run(std::move(app).commands(commands::commands()), std::move(args));
}

}  // namespace travoline_orlumo
