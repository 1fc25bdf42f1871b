#pragma once
// The typing hook that a recording switches on and off. Stand-in until typing capture lands:
// there is no hook to install or remove, so each call is only logged.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "recorder_core/capture/element.hpp"
#include "shell/app.hpp"

namespace recorder_core::capture::step {
struct TypedBurst;
}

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

// The app whose text fields the typing watcher observes; 0 for none. Stand-in: never set.
inline std::atomic<std::int32_t> KEYBOARD{0};
// Held while a burst is changed or closed.
inline std::mutex BURSTS;
// A click or chord closes the open burst: `press` runs with it under BURSTS and its answer is
// the result. Stand-in: no burst is ever open, so `press` gets none.
bool on_click(const std::function<bool(std::optional<step::TypedBurst>)>& press);
// The same for a press that is not recorded: the burst still becomes its own step.
void on_click(const shell::App& app);

}  // namespace recorder_core::capture::typing
