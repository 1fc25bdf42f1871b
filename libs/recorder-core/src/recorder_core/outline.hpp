#pragma once
// The screen outline: a thin teal frame around what is being recorded (every display, one
// display, one window or the windows of one app), worked out 30 times a second from the
// target and the windows and displays on screen, cut into straight strips and rounded corners,
// each drawn as a small click-through window that screenshots leave out. The user's choice to
// draw it lives in "outline.json".
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <type_traits>
#include <vector>

#include "base/clock.hpp"
#include "base/json_fields.hpp"
#include "base/seam.hpp"
#include "recorder_core/capture/frame/bounds.hpp"
#include "recorder_core/capture/target.hpp"
#include "recorder_core/capture/windows.hpp"
#include "shell/app.hpp"

namespace recorder_core::commands {
class Bodies;
}

namespace recorder_core::outline {

// The user's choice to draw the outline.
inline std::atomic<bool> SHOWN{true};
// The outline's generation: `show` and `hide` each add 1.
inline std::atomic<std::uint64_t> FOLLOWS{0};

// The numbers of every outline window ever made, in order of making.
struct Numbers {
  std::mutex mutex;
  std::vector<std::uint32_t> list;
};
inline Numbers NUMBERS;

// Global points, origin at the primary display's top left, y downwards.
struct Screen {
  double x = 0, y = 0, width = 0, height = 0;
  double top_radius = 0, bottom_radius = 0;
  bool operator==(const Screen&) const = default;
};
struct Outlined {
  double x = 0, y = 0, width = 0, height = 0;
  double top_radius = 0, bottom_radius = 0;
  bool operator==(const Outlined&) const = default;
};
enum class Corner { top_left, top_right, bottom_left, bottom_right };
struct Piece {
  enum class Kind { strip, corner };
  Kind kind = Kind::strip;
  std::optional<Corner> corner;  // corners only
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Piece&) const = default;
};

inline constexpr double kThickness = 3;
// #2BB3A0, opaque.
inline constexpr std::uint8_t kRed = 43, kGreen = 179, kBlue = 160;

// "outline.json": {"shown": true}.
struct Kept {
  bool shown = true;
  bool operator==(const Kept&) const = default;
};
const base::json::Fields<Kept>& json_fields(std::type_identity<Kept>);
// The file's choice; none when it does not read (a repeated key, trailing text, another type).
std::optional<bool> read_kept(std::string_view text);

// At start-up, before the preferences: the kept choice into SHOWN, then the displays followed.
void load(shell::App& app);
std::optional<std::filesystem::path> kept_path(const shell::App& app);
// Writes the compact object through "outline.json.partial" and one rename, with no sync.
std::expected<void, std::error_code> write_kept(const std::filesystem::path& path, bool shown);

// A new generation follows the target on a drawing thread of its own.
void show(const shell::App& app, const capture::target::Resolved& target);
// A new generation draws nothing: every outline window hides.
void hide(const shell::App& app);
// Draws the pieces on the main thread while `generation` is still current.
void place(const shell::App& app, std::uint64_t generation, std::vector<Piece> pieces);
// At exit: every drawing thread ends, waited for a little (the process ends after this).
void end_at_exit();
// A copy of NUMBERS; screenshots leave these windows out.
std::vector<std::uint32_t> windows();

// The rectangles to frame for the target, in order; a display target's bounds as last read.
std::vector<Outlined> rects(const capture::target::Resolved& target, const std::vector<capture::windows::Listed>& on_screen,
                            const std::vector<Screen>& screens,
                            const std::optional<capture::frame::DisplayBounds>& display_bounds);
// One rectangle's strips and corners.
std::vector<Piece> pieces(const Outlined& rect);

// One cycle of a drawing thread: what it reads, and what it keeps between cycles.
class Follower {
 public:
  explicit Follower(capture::target::Resolved target) : target_(std::move(target)) {}
  // The pieces to draw now; none when they are the ones placed last.
  std::optional<std::vector<Piece>> cycle(base::clock::Instant now);

 private:
  capture::target::Resolved target_;
  std::vector<Piece> placed_;
  std::optional<std::vector<Outlined>> framed_;  // the rectangles of the last cycle
  std::optional<base::clock::Instant> bounds_read_at_;
  std::optional<capture::frame::DisplayBounds> bounds_;
};

// "outline_shown" and "set_outline_shown".
void register_commands(commands::Bodies& b);

base::Seam<base::clock::Clock>& clock_seam();
// Tests only: drawing threads running, cycles they went through, and everything back to start.
int threads_for_tests();
std::uint64_t cycles_for_tests();
void reset_for_tests();

}  // namespace recorder_core::outline
