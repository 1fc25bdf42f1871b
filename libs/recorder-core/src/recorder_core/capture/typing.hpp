#pragma once
// The typing hook that a recording switches on and off. Stand-in until typing capture lands:
// there is no hook to install or remove, so each call is only logged.
#include <cstdint>
#include <optional>

#include "recorder_core/capture/element.hpp"
#include "shell/app.hpp"

namespace recorder_core::capture::typing {

// The text field a burst typed into: its app and its first reading.
struct Field {
  std::optional<std::int32_t> pid;
  std::optional<element::ElementInfo> first_read;
};

// Installs the watcher of value changes in text fields for the recording.
void install(const shell::App& app);
// Removes the typing hook: `discard` drops the open typing burst (it never becomes a step),
// else it is left to become one.
void uninstall(bool discard);
// Removes the typing hook during exit.
void uninstall_at_exit();
// A key went down without Control or Command (event tap thread); only logged for now.
void on_key();

}  // namespace recorder_core::capture::typing
