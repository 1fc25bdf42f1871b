#include "recorder_core/main_menu.hpp"

#include <gtest/gtest.h>

#include "recorder_core/context_menus.hpp"
#include "recorder_core/launch.hpp"
#include "shell/platform/headless.hpp"

namespace recorder_core::main_menu {
namespace {

TEST(MainMenu, IdsOrderAndAccelerators) {
  auto headless = shell::platform::Headless::make({});
  shell::Builder b;
  shell::Context c;
  c.product_name = "Orlumo";
  auto app = *b.build(std::move(c), headless);
  const shell::Menu menu = build(app);
  ASSERT_EQ(menu.size(), 3u);
  EXPECT_EQ(menu[0].text, "Orlumo");
  EXPECT_EQ(menu[2].id, shell::WINDOW_MENU_ID);
  struct Row {
    std::string id;
    std::string accelerator;
    bool enabled;
    shell::MenuRole role;
    bool separator;
  };
  const std::vector<Row> app_items = {
      {"", "", true, shell::MenuRole::about, false},
      {"travoline.app.updates", "", false, shell::MenuRole::none, false},  // no update address built in
      {"", "", true, shell::MenuRole::none, true},
      {"travoline.app.settings", "Cmd+,", true, shell::MenuRole::none, false},
      {"", "", true, shell::MenuRole::none, true},
      {"", "", true, shell::MenuRole::hide, false},
      {"", "", true, shell::MenuRole::none, true},
      {"travoline.app.quit", "Cmd+Q", true, shell::MenuRole::none, false},
  };
  ASSERT_EQ(menu[0].items.size(), app_items.size());
  for (std::size_t i = 0; i < app_items.size(); ++i) {
    const auto& got = menu[0].items[i];
    EXPECT_EQ(got.id, app_items[i].id) << i;
    EXPECT_EQ(got.accelerator, app_items[i].accelerator) << i;
    EXPECT_EQ(got.enabled, app_items[i].enabled) << i;
    EXPECT_EQ(got.role, app_items[i].role) << i;
    EXPECT_EQ(got.separator, app_items[i].separator) << i;
  }
  EXPECT_EQ(menu[0].items[3].text, settings_label());
  EXPECT_EQ(menu[1].items.size(), 7u);
  EXPECT_TRUE(menu[1].items[2].separator);
  EXPECT_EQ(menu[2].items.size(), 6u);
  EXPECT_EQ(menu[2].items[3].role, shell::MenuRole::close_window);
}

TEST(MainMenu, SettingsFollowsTheLaunchModeAndQuitExits) {
  for (auto [mode, shown] :
       {std::pair{launch::Launch::Setup, "setup"}, std::pair{launch::Launch::Normal, "settings"},
        std::pair{launch::Launch::AtLogin, "settings"}}) {
    launch::reset_for_tests();
    launch::set_current(mode);
    auto headless = shell::platform::Headless::make({});
    shell::Builder b;
    shell::Context c;
    for (const char* label : {"setup", "settings"}) {
      shell::WindowConfig w;
      w.label = label;
      w.visible = false;
      c.windows.push_back(w);
    }
    auto app = *b.build(std::move(c), headless);
    shell::run(app, [](shell::App&, const shell::RunEvent&) {});
    on_menu(app, "travoline.app.settings");
    on_menu(app, "travoline.app.unknown");
    for (const char* label : {"setup", "settings"}) {
      auto w = app.window(label);
      EXPECT_EQ(w && w->is_visible(), std::string_view(label) == shown) << label;
    }
    on_menu(app, "travoline.app.quit");
    auto outcome = shell::run(app, [](shell::App&, const shell::RunEvent&) {});
    if (outcome) {
      EXPECT_EQ(outcome->code, 0);
    }
  }
  launch::reset_for_tests();
}

TEST(ContextMenus, ThePluginCarriesTheScript) {
  auto p = context_menus::plugin();
  EXPECT_EQ(p.name, "context-menu");
  ASSERT_TRUE(p.init_script);
  EXPECT_NE(p.init_script->find("'contextmenu'"), std::string::npos);
  EXPECT_NE(p.init_script->find("contenteditable"), std::string::npos);
}

}  // namespace
}  // namespace recorder_core::main_menu
