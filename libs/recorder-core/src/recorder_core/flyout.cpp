#include "recorder_core/flyout.hpp"

#include "recorder_core/commands/dispatch.hpp"
#include "recorder_core/panel.hpp"
#include "recorder_core/words/words.hpp"

namespace recorder_core::flyout {

const std::string& steps_title() {
  static const std::string title = words::t("native.stepsWindow");
  return title;
}

const base::json::Fields<Open>& json_fields(std::type_identity<Open>) {
  static const base::json::Fields<Open> kFields{"Open", {base::json::field("open", &Open::open)}};
  return kFields;
}

void install(shell::App& app) {
  auto built = panel::build(app, {std::string(kLabel), "flyout.html", steps_title(), kWidth, kHeight, 16,
                                  panel::PanelLook::hud, true});
  if (built) INSTALLED.store(true);
}

bool set_open(const shell::App& app, bool open) {
  const bool effective = open && INSTALLED.load();
  OPEN.store(effective);
  if (auto w = app.window(kLabel)) {
    if (effective) {
      auto rail = app.window("overlay");
      // A question that fails counts as not visible: the flyout then comes up with the rail.
      if (rail && rail->is_visible()) (void)w->show();
    } else {
      (void)w->hide();
    }
  }
  app.emit("panel://steps", base::json::to_value(Open{effective}));
  return effective;
}

void hide(const shell::App& app) {
  FOR_RECAPTURE.store(false);
  if (!app.window(kLabel)) return;
  (void)app.post([](shell::App& a) {
    if (auto w = a.window(kLabel)) (void)w->hide();
  });
}

void register_commands(commands::Bodies& b) {
  using commands::arg;
  using commands::Call;
  using commands::reads;
  using commands::Result;
  b.add("set_steps_open", reads(arg<bool>("open")),
        [](Call& c, bool open) -> Result { return base::json::Value(set_open(c.app, open)); });
  b.add("steps_open", [](Call&) -> Result { return base::json::Value(OPEN.load()); });
}

}  // namespace recorder_core::flyout
