#pragma once
// The locator of System Settings and the system's prompts: which of their windows are on
// screen and what they hold in front of System Settings, opening System Settings at a pane and
// bringing a prompt forward. What the system shows is asked of its backend
// (system_settings/platform/system.hpp).
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "shell/app.hpp"

namespace recorder_core::commands {
class Bodies;
}

namespace recorder_core::system_settings {

// The applications whose windows the locator tells apart.
inline constexpr std::string_view kSettingsApp = "com.apple.systempreferences";
inline constexpr std::string_view kPrivacyExtension = "com.apple.settings.PrivacySecurity.extension";
inline constexpr std::string_view kAccessPrompt = "com.apple.accessibility.universalAccessAuthWarn";
inline constexpr std::string_view kAgents[] = {"com.apple.LocalAuthentication.UIAgent",
                                               "com.apple.LocalAuthenticationRemoteService",
                                               "com.apple.SecurityAgent"};

// Whose window it is: System Settings itself, the Privacy & Security pane's own process, the
// system's permission prompt, or an authentication dialog.
enum class WindowKind { systemSettings = 0, privacyExtension = 1, accessPrompt = 2, authAgent = 3 };

struct Bounds {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Bounds&) const = default;
};

struct SeenWindow {
  std::int64_t layer = 0;
  Bounds bounds;  // points, top-left origin
  std::uint32_t number = 0;  // 0 when the system's number does not fit
  WindowKind kind = WindowKind::systemSettings;
  bool operator==(const SeenWindow&) const = default;
};

// One look: the windows of interest front to back, System Settings' process (its first
// instance, when its number fits 32 bits), whether it runs, and whether that instance is the
// active application.
struct Sight {
  std::vector<SeenWindow> windows;
  std::optional<std::int32_t> pid;
  bool running = false;
  bool active = false;
  bool operator==(const Sight&) const = default;
};

// The kind of a window from its owner: System Settings' first instance, then the privacy
// extension's, the prompt's and the agents' processes (or the prompt's and agents' names);
// none for a window of any other program.
std::optional<WindowKind> owner_of(std::int64_t pid, std::optional<std::string_view> name,
                                   std::optional<std::int64_t> settings_pid,
                                   const std::vector<std::int64_t>& privacy_pids,
                                   const std::vector<std::int64_t>& prompt_pids,
                                   const std::vector<std::int64_t>& agent_pids);

// Wider and taller than `width` by `height` points.
bool larger_than(const SeenWindow& w, double width, double height);
// System Settings' own normal window above 320 x 240 points.
bool could_be_main(const SeenWindow& w);
// The main window of System Settings: the largest that could be (the later of two the same size).
std::optional<std::size_t> main_window(const std::vector<SeenWindow>& windows);
// A sheet or alert of System Settings: a normal window of its own above 40 x 40 points listed
// in front of the main window.
bool sheet_in_front(const std::vector<SeenWindow>& windows, std::optional<std::size_t> main, std::size_t i);

// What a permission trip asks of each look.
struct Flags {
  bool prompt = false;              // the permission prompt is on screen
  bool settings_active = false;     // System Settings is the active application
  bool something_in_front = false;  // a prompt, a password dialog, a sizeable window of the
                                    // privacy extension or a sheet covers System Settings
  bool operator==(const Flags&) const = default;
};
Flags flags_of(const Sight& sight);

// Opens a System Settings address, handing it the activation; main thread only (false
// elsewhere, and for text that is no address).
bool open(const shell::App& app, std::string_view url);
// Activates the process of the permission prompt numbered `window`, when it is on screen;
// main thread only.
bool bring_prompt_forward(const shell::App& app, std::uint32_t window);

// "open_privacy_pane".
void register_commands(commands::Bodies& b);

// Tests only: the looks see `sight` (in-memory system settings, kept in the platform's place).
void set_sight_for_tests(const Sight& sight);
void reset_for_tests(const Sight& sight = {});

}  // namespace recorder_core::system_settings
