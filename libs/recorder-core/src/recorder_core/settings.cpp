#include "recorder_core/settings.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "base/files.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "base/tasks.hpp"
#include "base/unicode.hpp"
#include "recorder_core/appearance.hpp"
#include "recorder_core/capture/never.hpp"
#include "recorder_core/commands/dispatch.hpp"
#include "recorder_core/dock.hpp"
#include "recorder_core/host.hpp"
#include "recorder_core/identity.hpp"
#include "recorder_core/launch.hpp"
#include "recorder_core/pane_card.hpp"
#include "recorder_core/panel.hpp"
#include "recorder_core/session/recording.hpp"
#include "recorder_core/session/recording/persist.hpp"
#include "recorder_core/settings_files.hpp"
#include "recorder_core/setup.hpp"
#include "recorder_core/shortcut.hpp"
#include "recorder_core/startup.hpp"
#include "shell/autostart.hpp"
#include "shell/plugins.hpp"
#include "shell/single_instance.hpp"

namespace recorder_core::settings {

// ---- Sections

std::vector<std::string> names_in(std::string_view text) {
  auto read = [](const base::json::Value& v) -> base::json::Result<Table> {
    if (!v.is_object() || !v.contains("sections") || !v["sections"].is_object())
      return std::unexpected(base::json::Error{"no \"sections\" object"});
    return Table{v["sections"]};
  };
  auto table = base::json::read_text<Table>(text, read);
  if (!table) {
    // Only a broken build gets here: the tables are compiled in.
    base::log::error("the table of Settings' sections reads");
    std::fflush(nullptr);
    std::abort();
  }
  std::vector<std::string> names;
  for (const auto& [name, what] : table->sections.items()) names.push_back(name);
  return names;
}

namespace sections {

namespace {

struct App {
  std::mutex mutex;
  bool built = false;
  std::optional<std::vector<std::string>> names;
};

App& app_table() {
  static App a;
  return a;
}

}  // namespace

std::string_view recorder_text() {
  return settings_files::find("settings-anchors.json")->bytes;
}

const std::optional<std::vector<std::string>>& APP() {
  auto& a = app_table();
  std::lock_guard lock(a.mutex);
  if (!a.built) {
    if (auto text = host::host()->settings_sections) a.names = names_in(*text);
    a.built = true;
  }
  return a.names;
}

const std::vector<std::string>& RECORDER() {
  static const std::vector<std::string> names = names_in(recorder_text());
  return names;
}

void reset_for_tests() {
  auto& a = app_table();
  std::lock_guard lock(a.mutex);
  a.built = false;
  a.names.reset();
}

}  // namespace sections

std::optional<Section> Section::named(std::string_view name) {
  const auto& app = sections::APP();
  const auto& names = app ? *app : sections::RECORDER();
  if (std::find(names.begin(), names.end(), name) == names.end()) return std::nullopt;
  return Section(std::string(name));
}

base::json::Result<Section> read_section(const base::json::Value& v) {
  if (!v.is_string())
    return std::unexpected(base::json::Error{"invalid type: " + base::json::describe(v) + ", expected a string"});
  if (auto s = Section::named(v.get_ref<const std::string&>())) return *s;
  return std::unexpected(base::json::Error{"not a section of Settings"});
}

// ---- The window

namespace {

void end_shortcut_capture() { shortcut::CAPTURING.store(false, std::memory_order_release); }

}  // namespace

void show(const shell::App& app) {
  auto w = app.window("settings");
  if (!w) return;
  // A permission trip started here shows the card over System Settings.
  shell::App a = app;
  pane_card::build_panel(a);
  dock::show_in_front(app, *w);
}

void hide(const shell::App& app) {
  base::log::debug("settings::hide");
  auto w = app.window("settings");
  if (!w) return;
  if (app.is_main_thread()) {
    capture::never::picker::close();
  } else {
    (void)app.post([](shell::App&) { capture::never::picker::close(); });
  }
  (void)w->hide();
  end_shortcut_capture();
  dock::after_hiding(app, "settings");
}

void show_at(const shell::App& app, Section section) {
  {
    std::lock_guard lock(ASKED.mutex);
    ASKED.section = std::move(section);
  }
  show(app);
  // The page hears of it after the window was told to show.
  (void)base::tasks::runtime()->spawn(
      [weak = app.weak()] {
        if (auto a = weak.lock()) a->emit_to("settings", "settings://section", shell::Json(nullptr));
      });
}

std::optional<Section> take_settings_section() {
  std::lock_guard lock(ASKED.mutex);
  return std::exchange(ASKED.section, std::nullopt);
}

void hide_instead_of_closing(const shell::Window& window, const shell::WindowEvent& event) {
  if (event.kind != shell::WindowEvent::Kind::close_requested || window.label() != "settings") return;
  event.prevent_close();
  window.hide();
  end_shortcut_capture();
  if (auto app = window.app()) dock::after_hiding(*app, "settings");
}

void paint(const shell::Window& window) {
  (void)window.set_background(appearance::background(window.theme()), true);
}

void paint_background(shell::App& app) {
  if (auto w = app.window("settings")) paint(*w);
}

void follow_appearance(const shell::Window& window, const shell::WindowEvent& event) {
  if (event.kind != shell::WindowEvent::Kind::theme_changed) return;
  const auto h = host::host();
  const auto& own = h->app_windows;
  auto l = window.label();
  bool followed = l == "setup" || l == "update" || l == "settings" || std::ranges::find(own, l) != own.end();
  if (followed) (void)window.set_background(appearance::background(event.theme), false);
}

// ---- Open at login

shell::Plugin open_at_login() {
  return shell::plugins::autostart(identity::identity().identifier, {"--at-login"}, {"settings"});
}

std::optional<std::filesystem::path> login_item_plist(const shell::paths::Getenv& getenv) {
  return shell::autostart::entry_path(identity::identity().identifier, getenv);
}

namespace {

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

LoginItem login_item_state(const std::filesystem::path& path) {
  auto text = base::files::read_whole(path, base::files::WholeRead{.at_most = 1 << 20});
  if (!text || !base::unicode::is_valid_utf8(*text)) return LoginItem::off;
  bool entry = false;
  bool in_entry = false;
  for (auto line : lines_of(*text)) {
    if (line.starts_with('[')) {
      in_entry = line == "[Desktop Entry]";
      entry = entry || in_entry;
      continue;
    }
    if (!in_entry) continue;
    if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return LoginItem::off;
  }
  return entry ? LoginItem::on : LoginItem::off;
}

bool needs_writing_again(LoginItem state, const std::optional<std::string>& text,
                         const std::vector<std::string>& args) {
  if (state != LoginItem::on || !text || args.empty()) return false;
  auto program = shell::autostart::exec_value({args.front()});
  auto full = shell::autostart::exec_value(args);
  if (!program || !full) return false;
  const std::string exec = "Exec=" + *program;
  bool ours = false;
  bool current = false;
  for (auto line : lines_of(*text)) {
    if (line.starts_with(exec) && (line.size() == exec.size() || line[exec.size()] == ' ')) ours = true;
    if (line == "Exec=" + *full) current = true;
  }
  // An entry of another copy of the program is left alone.
  return ours && !current;
}

void refresh_login_item(const shell::App& app) {
  auto path = login_item_plist();
  auto program = launch::executable();
  if (!path || !program) return;
  auto read = base::files::read_whole(*path, base::files::WholeRead{.at_most = 1 << 20});
  std::optional<std::string> text;
  if (read) text = std::move(*read);
  const std::vector<std::string> args{program->string(), "--at-login"};
  if (!needs_writing_again(login_item_state(*path), text, args)) return;
  auto service = shell::autostart::of(app);
  auto item = shell::autostart::item_of(app);
  if (service && item) (void)service->enable(*item);
}

// ---- Relaunch

void relaunch(const shell::App& app) {
  // The new process must not take this one for a running instance.
  if (auto socket = shell::single_instance::socket_path(app); socket && *socket) {
    std::error_code ec;
    std::filesystem::remove(**socket, ec);
  }
  app.restart();
}

void register_commands(commands::Bodies& b) {
  b.add_type<Section>("Section", read_section);
  b.add("open_settings", commands::reads(commands::arg<std::optional<Section>>("section")),
        [](commands::Call& c, std::optional<Section> section) -> commands::Result {
          if (section) {
            show_at(c.app, std::move(*section));
          } else {
            show(c.app);
          }
          return base::json::Value(nullptr);
        });
  b.add("take_settings_section", [](commands::Call&) -> commands::Result {
    auto s = take_settings_section();
    return s ? base::json::Value(s->name()) : base::json::Value(nullptr);
  });
  b.add("open_at_login_state", [](commands::Call&) -> commands::Result {
    auto path = login_item_plist();
    return base::json::Value(std::string(code(path ? login_item_state(*path) : LoginItem::off)));
  });
  b.add("restart_app", [](commands::Call& c) -> commands::Result {
    using session::recording::Phase;
    if (session::recording::PHASE.load() == Phase::recording || session::recording::COUNTING_IN.load())
      return std::unexpected(commands::Refusal{base::json::Value("recordingUnderWay")});
    session::recording::let_go_for_relaunch();
    setup::clear_under_way(c.app);
    relaunch(c.app);
    return base::json::Value(nullptr);
  });
}

}  // namespace recorder_core::settings

namespace recorder_core::startup {

Callees::Settings Callees::Settings::standard() {
  return {
      .open_at_login = settings::open_at_login,
      .paint_background = settings::paint_background,
      .refresh_login_item = settings::refresh_login_item,
  };
}

}  // namespace recorder_core::startup
