#pragma once
// Stand-in until capture lands: the two grants, an in-memory value (both granted unless set),
// and the press to grant one, which only logs and keeps the readiness latch's rule.
#include "recorder_core/session/readiness/answer.hpp"
#include "shell/app.hpp"

namespace recorder_core::capture::permissions {

struct PermissionState {
  bool screen_recording = true;
  bool accessibility = true;
};

// Input Monitoring, asked without showing anything; and the request that may prompt.
bool listen_event_granted();
void request_listen_event();
// Tests: the in-memory answer (granted unless set) and how many requests were made.
void set_listen_event_granted(bool granted);
int listen_event_requests();

// Read without prompting.
PermissionState permission_state();
void set_permission_state(PermissionState state);

// The user presses to grant a permission. Pressing for Screen Recording after a check found
// the grant no longer working marks it as missing in this run, so the next check asks for a
// restart.
void press(const shell::App& app, const shell::Window& window, session::readiness::Grant grant,
           const shell::Channel& phases);

}  // namespace recorder_core::capture::permissions
