#pragma once
// The home panel "home": where it hangs under the tray icon and how tall it is, opening,
// hiding and toggling it, dismissing it on focus loss, taking focus back during the launch's
// hand-over, revealing it once at launch, gliding it to a new height, and the tray's requests
// forwarded to its page.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "base/clock.hpp"
#include "base/seam.hpp"
#include "recorder_core/capture/target.hpp"
#include "recorder_core/panel.hpp"
#include "recorder_core/session/recording.hpp"
#include "shell/app.hpp"

namespace recorder_core::commands {
class Bodies;
}

namespace recorder_core::home {

inline constexpr double kWidth = 320;

// The taller card is wanted.
inline std::atomic<bool> CARD{false};
// ms since the Unix epoch of the last reveal and the last hide; 0 before the first.
inline std::atomic<std::uint64_t> OPENED_AT{0};
inline std::atomic<std::uint64_t> CLOSED_AT{0};
// The panel took the key status back since the last reveal.
inline std::atomic<bool> TAKEN_BACK{false};

// 384 or 452 points, by CARD, the count-in, the recording and an armed attempt.
double home_height();

struct Hang {
  panel::PanelFrame frame;
  bool under_icon = false;
};
// Under the tray icon, else at the top right of the pointer's display's work area; none
// without a display.
std::optional<Hang> where_it_hangs(const shell::App& app);

// Main thread: Settings without a panel; else placed where it hangs and revealed.
void open(shell::App& app);
void reveal(const shell::Window& window);
// Any thread: CLOSED_AT and the hide posted.
void hide(const shell::App& app);
void toggle(shell::App& app);
void dismiss_on_blur(const shell::Window& window, const shell::WindowEvent& event);
// The panel becomes the key window again when it is visible; main thread.
void take_back(shell::App& app);
void take_back_later(const shell::App& app);

// The settle state shared by the settle thread and its posted steps.
enum class Settle : std::uint8_t { waiting = 0, placed = 1, done = 2 };
using SettleState = std::shared_ptr<std::atomic<std::uint8_t>>;
// Places the panel once the tray icon is known at launch and reveals it unless quiet or the
// host's launch goes elsewhere; the thread ends within 3 s.
void settle(shell::App& app, bool quiet);
void settle_step(shell::App& app, const SettleState& state, bool late, bool quiet);

// Sets CARD; when the height changes and the panel shows, posts a glide. Whether it posted.
bool fit_home(shell::App& app, bool card);
void glide(shell::App& app, const shell::Window& window);

void choose_target(const shell::App& app, capture::target::Kind kind);
void say_start_refused(const shell::App& app, const session::recording::StartOutcome& outcome);

void register_commands(commands::Bodies& b);

base::Seam<base::clock::Clock>& clock_seam();
// Tests only: settle threads still running; the atomics back to 0.
int settle_threads_for_tests();
void reset_for_tests();

}  // namespace recorder_core::home
