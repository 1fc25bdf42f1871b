#include "travoline_orlumo/place.hpp"

#include "recorder_core/session/library.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "shell/dialog.hpp"
#include "travoline_orlumo/files.hpp"
#include "travoline_orlumo/libraries.hpp"
#include "travoline_orlumo/library.hpp"

namespace travoline_orlumo::place {

std::expected<bool, PlaceRefusal> choose_library_folder(const shell::App& app) {
  shell::dialog::Panel panel;
  panel.kind = shell::dialog::Kind::folder;
  if (app.window("settings")) panel.parent = "settings";
  auto asked = shell::dialog::ask(app, std::move(panel));
  if (!asked) return std::unexpected(PlaceRefusal::notWritable);
  if (!*asked) return false;
  auto path = files::path_of(**asked);
  if (!path) return std::unexpected(PlaceRefusal::notWritable);
  if (!recorder_core::session::store::set_library_place(app.data_dir(), *path))
    return std::unexpected(PlaceRefusal::notWritable);
  (void)libraries::set_on(app, libraries::Library::folder, true);
  recorder_core::session::library::forget_issued();
  library::changed(app);
  return true;
}

}  // namespace travoline_orlumo::place
