#pragma once
// Which library a guide lives in and where its root is. A stand-in until the library lands:
// the roots come from a small `Places` seam; the program's is the store's folders.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/seam.hpp"
#include "shell/app.hpp"

#include "base/json.hpp"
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

// Why a library has no usable root.
enum class Missing { notThere, away, other };

// Where the libraries are and whether each is on.
class Places {
 public:
  virtual ~Places() = default;
  virtual std::expected<std::filesystem::path, Missing> root(const shell::App& app, Library library) = 0;
  virtual bool on(const shell::App& app, Library library) = 0;
  // Where the user-made collection names are kept: "collections.json" in the data folder.
  virtual std::optional<std::filesystem::path> collections_file(const shell::App& app);
};
// The own library in the data folder, the chosen folder when it is a directory, no server.
base::Seam<Places>& places_seam();

inline std::expected<std::filesystem::path, Missing> root(const shell::App& app, Library library) {
  return places_seam().get()->root(app, library);
}

using Shown = std::pair<Library, std::expected<std::filesystem::path, Missing>>;
// The libraries that are on, in the order local, folder, server, leaving out those not there.
inline std::vector<Shown> shown(const shell::App& app) {
  std::vector<Shown> out;
  auto places = places_seam().get();
  for (Library l : {Library::local, Library::folder, Library::server}) {
    if (!places->on(app, l)) continue;
    auto r = places->root(app, l);
    if (!r && r.error() == Missing::notThere) continue;
    out.emplace_back(l, std::move(r));
  }
  return out;
}

// Those of `shown` whose root resolved.
inline std::vector<std::pair<Library, std::filesystem::path>> readable(const std::vector<Shown>& shown) {
  std::vector<std::pair<Library, std::filesystem::path>> out;
  for (const auto& [l, r] : shown)
    if (r) out.emplace_back(l, *r);
  return out;
}

// The most bytes collections.json is read with: a larger file counts as damaged.
inline constexpr std::uint64_t kMadeMostBytes = 1024 * 1024;

// Each library's user-made collection names; a missing or damaged file holds none (a damaged
// one is said in the log).
using MadeCollections = std::map<Library, std::vector<std::string>>;
MadeCollections read_made(const shell::App& app);
std::expected<void, std::error_code> write_made(const shell::App& app, const MadeCollections& made);
// Lets `edit` change one library's made names and writes the file back, changed or not.
std::expected<void, std::error_code> change_made_collections(const shell::App& app, Library library,
                                                             const std::function<void(std::vector<std::string>&)>& edit);

}  // namespace travoline_orlumo::libraries
