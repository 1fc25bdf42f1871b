#pragma once
// Stand-in until the panels land: the overlay panel is built hidden; the count-in tells the
// pages and is logged with showing and hiding the overlay.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <type_traits>

#include "base/clock.hpp"
#include "base/json_fields.hpp"
#include "base/log.hpp"
#include "recorder_core/flyout.hpp"
#include "recorder_core/panel.hpp"

namespace recorder_core::overlay {

// Stand-in until the overlay lands: its panel was built.
inline std::atomic<bool> INSTALLED{false};

inline void install(shell::App& app) {
  INSTALLED.store(
      panel::build(app, {"overlay", "overlay.html", "Travoline", 44, 204, 22, panel::PanelLook::hud, true})
          .has_value());
}

// The payload of "session://countdown".
struct Countdown {
  std::uint64_t ms = 0;
};
inline const base::json::Fields<Countdown>& json_fields(std::type_identity<Countdown>) {
  static const base::json::Fields<Countdown> kFields{"Countdown", {base::json::field("ms", &Countdown::ms)}};
  return kFields;
}

inline constexpr base::clock::Duration kCountIn = std::chrono::seconds(3);

// Tells the pages a count-in starts, shows the overlay, and answers how long it runs.
inline base::clock::Duration count_in(const shell::App& app) {
  app.emit("session://countdown",
           base::json::to_value(Countdown{static_cast<std::uint64_t>(
               std::chrono::duration_cast<std::chrono::milliseconds>(kCountIn).count())}));
  base::log::debug("overlay::count_in");
  return kCountIn;
}
// Shows the overlay rail (when the preferences show it).
inline void show(const shell::App& app) {
  (void)app;
  base::log::debug("overlay::show");
}
// Hides the overlay, the steps flyout and the screen outline.
inline void hide(const shell::App& app) {
  (void)app;
  flyout::FOR_RECAPTURE.store(false);
  base::log::debug("overlay::hide");
}

}  // namespace recorder_core::overlay
