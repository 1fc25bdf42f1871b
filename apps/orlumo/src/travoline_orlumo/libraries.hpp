#pragma once
// Which library a guide lives in, where each library's root is at this moment or why it has
// none, which libraries are switched on (libraries.json), and the user-made collection names.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "shell/app.hpp"

#include "base/json.hpp"
#include "base/json_fields.hpp"
#include "base/names.hpp"

namespace travoline_orlumo::libraries {

enum class Library { local, folder, server };
constexpr auto names_of(Library) {
  return base::names<Library>({{Library::local, "local"}, {Library::folder, "folder"}, {Library::server, "server"}});
}
inline std::string_view code(Library l) { return base::code_of(l); }

inline base::json::Result<Library> read_library(const base::json::Value& v) {
  if (v.is_string())
    if (auto l = base::named<Library>(v.get_ref<const std::string&>())) return *l;
  return std::unexpected(
      base::json::Error{"invalid value: " + base::json::describe(v) + ", expected one of `local`, `folder`, `server`"});
}

// Why a library has no root at the moment.
enum class Missing {
  NotThere,  // not set up: no folder chosen, not paired, or the server says unpaired
  Away,      // the chosen folder is not a directory now
  Other,     // any other failure, in practice no data folder
};

using Resolution = std::expected<std::filesystem::path, Missing>;

// The library's root folder (which need not exist yet); creates nothing and reads no guide.
Resolution root(const shell::App& app, Library library);
// "server-library.noindex" beside the own library, without looking at the pairing.
Resolution server_root(const shell::App& app);

using Shown = std::pair<Library, Resolution>;
// The libraries that are on and set up, in the order local, folder, server.
std::vector<Shown> shown(const shell::App& app);
// Those of `shown` whose root resolved.
std::vector<std::pair<Library, std::filesystem::path>> readable(const shell::App& app);

// libraries.json: the libraries switched off.
struct Off {
  std::vector<Library> off;
  bool operator==(const Off&) const = default;
};
const base::json::Fields<Off>& json_fields(std::type_identity<Off>);

// The path of libraries.json; none without a data folder.
std::optional<std::filesystem::path> off_file(const shell::App& app);
// The libraries switched off; a missing, unreadable or damaged file switches none off.
std::set<Library> read_off(const shell::App& app);
// Switches one library on or off: the file is written whole through "libraries.json.part" and
// one rename, not synced.
std::expected<void, std::error_code> set_on(const shell::App& app, Library library, bool on);
// The file written for an off set: each library once, in order, pretty, no final newline.
std::string off_text(const std::set<Library>& off);

// Where the user-made collection names are kept: "collections.json" in the data folder.
std::optional<std::filesystem::path> collections_file(const shell::App& app);

// The most bytes collections.json is read with: a larger file counts as damaged.
inline constexpr std::uint64_t kMadeMostBytes = 1024 * 1024;

// Each library's user-made collection names. A file that is no JSON object holds none; each
// library's value is read on its own, so one that is no list of names costs only that library
// its names (said in the log). Such values, and keys that name no library, are written back
// as they were by every change.
using MadeCollections = std::map<Library, std::vector<std::string>>;
MadeCollections read_made(const shell::App& app);
// That library's made names, in their stored order; none without a file.
std::vector<std::string> made_collections(const shell::App& app, Library library);
// Writes exactly this map: keys in the order local, folder, server, each list as given, pretty,
// "{}" when empty, no final newline; through "collections.json.part" and one rename, not synced.
std::expected<void, std::error_code> write_made(const shell::App& app, const MadeCollections& made);

// An edit of one library's made list.
using MadeEdit = std::function<void(std::vector<std::string>&)>;
// Appends the name unless the list holds it.
MadeEdit add_edit(std::string name);
// Every `from` becomes `to`; then each name is kept once, at its first place.
MadeEdit rename_edit(std::string from, std::string to);
// Removes every entry equal to the name: a delete, or a name a guide now holds.
MadeEdit drop_edit(std::string name);

// Lets `edit` change one library's made names and writes the file back, changed or not. Every
// change of the file, from any thread, takes its turn across read, edit, write and rename.
std::expected<void, std::error_code> change_made_collections(const shell::App& app, Library library,
                                                             const MadeEdit& edit);

}  // namespace travoline_orlumo::libraries
