#pragma once
// The accessibility switches a recording turns on in the apps it records. Stand-in until they
// land: none is ever turned on, so each call is only logged.
namespace recorder_core::capture::assist {

// Turns the switches on for the focused app when it belongs to the recording target.
void touch_focused();
// Turns every switch the recording turned on back off.
void restore_all();
// The same, during exit.
void restore_at_exit();

}  // namespace recorder_core::capture::assist
