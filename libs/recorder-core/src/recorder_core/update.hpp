#pragma once
// Stand-in until updates land: no update address is configured, so nothing is scheduled.
#include <string_view>

#include "base/log.hpp"
#include "recorder_core/startup.hpp"
#include "shell/app.hpp"

namespace recorder_core::update {

// The update address built into the program; empty: no updates are offered.
#ifdef ORLUMO_UPDATE_ENDPOINT
inline constexpr std::string_view ENDPOINT = ORLUMO_UPDATE_ENDPOINT;
#else
inline constexpr std::string_view ENDPOINT = "";
#endif

// An update endpoint is configured.
inline bool has_updater() { return !ENDPOINT.empty(); }

// The check the application menu starts (nothing to check without an address).
inline void check_from_menu(shell::App& app) { (void)app; }

// Sets the updater's endpoints when an update address is known (none yet).
inline void configure(shell::Context& context) { (void)context; }
// Starts the update schedule when an update address is known (none yet).
inline void start(shell::App& app) { (void)app; }
// Shows the update window on the main thread (the Dock told first); hides it.
void show(shell::App& app);
void hide(const shell::App& app);
// Records "later" for the offered update and hides the update window.
void later(shell::App& app);

}  // namespace recorder_core::update

inline recorder_core::startup::Callees::Update recorder_core::startup::Callees::Update::standard() {
  return {.configure = update::configure, .start = update::start};
}
