#pragma once
// How a start looks: setup, an ordinary start, or a start at login; and a second launch.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.hpp"
#include "base/names.hpp"
#include "recorder_core/capture/permissions.hpp"
#include "recorder_core/startup.hpp"
#include "shell/app.hpp"

namespace recorder_core::launch {

enum class Launch : std::uint8_t { Setup = 0, Normal = 1, AtLogin = 2 };
constexpr auto names_of(Launch) {
  return base::names<Launch>(
      {{Launch::Setup, "Setup"}, {Launch::Normal, "Normal"}, {Launch::AtLogin, "AtLogin"}});
}
inline std::string_view code(Launch mode) { return base::code_of(mode); }

// Until when (ms since the Unix epoch) the launch hands activation back to the application
// active before it; 0 until a background start deactivates the application.
inline std::atomic<std::uint64_t> GIVING_BACK_UNTIL{0};

// True when an argument after the program path is exactly "--at-login".
bool at_login(std::vector<std::string> args);

// Setup when setup is under way, the application layer is not set up or a grant is missing;
// otherwise a start at login or a normal one.
Launch decide(bool setup_under_way, bool is_set_up, capture::permissions::PermissionState grants,
              bool at_login);

shell::ActivationPolicy activation_policy(Launch mode);

// The mode of this process: stored once; Setup until stored. A finished setup makes it Normal.
void set_current(Launch mode);
void setup_finished();
Launch current();
void reset_for_tests();

// Starts the mode, once, from the setup step (main thread).
void start(shell::App& app, Launch mode, const startup::Callees& with);

// The single-instance callback: the new launch's arguments and folder are not looked at.
void second_launch(shell::App& app, const startup::Callees& with);

// One look at the activation state (main thread only): true when the watch is done.
bool look_once(shell::App& app);

// Posts `look` to the main thread every 25 ms until one answers true, posting fails or 1.5 s
// have passed on `clock`; the thread that does it.
std::thread keep_looking(shell::WeakApp app, std::shared_ptr<base::clock::Clock> clock,
                         std::function<bool(shell::App&)> look);

// The background watch: `look_once` kept looking.
std::thread watch(shell::WeakApp app, base::clock::Clock& clock);

// The program's own file, resolved once at start-up: after an update replaced the program,
// "/proc/self/exe" names the old file. Later calls answer the first resolution.
std::optional<std::filesystem::path> resolve_executable();
std::optional<std::filesystem::path> executable();

// A relaunch's arguments: the program, then every further argument but "--at-login", in order.
std::vector<std::string> relaunch_args(const std::vector<std::string>& args);

// Replaces the process image; answers only on failure, with the errno.
using Exec = std::function<int(const std::filesystem::path& program, const std::vector<std::string>& args)>;
// execv unless a test puts its own.
Exec& exec_seam();
// Starts the program again from the resolved path with `relaunch_args(args)`; a failure is
// logged and answered, the caller ends the process all the same.
bool exec_again(const std::vector<std::string>& args);

}  // namespace recorder_core::launch
