#include "recorder_core/launch.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

#include "base/log.hpp"

#include "recorder_core/dock.hpp"
#include "recorder_core/host.hpp"

namespace recorder_core::launch {

using namespace std::chrono_literals;

namespace {

struct Current {
  std::atomic<std::uint8_t> value{0};
  std::atomic<bool> set{false};
};

Current& held() {
  static Current c;
  return c;
}

}  // namespace

bool at_login(std::vector<std::string> args) {
  for (std::size_t i = 1; i < args.size(); ++i)
    if (args[i] == "--at-login") return true;
  return false;
}

Launch decide(bool setup_under_way, bool is_set_up, capture::permissions::PermissionState grants,
              bool at_login) {
  if (setup_under_way || !is_set_up || !grants.accessibility || !grants.screen_recording)
    return Launch::Setup;
  return at_login ? Launch::AtLogin : Launch::Normal;
}

shell::ActivationPolicy activation_policy(Launch mode) {
  return mode == Launch::Setup ? dock::presence("setup") : dock::presence(std::nullopt);
}

void set_current(Launch mode) {
  if (held().set.exchange(true)) return;
  held().value = static_cast<std::uint8_t>(mode);
}

void setup_finished() {
  held().set = true;
  held().value = static_cast<std::uint8_t>(Launch::Normal);
}

Launch current() {
  auto v = held().value.load();
  return v == 1 ? Launch::Normal : v == 2 ? Launch::AtLogin : Launch::Setup;
}

void reset_for_tests() {
  held().set = false;
  held().value = 0;
}

void start(shell::App& app, Launch mode, const startup::Callees& with) {
  switch (mode) {
    case Launch::Setup:
      with.setup.mark_under_way(app);
      with.setup.show(app);
      with.setup.come_forward(app);
      with.panels.home_settle(app, true);
      break;
    case Launch::Normal: {
      auto choice = host::links()->chooses_surface();
      with.panels.home_settle(app, choice >= 1 && choice <= 254);
      break;
    }
    case Launch::AtLogin:
      with.panels.home_settle(app, true);
      with.launch.start_watch(app);
      break;
  }
}

void second_launch(shell::App& app, const startup::Callees& with) {
  auto callees = std::make_shared<startup::Callees>(with);
  app.post([callees](shell::App& app) {
    if (callees->panels.bring_forward(app)) return;
    if (current() == Launch::Setup)
      callees->setup.show(app);
    else
      callees->panels.home_open(app);
  });
}

bool look_once(shell::App& app) {
  if (!app.is_main_thread()) return false;
  if (app.has_key_window()) return true;
  if (app.is_active()) {
    const std::int64_t now = base::clock::system().wall_ms();
    GIVING_BACK_UNTIL.store(static_cast<std::uint64_t>(std::max<std::int64_t>(now, 0)) + 250);
    app.deactivate();
    return true;
  }
  return false;
}

std::thread keep_looking(shell::WeakApp weak, std::shared_ptr<base::clock::Clock> clock,
                         std::function<bool(shell::App&)> look) {
  return std::thread([weak, clock = std::move(clock), look = std::move(look)] {
    // Shared with the looks, which may still run after the thread gave up.
    auto done = std::make_shared<std::atomic<bool>>(false);
    const auto until = clock->now() + 1500ms;
    while (true) {
      // The app first: once it is gone, nothing else this thread was given is used again.
      auto app = weak.lock();
      if (!app || done->load() || clock->now() >= until) return;
      if (!app->post([done, look](shell::App& app) {
            if (!done->load() && look(app)) done->store(true);
          }))
        return;
      app.reset();
      clock->sleep_for(25ms);
    }
  });
}

std::thread watch(shell::WeakApp weak, base::clock::Clock& clock) {
  return keep_looking(std::move(weak), std::shared_ptr<base::clock::Clock>(&clock, [](base::clock::Clock*) {}),
                      look_once);
}

namespace {

struct Resolved {
  std::once_flag once;
  std::optional<std::filesystem::path> path;
};

Resolved& resolved() {
  static Resolved r;
  return r;
}

}  // namespace

std::optional<std::filesystem::path> resolve_executable() {
  auto& r = resolved();
  std::call_once(r.once, [&r] {
    std::error_code ec;
    auto path = std::filesystem::canonical("/proc/self/exe", ec);
    if (!ec) r.path = path;
  });
  return r.path;
}

std::optional<std::filesystem::path> executable() { return resolve_executable(); }

std::vector<std::string> relaunch_args(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < args.size(); ++i)
    if (i == 0 || args[i] != "--at-login") out.push_back(args[i]);
  return out;
}

Exec& exec_seam() {
  static Exec exec = [](const std::filesystem::path& program, const std::vector<std::string>& args) {
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    return errno;
  };
  return exec;
}

bool exec_again(const std::vector<std::string>& args) {
  auto program = executable().value_or("/proc/self/exe");
  auto next = relaunch_args(args);
  if (next.empty()) next.push_back(program.string());
  int error = exec_seam()(program, next);
  base::log::error("the program could not start again from {}: {}", program.string(), std::strerror(error));
  return false;
}

}  // namespace recorder_core::launch

namespace recorder_core::startup {

Callees::Launch Callees::Launch::standard(base::clock::Clock& clock) {
  return {.start_watch = [&clock](shell::App& app) { launch::watch(app.weak(), clock).detach(); }};
}

}  // namespace recorder_core::startup
