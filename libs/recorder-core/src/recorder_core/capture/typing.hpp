#pragma once
// The typing hook that a recording switches on and off. Stand-in until typing capture lands:
// there is no hook to remove, so the call is only logged.
namespace recorder_core::capture::typing {

// Removes the typing hook during exit.
void uninstall_at_exit();

}  // namespace recorder_core::capture::typing
