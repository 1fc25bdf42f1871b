#include "recorder_core/startup.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ranges>

#include "base/log.hpp"
#include "base/tasks.hpp"
#include "recorder_core/capture/step.hpp"
#include "recorder_core/capture/thumbnail.hpp"
#include "recorder_core/journey.hpp"
#include "recorder_core/shortcut.hpp"
#include "recorder_core/update.hpp"
#include "shell/paths.hpp"
#include "shell/platform/desktop.hpp"
#include "shell/platform/headless.hpp"

namespace recorder_core::startup {

std::vector<std::string> automation_labels(const std::vector<std::string>& arguments) {
  constexpr std::string_view kFlag = "--automation=";
  std::vector<std::string> labels;
  for (std::size_t i = 1; i < arguments.size() && labels.empty(); ++i) {
    if (!arguments[i].starts_with(kFlag)) continue;
    for (auto part : std::views::split(std::string_view(arguments[i]).substr(kFlag.size()), ','))
      if (!part.empty()) labels.emplace_back(part.begin(), part.end());
  }
  return labels;
}

Callees::Process Callees::Process::standard(std::vector<std::string> arguments) {
  Process p;
  p.arguments = arguments;
  std::error_code ec;
  p.working_dir = std::filesystem::current_path(ec).string();
  p.clock = &base::clock::system();
  p.backend = [arguments,
               cwd = p.working_dir](const shell::Context& context) -> std::shared_ptr<shell::Backend> {
    // On a display the desktop shell, else the same program headless.
    shell::platform::Desktop::Options d;
    d.arguments = arguments;
    d.working_dir = cwd;
    d.data_dir = shell::paths::data_dir(context.identifier);
    d.exit_on_signals = true;
    d.automation = automation_labels(arguments);
    if (auto desktop = shell::platform::Desktop::make(d)) return desktop;
    shell::platform::Headless::Options o;
    o.arguments = arguments;
    o.working_dir = cwd;
    o.data_dir = shell::paths::data_dir(context.identifier);
    o.blocking = true;
    o.exit_on_signals = true;
    return shell::platform::Headless::make(o);
  };
  p.fatal_stop = [](const std::string& message) {
    base::log::error("{}", message);
    std::fflush(stderr);
    std::_Exit(1);
  };
  p.on_blocking_pool = [](std::function<void()> work) {
    (void)base::tasks::runtime()->spawn_blocking(std::move(work));
  };
  return p;
}

Callees::Shell Callees::Shell::standard() {
  return {
      .single_instance = [](shell::single_instance::Callback c) { return shell::single_instance::plugin(std::move(c)); },
      .opener = shell::plugins::opener,
      .updater = shell::plugins::updater,
      .global_shortcut = shell::plugins::global_shortcut,
  };
}

Callees Callees::standard(std::vector<std::string> arguments) {
  Callees c{
      .process = Process::standard(std::move(arguments)),
      .update = Update::standard(),
      .preferences = Preferences::standard(),
      .report = Report::standard(),
      .capture = Capture::standard(),
      .shell = Shell::standard(),
      .menus = Menus::standard(),
      .language = Language::standard(),
      .commands = Commands::standard(),
      .setup = Setup::standard(),
      .session = Session::standard(),
      .panels = Panels::standard(),
      .settings = Settings::standard(),
      .shortcut = Shortcut::standard(),
      .launch = {},
      .windows = Windows::standard(),
      .serve_frame = capture::step::serve_frame,
      .serve_thumbnail = capture::thumbnail::serve,
      .serve_shot = journey::serve_shot,
  };
  c.launch = Launch::standard(*c.process.clock);
  return c;
}

}  // namespace recorder_core::startup
