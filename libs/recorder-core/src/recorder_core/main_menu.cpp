#include "recorder_core/main_menu.hpp"

#include <string>

#include "recorder_core/context_menus.hpp"
#include "recorder_core/launch.hpp"
#include "recorder_core/settings.hpp"
#include "recorder_core/setup.hpp"
#include "recorder_core/update.hpp"
#include "recorder_core/words/words.hpp"

namespace recorder_core::main_menu {

namespace {

// Looked up on first use and kept for the life of the process.
struct Kept {
  std::string about = words::t("menu.about");
  std::string settings = words::t("menu.settings");
  std::string hide = words::t("menu.hide");
  std::string updates = words::t("tray.updates");
  std::string quit = words::t("tray.quit");
};

const Kept& kept() {
  static const Kept kLabels;
  return kLabels;
}

shell::MenuItem item(std::string_view id, std::string text, std::string accelerator = {},
                     bool enabled = true) {
  shell::MenuItem m;
  m.id = std::string(id);
  m.text = std::move(text);
  m.accelerator = std::move(accelerator);
  m.enabled = enabled;
  return m;
}

shell::MenuItem standard(shell::MenuRole role, std::string text) {
  shell::MenuItem m;
  m.role = role;
  m.text = std::move(text);
  return m;
}

shell::MenuItem submenu(std::string id, std::string text, std::vector<shell::MenuItem> items) {
  shell::MenuItem m;
  m.id = std::move(id);
  m.text = std::move(text);
  m.items = std::move(items);
  return m;
}

}  // namespace

const std::string& settings_label() { return kept().settings; }

shell::Menu build(shell::App& app) {
  using R = shell::MenuRole;
  const Kept& k = kept();
  auto line = shell::MenuItem::line;
  return {
      submenu({}, app.context().product_name,
              {standard(R::about, k.about), item(UPDATES_ID, k.updates, {}, update::has_updater()),
               line(), item(SETTINGS_ID, k.settings, "Cmd+,"), line(), standard(R::hide, k.hide), line(),
               item(QUIT_ID, k.quit, "Cmd+Q")}),
      submenu(
          {}, words::t("menu.edit"),
          {standard(R::undo, words::t("menu.undo")), standard(R::redo, words::t("menu.redo")), line(),
           standard(R::cut, words::t("menu.cut")), standard(R::copy, words::t("menu.copy")),
           standard(R::paste, words::t("menu.paste")), standard(R::select_all, words::t("menu.selectAll"))}),
      submenu(std::string(shell::WINDOW_MENU_ID), words::t("menu.window"),
              {standard(R::minimize, words::t("menu.minimize")), standard(R::zoom, words::t("menu.zoom")),
               line(), standard(R::close_window, words::t("menu.close")), line(),
               standard(R::bring_all_to_front, words::t("menu.bringAllToFront"))}),
  };
}

void on_menu(shell::App& app, std::string_view id) {
  if (id == QUIT_ID) {
    app.exit(0);
  } else if (id == UPDATES_ID) {
    update::check_from_menu(app);
  } else if (id == SETTINGS_ID) {
    if (launch::current() == launch::Launch::Setup)
      setup::show(app);
    else
      settings::show(app);
  }
}

}  // namespace recorder_core::main_menu

namespace recorder_core::startup {

Callees::Menus Callees::Menus::standard() {
  return {.context_menus = context_menus::plugin, .build = main_menu::build, .on_menu = main_menu::on_menu};
}

}  // namespace recorder_core::startup
