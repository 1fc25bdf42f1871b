#include "recorder_core/capture/chords.hpp"

#include "recorder_core/capture/permissions.hpp"
#include "recorder_core/preferences/preferences.hpp"
#include "recorder_core/troubleshoot/platform/resetter.hpp"

namespace recorder_core::capture::chords {

base::json::Ordered to_json(const ShortcutSteps& s) {
  base::json::Ordered o = base::json::Ordered::object();
  o["on"] = s.on;
  o["granted"] = s.granted;
  return o;
}

bool now() {
  return preferences::with([](const preferences::Preferences& p) { return p.shortcutSteps; });
}

ShortcutSteps shortcut_steps() { return ShortcutSteps{now(), permissions::listen_event_granted()}; }

ShortcutSteps set_shortcut_steps(const shell::App& app, bool on) {
  preferences::change(app, [on](preferences::Preferences& p) { p.shortcutSteps = on; });
  if (on)
    permissions::request_listen_event();
  else
    platform::forget(app.context().identifier);
  return shortcut_steps();
}

void platform::forget(std::string_view bundle_id) {
  (void)troubleshoot::platform::resetter()->reset("ListenEvent", bundle_id);
}

}  // namespace recorder_core::capture::chords
