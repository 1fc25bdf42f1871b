#pragma once
// The card over System Settings: a small panel that tells the user what to do there while a
// watcher thread follows System Settings, the grant and the locator's report, and the way back
// to the window that sent the user once the grant landed.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock.hpp"
#include "base/seam.hpp"
#include "recorder_core/pane_card/types.hpp"
#include "shell/app.hpp"

namespace recorder_core::commands {
class Bodies;
}

namespace recorder_core::pane_card {

inline constexpr std::string_view kLabel = "pane-card";

// The current watch's generation: every start and every `hide` adds 1.
inline std::atomic<std::uint64_t> WATCH{0};
// The card's generation while the system's prompt a permission trip asked for is expected.
inline std::atomic<std::uint64_t> ASKING{0};
// The card's generation once System Settings was opened at the grant's pane for it.
inline std::atomic<std::uint64_t> OPENED{0};
// One more each time the origin window gains focus.
inline std::atomic<std::uint64_t> RETURNED{0};

struct OriginHeld {
  std::mutex mutex;
  std::optional<Origin> origin;
};
inline OriginHeld ORIGIN;

// The app's own name, as the card names it: the product's.
std::string own_name(const shell::App& app);
// The names the locator looks for in System Settings' list.
std::vector<std::string> names(const shell::App& app);

// Starts a card for the grant beside the window labelled `origin`: (started, generation); (false,
// 0) while a recording counts in or runs, while a guided run is under way, for another label than
// "setup" and "settings", or without the "pane-card" panel.
std::pair<bool, std::uint64_t> over_system_settings(const shell::App& app, std::string_view origin, Watched grant);
// Ends any card: its watch, the card, the dimming and the Escape key it held.
void hide(const shell::App& app);
// Hides the "pane-card" window only.
void hide_card(const shell::App& app);
// The card's Back: ends the card and any permission trip, and shows the origin again.
void return_from_pane(const shell::App& app);
// The grant landed: the origin comes back in front and hears "pane://landed".
void bring_back(const shell::App& app);
// Every window event, first of all hooks: the origin's close request ends the card, its focus
// counts as the user coming back.
void follow_origin(const shell::Window& window, const shell::WindowEvent& event);
// Runs the step on the main thread while `generation` is still the watch's.
void apply_on_main(const shell::App& app, const Step& step, std::uint64_t generation, const std::string& name);
// Moves, then sizes the card, and shows it if hidden. Main thread.
void place(const shell::App& app, const spotlight::geometry::Rect& card);
// The monitors in points, the primary first.
std::vector<std::pair<bool, spotlight::geometry::Display>> displays(const shell::App& app);

// Builds the "pane-card" panel when it does not exist (Settings' and setup's show). Main thread.
void build_panel(shell::App& app);

// "return_from_pane".
void register_commands(commands::Bodies& b);

base::Seam<base::clock::Clock>& clock_seam();
// Tests only: watcher threads still running, polls they made; the counters and the origin to
// start.
int watchers_for_tests();
std::uint64_t polls_for_tests();
void reset_for_tests();

}  // namespace recorder_core::pane_card
