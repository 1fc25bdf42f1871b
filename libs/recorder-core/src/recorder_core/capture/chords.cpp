#include "recorder_core/capture/chords.hpp"

#include <algorithm>
#include <array>

#include "recorder_core/capture/permissions.hpp"
#include "recorder_core/pane_card.hpp"
#include "recorder_core/session/recording.hpp"
#include "recorder_core/system_settings.hpp"
#include "recorder_core/preferences/preferences.hpp"
#include "recorder_core/troubleshoot/platform/resetter.hpp"

namespace recorder_core::capture::chords {

namespace {
// Key codes of a US keyboard and what a step shows for each.
constexpr std::array<std::pair<std::uint16_t, std::string_view>, 73> kKeycaps = {{
      {0, "A"},
      {1, "S"},
      {2, "D"},
      {3, "F"},
      {4, "H"},
      {5, "G"},
      {6, "Z"},
      {7, "X"},
      {8, "C"},
      {9, "V"},
      {11, "B"},
      {12, "Q"},
      {13, "W"},
      {14, "E"},
      {15, "R"},
      {16, "Y"},
      {17, "T"},
      {18, "1"},
      {19, "2"},
      {20, "3"},
      {21, "4"},
      {22, "6"},
      {23, "5"},
      {24, "="},
      {25, "9"},
      {26, "7"},
      {27, "-"},
      {28, "8"},
      {29, "0"},
      {30, "]"},
      {31, "O"},
      {32, "U"},
      {33, "["},
      {34, "I"},
      {35, "P"},
      {36, "↩"},
      {37, "L"},
      {38, "J"},
      {39, "'"},
      {40, "K"},
      {41, ";"},
      {42, "\\"},
      {43, ","},
      {44, "/"},
      {45, "N"},
      {46, "M"},
      {47, "."},
      {48, "⇥"},
      {49, "Space"},
      {50, "`"},
      {51, "⌫"},
      {53, "⎋"},
      {96, "F5"},
      {97, "F6"},
      {98, "F7"},
      {99, "F3"},
      {100, "F8"},
      {101, "F9"},
      {103, "F11"},
      {109, "F10"},
      {111, "F12"},
      {115, "↖"},
      {116, "⇞"},
      {117, "⌦"},
      {118, "F4"},
      {119, "↘"},
      {120, "F2"},
      {121, "⇟"},
      {122, "F1"},
      {123, "←"},
      {124, "→"},
      {125, "↓"},
      {126, "↑"},
}};
}  // namespace

std::optional<std::string_view> keycap(std::uint16_t code) {
  const auto* found = std::lower_bound(kKeycaps.begin(), kKeycaps.end(), code,
                                       [](const auto& entry, std::uint16_t c) { return entry.first < c; });
  if (found == kKeycaps.end() || found->first != code) return std::nullopt;
  return found->second;
}

std::vector<std::pair<std::uint16_t, std::string_view>> keycaps() { return {kKeycaps.begin(), kKeycaps.end()}; }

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

void open_shortcut_steps_pane(shell::App& app, const shell::Window& window) {
  namespace rec = session::recording;
  (void)app.post([origin = window.label()](shell::App& main) {
    if (rec::COUNTING_IN.load() || rec::PHASE.load() == rec::Phase::recording) return;
    const auto [started, generation] =
        pane_card::over_system_settings(main, origin, pane_card::Watched::inputMonitoring);
    (void)system_settings::open(main, kListenEventPane);
    if (started) pane_card::OPENED.store(generation);
  });
}

void platform::forget(std::string_view bundle_id) {
  (void)troubleshoot::platform::resetter()->reset("ListenEvent", bundle_id);
}

}  // namespace recorder_core::capture::chords
