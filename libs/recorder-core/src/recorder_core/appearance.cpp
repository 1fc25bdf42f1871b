#include "recorder_core/appearance.hpp"

#include "recorder_core/commands/dispatch.hpp"
#include "recorder_core/preferences/preferences.hpp"

namespace recorder_core::appearance {

std::optional<shell::Theme> theme_of(Appearance a) {
  switch (a) {
    case Appearance::light: return shell::Theme::light;
    case Appearance::dark: return shell::Theme::dark;
    case Appearance::system: break;
  }
  return std::nullopt;
}

shell::Colour background(std::optional<shell::Theme> theme) {
  if (theme == shell::Theme::dark) return {0x0D, 0x11, 0x17, 0xFF};
  return {0xF4, 0xF6, 0xF6, 0xFF};
}

Appearance app_appearance() { return preferences::appearance(); }

std::expected<Appearance, Refused> set_app_appearance(const shell::App& app, Appearance chosen) {
  if (!preferences::change_kept(app, [chosen](preferences::Preferences& p) { p.appearance = chosen; }))
    return std::unexpected(Refused::notWritten);
  app.set_theme(theme_of(chosen));
  app.emit("appearance-changed", std::string(code(chosen)));
  return chosen;
}

void register_commands(commands::Bodies& b) {
  b.add_type<Appearance>("Appearance", read_appearance);
  b.add("set_app_appearance", commands::reads(commands::arg<Appearance>("chosen")),
        [](commands::Call& c, Appearance chosen) -> commands::Result {
          BASE_TAKE(set, set_app_appearance(c.app, chosen), [](Refused e) { return commands::refusal(e); });
          return base::json::Value(std::string(code(set)));
        });
}

}  // namespace recorder_core::appearance
