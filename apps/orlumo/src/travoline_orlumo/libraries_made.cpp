// collections.json: each library's user-made collection names.
#include <algorithm>
#include <mutex>

#include "base/files.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "recorder_core/own_files.hpp"
#include "travoline_orlumo/libraries.hpp"

namespace travoline_orlumo::libraries {

namespace {

constexpr std::string_view kNoMadeNames = "no made collection names are used";

// Every change of collections.json, from any thread, holds this across its read, edit, write
// and rename, so that two changes never write over each other's names. Nothing else is taken
// while it is held.
std::mutex& made_turn() {
  static std::mutex m;
  return m;
}

// collections.json as read: the usable lists, and what is written back as it was found: a
// library's value that is no list of names, and the keys that name no library.
struct MadeFile {
  MadeCollections made;
  std::map<Library, base::json::Ordered> unusable;
  base::json::Ordered others = base::json::Ordered::object();
};

std::optional<std::vector<std::string>> names_in(const base::json::Ordered& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<std::string> names;
  for (const auto& name : value) {
    if (!name.is_string()) return std::nullopt;
    names.push_back(name.get<std::string>());
  }
  return names;
}

MadeFile read_made_file(const shell::App& app) {
  MadeFile file;
  auto path = collections_file(app);
  if (!path) return file;
  auto text = recorder_core::own_files::read(
      *path, {.follow = base::files::Follow::yes, .at_most = kMadeMostBytes}, kNoMadeNames);
  if (!text) return file;
  auto value = base::json::parse_ordered(*text);
  if (!value || !value->is_object()) {
    recorder_core::own_files::not_used(*path, "not collection names", kNoMadeNames);
    return file;
  }
  // Each library is read on its own: one damaged value must not cost the others their names.
  for (const auto& [key, names] : value->items()) {
    auto library = base::named<Library>(key);
    if (!library) {
      file.others[key] = names;
    } else if (auto read = names_in(names)) {
      if (!read->empty()) file.made[*library] = std::move(*read);
    } else {
      base::log::warning("{}: the made collection names of \"{}\" are not a list of names; it has none",
                         path->string(), key);
      file.unusable.emplace(*library, names);
    }
  }
  return file;
}

std::expected<void, std::error_code> write_made_file(const shell::App& app, const MadeFile& file) {
  auto path = collections_file(app);
  if (!path) return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
  base::json::Ordered out = base::json::Ordered::object();
  for (Library l : {Library::local, Library::folder, Library::server}) {
    const std::string key(code(l));
    if (auto it = file.made.find(l); it != file.made.end() && !it->second.empty()) out[key] = it->second;
    else if (auto kept = file.unusable.find(l); kept != file.unusable.end()) out[key] = kept->second;
  }
  for (const auto& [key, value] : file.others.items()) out[key] = value;
  auto text = base::json::write(out, base::json::Style::pretty);
  if (!text) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  if (auto ec = base::files::make_folders(path->parent_path())) return std::unexpected(ec);
  return base::files::write_whole(*path, *text, base::files::WriteOptions{});
}

}  // namespace

std::optional<std::filesystem::path> collections_file(const shell::App& app) {
  auto data = app.data_dir();
  if (!data) return std::nullopt;
  return *data / "collections.json";
}

MadeCollections read_made(const shell::App& app) { return read_made_file(app).made; }

std::vector<std::string> made_collections(const shell::App& app, Library library) {
  auto made = read_made(app);
  auto it = made.find(library);
  return it == made.end() ? std::vector<std::string>{} : std::move(it->second);
}

std::expected<void, std::error_code> write_made(const shell::App& app, const MadeCollections& made) {
  std::lock_guard turn(made_turn());
  return write_made_file(app, MadeFile{.made = made});
}

std::expected<void, std::error_code> change_made_collections(const shell::App& app, Library library,
                                                             const MadeEdit& edit) {
  std::lock_guard turn(made_turn());
  MadeFile file = read_made_file(app);
  edit(file.made[library]);
  if (file.made[library].empty()) file.made.erase(library);
  return write_made_file(app, file);
}

MadeEdit add_edit(std::string name) {
  return [name = std::move(name)](std::vector<std::string>& names) {
    if (std::ranges::find(names, name) == names.end()) names.push_back(name);
  };
}

MadeEdit rename_edit(std::string from, std::string to) {
  return [from = std::move(from), to = std::move(to)](std::vector<std::string>& names) {
    std::vector<std::string> renamed;
    for (std::string& name : names) {
      if (name == from) name = to;
      if (std::ranges::find(renamed, name) == renamed.end()) renamed.push_back(std::move(name));
    }
    names = std::move(renamed);
  };
}

MadeEdit drop_edit(std::string name) {
  return [name = std::move(name)](std::vector<std::string>& names) { std::erase(names, name); };
}

}  // namespace travoline_orlumo::libraries
