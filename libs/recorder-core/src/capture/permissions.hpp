#pragma once
// Stand-in until capture lands: the two grants, an in-memory value (both granted unless set).
namespace recorder_core::capture::permissions {

struct PermissionState {
  bool screen_recording = true;
  bool accessibility = true;
};

// Read without prompting.
PermissionState permission_state();
void set_permission_state(PermissionState state);

}  // namespace recorder_core::capture::permissions
