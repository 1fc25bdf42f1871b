// The library view: one summary per library that is set up, switched on or not.
#include <algorithm>
#include <set>
#include <tuple>

#include "base/unicode.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "travoline_orlumo/library.hpp"
#include "travoline_orlumo/server.hpp"

namespace travoline_orlumo::library {

namespace store = recorder_core::session::store;
using libraries::Library;

namespace {

std::string path_text(const std::filesystem::path& path) { return base::unicode::lossy(path.native()); }

}  // namespace

std::pair<std::optional<std::string>, std::string> folder_texts(const std::filesystem::path& folder) {
  // A trailing separator leaves an empty last component: the one before it names the folder.
  std::filesystem::path named = folder.has_filename() ? folder : folder.parent_path();
  std::optional<std::string> name;
  if (named.has_filename()) name = path_text(named.filename());
  return {std::move(name), path_text(folder)};
}

const base::json::Fields<LibraryView>& json_fields(std::type_identity<LibraryView>) {
  static const base::json::Fields<LibraryView> kFields{"LibraryView",
                                                       {
                                                           base::json::field("library", &LibraryView::library),
                                                           base::json::field("on", &LibraryView::on),
                                                           base::json::field("away", &LibraryView::away),
                                                           base::json::field("name", &LibraryView::name),
                                                           base::json::field("folder", &LibraryView::folder),
                                                           base::json::field("guides", &LibraryView::guides),
                                                           base::json::field("made", &LibraryView::made),
                                                           base::json::field("collections", &LibraryView::collections),
                                                       }};
  return kFields;
}

std::vector<LibraryView> libraries_view(const shell::App& app) {
  const std::set<Library> off = libraries::read_off(app);
  std::vector<LibraryView> out;
  for (Library l : {Library::local, Library::folder, Library::server}) {
    const libraries::Resolution root = libraries::root(app, l);
    if (!root && root.error() == libraries::Missing::NotThere) continue;
    LibraryView view{.library = l, .on = !off.contains(l), .away = !root && root.error() == libraries::Missing::Away};
    if (l == Library::folder) {
      if (auto place = store::library_place(app.data_dir())) std::tie(view.name, view.folder) = folder_texts(*place);
    } else if (l == Library::server) {
      view.name = server::server_name(app);
    }
    view.made = libraries::made_collections(app, l);
    // std::string orders by bytes, so "B" comes before "a".
    std::set<std::string> names(view.made.begin(), view.made.end());
    if (root) {
      // One listing serves the count and the held names.
      const auto listing = store::guides_in(*root);
      view.guides = listing.size();
      for (std::string& name : collections_in(listing)) names.insert(std::move(name));
    }
    view.collections.assign(names.begin(), names.end());
    out.push_back(std::move(view));
  }
  return out;
}

}  // namespace travoline_orlumo::library
