// A join link opened with the application waits for the Settings page, which finishes joining.
#include "base/tasks.hpp"
#include "recorder_core/settings.hpp"
#include "travoline_orlumo/server.hpp"

namespace travoline_orlumo::server {

OpenedJoinLink& OPENED_JOIN_LINK() {
  static OpenedJoinLink opened;
  return opened;
}

void open_join_link(const shell::App& app, library_client::link::JoinLink link) {
  {
    std::lock_guard lock(OPENED_JOIN_LINK().mutex);
    OPENED_JOIN_LINK().link = std::move(link);
  }
  if (auto section = recorder_core::settings::Section::named("library"))
    recorder_core::settings::show_at(app, *section);
  else
    recorder_core::settings::show(app);
  (void)base::tasks::runtime()->spawn([weak = app.weak()] {
    if (auto a = weak.lock()) a->emit_to("settings", "settings://join-link", nullptr);
  });
}

}  // namespace travoline_orlumo::server
