#include "recorder_core/overlay.hpp"

#include "base/log.hpp"
#include "recorder_core/commands/dispatch.hpp"
#include "recorder_core/flyout.hpp"
#include "recorder_core/outline.hpp"
#include "recorder_core/preferences/preferences.hpp"
#include "recorder_core/session/recording.hpp"
#include "recorder_core/words/words.hpp"

namespace recorder_core::overlay {

namespace rec = session::recording;

const std::string& recording_title() {
  static const std::string title = words::t("native.recordingWindow");
  return title;
}

const base::json::Fields<Countdown>& json_fields(std::type_identity<Countdown>) {
  static const base::json::Fields<Countdown> kFields{"Countdown", {base::json::field("ms", &Countdown::ms)}};
  return kFields;
}

void install(shell::App& app) {
  auto built =
      panel::build(app, {std::string(kLabel), "overlay.html", recording_title(), kWidth, kHeight, 22,
                         panel::PanelLook::hud, true});
  if (built) INSTALLED.store(true);
}

bool shown() {
  return preferences::with([](const preferences::Preferences& p) { return p.railShown; });
}

Placed placed_on(const shell::Display& display) {
  // The display's whole frame, in points.
  const double s = display.scale > 0 ? display.scale : 1;
  const double left = display.position.x / s, top = display.position.y / s;
  const double width = display.size.width / s, height = display.size.height / s;
  const double x = left + width - kWidth - 12;
  const double y = top + (height - kHeight) * 0.5;
  return {{x, y, kWidth, kHeight}, {x - 8 - flyout::kWidth, y - 50, flyout::kWidth, flyout::kHeight}};
}

void show(const shell::App& app) {
  if (!shown()) return;
  auto rail = app.window(kLabel);
  if (!rail) return;
  const auto display = panel::pointer_display(app);
  std::optional<Placed> at;
  if (display) {
    at = placed_on(*display);
    panel::place(*rail, at->rail);
  }
  (void)app.post([](shell::App& a) {
    if (auto w = a.window(kLabel)) (void)w->show();
  });
  auto steps = app.window(flyout::kLabel);
  if (!steps) return;
  if (at) panel::place(*steps, at->flyout);
  if (flyout::OPEN.load() || flyout::FOR_RECAPTURE.load())
    (void)app.post([](shell::App& a) {
      if (auto w = a.window(flyout::kLabel)) (void)w->show();
    });
}

namespace {

void hide_rail(const shell::App& app) {
  if (!app.window(kLabel)) return;
  (void)app.post([](shell::App& a) {
    if (auto w = a.window(kLabel)) (void)w->hide();
  });
}

}  // namespace

void hide(const shell::App& app) {
  base::log::debug("overlay::hide");
  hide_rail(app);
  flyout::hide(app);
  outline::hide(app);
}

base::clock::Duration count_in(const shell::App& app) {
  app.emit("session://countdown",
           base::json::to_value(Countdown{static_cast<std::uint64_t>(
               std::chrono::duration_cast<std::chrono::milliseconds>(kCountIn).count())}));
  base::log::debug("overlay::count_in");
  show(app);
  return kCountIn;
}

void set_rail_shown(const shell::App& app, bool on) {
  const preferences::Edit edit = [on](preferences::Preferences& p) { p.railShown = on; };
  if (auto saved = preferences::change_kept(app, edit); !saved) {
    base::log::warning("the recording bar's setting was not saved: {}", saved.error().message());
    // The choice still holds for this run.
    (void)preferences::change_at(std::nullopt, edit);
  }
  if (rec::PHASE.load() != rec::Phase::recording) return;
  if (on) {
    show(app);
  } else {
    hide_rail(app);
    flyout::hide(app);
  }
}

void register_commands(commands::Bodies& b) {
  using commands::arg;
  using commands::Call;
  using commands::reads;
  using commands::Result;
  b.add("set_rail_shown", reads(arg<bool>("shown")), [](Call& c, bool on) -> Result {
    set_rail_shown(c.app, on);
    return base::json::Value(nullptr);
  });
}

}  // namespace recorder_core::overlay
