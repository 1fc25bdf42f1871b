#pragma once
// The two grants recording needs, read from the system, and the user's request for one: a
// missing grant is reset once per process so that the system asks afresh, the system's prompt
// is shown where that helps, and the grant trip takes over.
#include <cstdint>
#include <optional>
#include <string_view>

#include "recorder_core/session/readiness/answer.hpp"
#include "shell/app.hpp"

namespace recorder_core::commands {
class Bodies;
}

namespace recorder_core::capture::permissions {

struct PermissionState {
  bool screen_recording = true;
  bool accessibility = true;
};

// The privacy pane of each grant.
inline constexpr std::string_view SCREEN_RECORDING_PANE =
    "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy_ScreenCapture";
inline constexpr std::string_view ACCESSIBILITY_PANE =
    "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy_Accessibility";
std::string_view pane_of(session::readiness::Grant grant);

// Input Monitoring, asked without showing anything; and the request that may prompt.
bool listen_event_granted();
void request_listen_event();
// Tests: the in-memory answer (granted unless set) and how many requests were made.
void set_listen_event_granted(bool granted);
int listen_event_requests();

// Read without prompting; any thread.
PermissionState permission_state();
// Tests: puts in-memory grants holding `state` in the platform's place.
void set_permission_state(PermissionState state);

// The user presses to grant a permission; main thread. Pressing for Screen Recording after a
// check found the grant no longer working marks it as missing in this run, so the next check
// asks for a restart.
void press(const shell::App& app, const shell::Window& window, session::readiness::Grant grant,
           const shell::Channel& phases);
// Prompts where that helps and starts the grant trip; main thread.
void ask(const shell::App& app, session::readiness::Grant grant, bool granted, std::uint32_t major_version,
         bool reset_done, const shell::Channel& phases, std::optional<std::uint64_t> card);

// A count-in or a recording is under way: nothing is reset, prompted or opened.
bool under_way();

// "reset_and_retry".
void register_commands(commands::Bodies& b);

}  // namespace recorder_core::capture::permissions
