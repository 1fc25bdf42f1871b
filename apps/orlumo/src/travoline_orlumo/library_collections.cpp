// Collections: adding, renaming and deleting them, and moving one guide into or out of one.
#include "base/log.hpp"
#include "recorder_core/session/manifest/reading.hpp"
#include "recorder_core/session/store/filing.hpp"
#include "travoline_orlumo/library.hpp"

namespace travoline_orlumo::library {

namespace core = recorder_core::session::library;
namespace store = recorder_core::session::store;
using libraries::Library;
using recorder_core::session::manifest::collection_name;

namespace {

std::unexpected<EditRefusal> not_saved() { return std::unexpected(EditRefusal::notSaved); }

// Gives every guide holding `from` exactly the name `to` (none: no collection); whether all took it.
bool recollect(const std::filesystem::path& root, std::string_view from, const std::optional<std::string>& to) {
  bool all = true;
  for (const std::string& id : guides_in_collection(root, from))
    if (auto set = store::set_guide_collection(root, id, to); !set) {
      base::log::warning("guide {} kept its collection: {}", id, set.error().message());
      all = false;
    }
  return all;
}

}  // namespace

std::expected<std::string, EditRefusal> add_collection(const shell::App& app, Library library, std::string_view name) {
  auto cleaned = collection_name(name);
  if (!cleaned) return not_saved();
  if (!libraries::change_made_collections(app, library, libraries::add_edit(*cleaned))) return not_saved();
  announce(app);
  return *cleaned;
}

std::expected<void, EditRefusal> rename_collection(const shell::App& app, Library library, std::string_view from,
                                                   std::string_view to) {
  auto root = root_to_change(app, library);
  if (!root) return not_saved();
  auto name = collection_name(to);
  if (!name) return not_saved();
  const bool all = recollect(*root, from, name);
  (void)libraries::change_made_collections(app, library, libraries::rename_edit(std::string(from), *name));
  core::forget_viewer();
  changed(app);
  if (!all) return not_saved();
  return {};
}

std::expected<void, EditRefusal> delete_collection(const shell::App& app, Library library, std::string_view name) {
  auto root = libraries::root(app, library);
  if (!root) return not_saved();
  const bool all = recollect(*root, name, std::nullopt);
  (void)libraries::change_made_collections(app, library, libraries::drop_edit(std::string(name)));
  core::forget_viewer();
  changed(app);
  if (!all) return not_saved();
  return {};
}

std::expected<void, EditRefusal> set_guide_collection(const shell::App& app, Library library, std::string_view id,
                                                      const std::optional<std::string>& collection) {
  auto root = root_to_change(app, library);
  if (!root) return not_saved();
  const std::optional<std::string> name = collection ? collection_name(*collection) : std::nullopt;
  auto set = store::set_guide_collection(*root, id, name);
  if (set && name) (void)libraries::change_made_collections(app, library, libraries::drop_edit(*name));
  changed(app);
  if (!set) return not_saved();
  return {};
}

}  // namespace travoline_orlumo::library
