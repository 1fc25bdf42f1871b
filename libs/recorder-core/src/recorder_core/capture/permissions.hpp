#pragma once
// Stand-in until capture lands: the two grants, an in-memory value (both granted unless set).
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

}  // namespace recorder_core::capture::permissions
