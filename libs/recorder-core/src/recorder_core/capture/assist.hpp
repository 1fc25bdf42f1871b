#pragma once
// The accessibility switches a recording turns on in the apps it records. Stand-in until they
// land: none is ever turned on, so the call is only logged.
namespace recorder_core::capture::assist {

// Turns every switch the recording turned on back off, during exit.
void restore_at_exit();

}  // namespace recorder_core::capture::assist
