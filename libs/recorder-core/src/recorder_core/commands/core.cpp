#include "recorder_core/commands/core.hpp"

#include "recorder_core/appearance.hpp"
#include "recorder_core/capture/chords.hpp"
#include "recorder_core/capture/geometry.hpp"
#include "recorder_core/capture/never.hpp"
#include "recorder_core/capture/permissions.hpp"
#include "recorder_core/capture/target.hpp"
#include "recorder_core/capture/thumbnail.hpp"
#include "recorder_core/capture/unblurred/commands.hpp"
#include "recorder_core/flyout.hpp"
#include "recorder_core/home.hpp"
#include "recorder_core/journey.hpp"
#include "recorder_core/outline.hpp"
#include "recorder_core/overlay.hpp"
#include "recorder_core/pane_card.hpp"
#include "recorder_core/preferences/commands.hpp"
#include "recorder_core/session/extras_json.hpp"
#include "recorder_core/session/readiness.hpp"
#include "recorder_core/session/recording/attempt.hpp"
#include "recorder_core/session/recording/commands.hpp"
#include "recorder_core/session/recording/coverings.hpp"
#include "recorder_core/session/recording/find_text.hpp"
#include "recorder_core/session/recording/edit.hpp"
#include "recorder_core/session/recording/persist.hpp"
#include "recorder_core/settings.hpp"
#include "recorder_core/setup.hpp"
#include "recorder_core/shortcut.hpp"
#include "recorder_core/startup.hpp"
#include "recorder_core/system_settings.hpp"
#include "recorder_core/update.hpp"
#include "recorder_core/feedback.hpp"
#include "recorder_core/window.hpp"
#include "shell/backend.hpp"

namespace recorder_core::commands {

base::json::Ordered permission_state_json(const capture::permissions::PermissionState& state) {
  base::json::Ordered o = base::json::Ordered::object();
  o["screen_recording"] = state.screen_recording;
  o["accessibility"] = state.accessibility;
  return o;
}

void register_inline_bodies(Bodies& b) {
  b.add("permission_state",
        [](Call&) -> Result { return permission_state_json(capture::permissions::permission_state()); });
  b.add("reveal_session_folder",
        [](Call& c) -> Result { return base::json::Value(session::recording::reveal_now(c.app)); });
  b.add("open_shortcut_steps_pane", [](Call& c) -> Result {
    capture::chords::open_shortcut_steps_pane(c.app,
                                              shell::Window(c.app.backend().weak_from_this(), c.window));
    return base::json::Value(nullptr);
  });
}

std::shared_ptr<const Bodies> core_bodies() {
  auto b = std::make_shared<Bodies>(core_table());
  b->add_type<capture::geometry::PctRect>("PctRect", base::json::read<capture::geometry::PctRect>);
  b->add_type<session::extras::Annotation>("Annotation", session::extras::read_annotation);
  b->add_type<session::extras::Note>("Note", base::json::read<session::extras::Note>);
  b->add_type<session::extras::TextEdit>("TextEdit", base::json::read<session::extras::TextEdit>);
  register_inline_bodies(*b);
  home::register_commands(*b);
  preferences::register_commands(*b);
  session::readiness::register_commands(*b);
  session::recording::register_commands(*b);
  capture::target::register_commands(*b);
  capture::permissions::register_commands(*b);
  capture::never::register_commands(*b);
  capture::thumbnail::register_commands(*b);
  capture::unblurred::register_commands(*b);
  session::recording::register_edit_commands(*b);
  session::recording::register_covering_commands(*b);
  session::recording::register_find_text_command(*b);
  session::recording::register_attempt_commands(*b);
  window::register_commands(*b);
  appearance::register_commands(*b);
  settings::register_commands(*b);
  setup::register_commands(*b);
  system_settings::register_commands(*b);
  shortcut::register_commands(*b);
  flyout::register_commands(*b);
  overlay::register_commands(*b);
  outline::register_commands(*b);
  pane_card::register_commands(*b);
  update::register_commands(*b);
  feedback::register_commands(*b);
  journey::register_commands(*b);
  return b;
}

shell::InvokeHandler core_handler() { return handler(core_bodies()); }

}  // namespace recorder_core::commands

namespace recorder_core::startup {

Callees::Commands Callees::Commands::standard() { return {.core = commands::core_handler()}; }

}  // namespace recorder_core::startup
