#include "recorder_core/window.hpp"

#include "base/log.hpp"
#include "base/tasks.hpp"
#include "recorder_core/dock.hpp"
#include "recorder_core/session/recording.hpp"
#include "recorder_core/session/recording/attempt.hpp"

namespace recorder_core::window {

const base::json::Fields<ReviewRequest>& json_fields(std::type_identity<ReviewRequest>) {
  static const base::json::Fields<ReviewRequest> kFields{"ReviewRequest",
                                                         {base::json::field("at", &ReviewRequest::at)}};
  return kFields;
}

void show(const shell::App& app) {
  // An attempt armed but not started is let go whenever the review comes back.
  (void)session::recording::let_go_of_armed(app);
  base::log::debug("window::show");
}

void hide(const shell::App& app) {
  (void)app;
  base::log::debug("window::hide");
}

void hide_instead_of_closing(const shell::Window& window, const shell::WindowEvent& event) {
  if (event.kind != shell::WindowEvent::Kind::close_requested || window.label() != "main") return;
  event.prevent_close();
  window.hide();
  if (auto app = window.app()) dock::settle(*app);
  session::recording::let_go_of_unchanged_copy();
}

}  // namespace recorder_core::window
