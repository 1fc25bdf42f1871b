#pragma once
// The Settings window's native side: its sections, showing it (at a section), hiding it,
// painting its background; open at login as the shell's autostart item, and relaunching.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/names.hpp"
#include "shell/app.hpp"
#include "shell/paths.hpp"

namespace recorder_core::commands {
class Bodies;
}

namespace recorder_core::settings {

// ---- Sections

// A table of sections as compiled in: "sections" maps a name to what the section holds.
struct Table {
  base::json::Value sections;
};

// The names of a compiled-in table; a table that does not read stops the process.
std::vector<std::string> names_in(std::string_view text);

namespace sections {
// The application's table, from the text the host holds; none when it holds none.
const std::optional<std::vector<std::string>>& APP();
// The recorder's own table.
const std::vector<std::string>& RECORDER();
// The recorder's own table as compiled in (the pages' "settings-anchors").
std::string_view recorder_text();
// Tests only: the application's table is read again from the next host.
void reset_for_tests();
}  // namespace sections

// One section name of the table in force: the application's when the host holds one, else
// the recorder's own.
class Section {
 public:
  // Exact, case-sensitive.
  static std::optional<Section> named(std::string_view name);
  const std::string& name() const { return name_; }
  bool operator==(const Section&) const = default;

 private:
  explicit Section(std::string name) : name_(std::move(name)) {}
  std::string name_;
};

// A command's "Section": a string naming a section ("not a section of Settings" otherwise).
base::json::Result<Section> read_section(const base::json::Value& v);

// The section Settings was last asked to open at that the page has not taken yet.
struct Asked {
  std::mutex mutex;
  std::optional<Section> section;
};
inline Asked ASKED;

// ---- The window

// Shows Settings in front (Dock first) and makes sure the pane card exists.
void show(const shell::App& app);
// Closes the app picker, hides Settings, ends shortcut capture and tells the Dock.
void hide(const shell::App& app);
// Stores the section for the page, shows Settings, then tells its page ("settings://section").
void show_at(const shell::App& app, Section section);
// Takes the pending section, leaving none.
std::optional<Section> take_settings_section();
// Settings' close request only hides it (the picker stays open on this road).
void hide_instead_of_closing(const shell::Window& window, const shell::WindowEvent& event);

// The window's and its page's background for the window's theme.
void paint(const shell::Window& window);
// The Settings window's background for the current theme.
void paint_background(shell::App& app);
// A theme change of "setup", "update", "settings" or a host window repaints its background.
void follow_appearance(const shell::Window& window, const shell::WindowEvent& event);

// ---- Open at login

enum class LoginItem : std::uint8_t { on, needsApproval, off };
constexpr auto names_of(LoginItem) {
  return base::names<LoginItem>(
      {{LoginItem::on, "on"}, {LoginItem::needsApproval, "needsApproval"}, {LoginItem::off, "off"}});
}
inline std::string_view code(LoginItem s) { return base::code_of(s); }

// The open-at-login plugin: the autostart entry named after the identifier, started with
// "--at-login"; the Settings page alone switches it.
shell::Plugin open_at_login();
// "<config home>/autostart/<identifier>.desktop"; none without a config or home folder.
std::optional<std::filesystem::path> login_item_plist(const shell::paths::Getenv& getenv = {});
// "on" for a desktop entry that is neither hidden nor switched off, else "off".
LoginItem login_item_state(const std::filesystem::path& path);
// True for an entry that is on, starts this executable (the first argument) and carries
// other arguments than `args`.
bool needs_writing_again(LoginItem state, const std::optional<std::string>& text,
                         const std::vector<std::string>& args);
// The start-up repair of an outdated entry (blocking pool).
void refresh_login_item(const shell::App& app);

// ---- Relaunch

// Ends the loop through the shell's restart, the instance socket removed first; the program
// then starts again without "--at-login" (launch::exec_again).
void relaunch(const shell::App& app);

// "open_settings", "take_settings_section", "open_at_login_state", "restart_app" and the
// "Section" argument.
void register_commands(commands::Bodies& b);

}  // namespace recorder_core::settings
