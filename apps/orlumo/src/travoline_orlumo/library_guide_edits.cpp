// Renaming, copying and deleting one library guide.
#include "base/log.hpp"
#include "recorder_core/session/store/holds.hpp"
#include "travoline_orlumo/library.hpp"
#include "travoline_orlumo/server.hpp"

namespace travoline_orlumo::library {

namespace core = recorder_core::session::library;
namespace store = recorder_core::session::store;
using libraries::Library;

std::expected<void, EditRefusal> rename_guide(const shell::App& app, Library library, std::string_view id,
                                              std::string_view title) {
  auto root = root_to_change(app, library);
  if (!root) return std::unexpected(EditRefusal::notSaved);
  auto renamed = core::rename(*root, id, title);
  changed(app);
  if (!renamed) {
    base::log::warning("guide {} was not renamed: {}", id, renamed.error().message());
    return std::unexpected(EditRefusal::notSaved);
  }
  return {};
}

std::expected<std::string, EditRefusal> duplicate_guide(const shell::App& app, Library library,
                                                        std::string_view id) {
  auto root = root_to_change(app, library);
  if (!root) return std::unexpected(EditRefusal::notSaved);
  auto copy = core::duplicate(*root, id);
  changed(app);
  if (!copy) {
    base::log::warning("guide {} was not copied: {}", id, copy.error().message());
    return std::unexpected(EditRefusal::notSaved);
  }
  return std::move(*copy);
}

std::expected<void, DeleteRefusal> delete_guide(const shell::App& app, Library library, std::string_view id) {
  auto root = libraries::root(app, library);
  if (!root) return std::unexpected(DeleteRefusal::notDeleted);
  auto gone = store::delete_guide(*root, id);
  if (gone && library == Library::server) server::deleted(app, id);
  // Covers and viewer frames of the guide must stop serving, whatever was left of it.
  core::forget_issued();
  changed(app);
  if (!gone) {
    base::log::warning("guide {} was not deleted: {}", id, gone.error().message());
    return std::unexpected(DeleteRefusal::notDeleted);
  }
  return {};
}

}  // namespace travoline_orlumo::library
