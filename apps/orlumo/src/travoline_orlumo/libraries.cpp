#include "travoline_orlumo/libraries.hpp"

#include "base/files.hpp"
#include "base/json.hpp"
#include "recorder_core/own_files.hpp"
#include "recorder_core/session/store/layout.hpp"

namespace travoline_orlumo::libraries {

namespace {

class StorePlaces : public Places {
 public:
  std::expected<std::filesystem::path, Missing> root(const shell::App& app, Library library) override {
    namespace store = recorder_core::session::store;
    switch (library) {
      case Library::local: {
        auto r = store::own_library_root(app.data_dir());
        if (!r) return std::unexpected(Missing::other);
        return *r;
      }
      case Library::folder: {
        auto place = store::library_place(app.data_dir());
        std::error_code ec;
        if (!place || !std::filesystem::is_directory(*place, ec)) return std::unexpected(Missing::away);
        return *place;
      }
      case Library::server:
        break;
    }
    return std::unexpected(Missing::notThere);
  }
  bool on(const shell::App&, Library) override { return true; }
};

}  // namespace

std::optional<std::filesystem::path> Places::collections_file(const shell::App& app) {
  auto data = app.data_dir();
  if (!data) return std::nullopt;
  return *data / "collections.json";
}

namespace {

constexpr std::string_view kNoMadeNames = "no made collection names are used";

std::optional<MadeCollections> made_of(std::string_view text) {
  auto value = base::json::parse(text);
  if (!value || !value->is_object()) return std::nullopt;
  MadeCollections made;
  for (const auto& [key, names] : value->items()) {
    auto library = base::named<Library>(key);
    if (!library || !names.is_array()) return std::nullopt;
    auto& list = made[*library];
    for (const auto& name : names) {
      if (!name.is_string()) return std::nullopt;
      list.push_back(name.get<std::string>());
    }
  }
  return made;
}

}  // namespace

MadeCollections read_made(const shell::App& app) {
  auto path = places_seam().get()->collections_file(app);
  if (!path) return {};
  auto text = recorder_core::own_files::read(
      *path, {.follow = base::files::Follow::yes, .at_most = kMadeMostBytes}, kNoMadeNames);
  if (!text) return {};
  auto made = made_of(*text);
  if (!made) {
    recorder_core::own_files::not_used(*path, "not collection names", kNoMadeNames);
    return {};
  }
  return std::move(*made);
}

std::expected<void, std::error_code> write_made(const shell::App& app, const MadeCollections& made) {
  auto path = places_seam().get()->collections_file(app);
  if (!path) return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
  base::json::Ordered out = base::json::Ordered::object();
  for (Library l : {Library::local, Library::folder, Library::server})
    if (auto it = made.find(l); it != made.end()) out[std::string(code(l))] = it->second;
  auto text = base::json::write(out, base::json::Style::pretty);
  if (!text) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  if (auto ec = base::files::make_folders(path->parent_path())) return std::unexpected(ec);
  return base::files::write_whole(*path, *text, base::files::WriteOptions{});
}

std::expected<void, std::error_code> change_made_collections(const shell::App& app, Library library,
                                                             const std::function<void(std::vector<std::string>&)>& edit) {
  MadeCollections made = read_made(app);
  edit(made[library]);
  if (made[library].empty()) made.erase(library);
  return write_made(app, made);
}

base::Seam<Places>& places_seam() {
  static base::Seam<Places> seam([] { return std::make_shared<StorePlaces>(); });
  return seam;
}

}  // namespace travoline_orlumo::libraries
