#include "travoline_orlumo/libraries.hpp"

#include <mutex>

#include "base/files.hpp"
#include "base/json.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "travoline_orlumo/server.hpp"

namespace travoline_orlumo::libraries {

namespace store = recorder_core::session::store;

namespace {

Missing missing_of(const store::StoreError& e) {
  return e.kind() == store::StoreError::Kind::LibraryNotConnected ? Missing::Away : Missing::Other;
}

// libraries.json is changed by read, edit, write and rename; writers of this process take turns.
std::mutex& off_turn() {
  static std::mutex m;
  return m;
}

// Past this libraries.json is no list of three names.
constexpr std::uint64_t kOffMostBytes = 64 * 1024;

}  // namespace

Resolution server_root(const shell::App& app) {
  auto own = store::own_library_root(app.data_dir());
  if (!own) return std::unexpected(missing_of(own.error()));
  auto parent = store::parent_of(*own);
  if (!parent) return std::unexpected(Missing::Other);
  return *parent / "server-library.noindex";
}

Resolution root(const shell::App& app, Library library) {
  switch (library) {
    case Library::local: {
      auto r = store::own_library_root(app.data_dir());
      if (!r) return std::unexpected(missing_of(r.error()));
      return *r;
    }
    case Library::folder: {
      auto place = store::library_place(app.data_dir());
      if (!place) return std::unexpected(Missing::NotThere);
      std::error_code ec;
      if (!std::filesystem::is_directory(*place, ec)) return std::unexpected(Missing::Away);
      return store::library_in(*place);
    }
    case Library::server: {
      if (!server::paired(app)) return std::unexpected(Missing::NotThere);
      if (server::reach() == server::Reach::unpaired) return std::unexpected(Missing::NotThere);
      return server_root(app);
    }
  }
  return std::unexpected(Missing::Other);
}

std::vector<Shown> shown(const shell::App& app) {
  std::vector<Shown> out;
  for (Library l : {Library::local, Library::folder, Library::server}) {
    if (read_off(app).contains(l)) continue;
    auto r = root(app, l);
    if (!r && r.error() == Missing::NotThere) continue;
    out.emplace_back(l, std::move(r));
  }
  return out;
}

std::vector<std::pair<Library, std::filesystem::path>> readable(const shell::App& app) {
  std::vector<std::pair<Library, std::filesystem::path>> out;
  for (auto& [l, r] : shown(app))
    if (r) out.emplace_back(l, std::move(*r));
  return out;
}

const base::json::Fields<Off>& json_fields(std::type_identity<Off>) {
  static const base::json::Fields<Off> kFields{
      "Off", {base::json::field("off", &Off::off, {.presence = base::json::Presence::or_default})}};
  return kFields;
}

std::optional<std::filesystem::path> off_file(const shell::App& app) {
  auto data = app.data_dir();
  if (!data) return std::nullopt;
  return *data / "libraries.json";
}

std::set<Library> read_off(const shell::App& app) {
  auto path = off_file(app);
  if (!path) return {};
  auto text = base::files::read_whole(*path, {.follow = base::files::Follow::yes, .at_most = kOffMostBytes});
  if (!text) return {};
  auto value = base::json::parse(*text);
  if (!value || !value->is_object()) return {};
  auto off = base::json::read<Off>(*value);
  if (!off) return {};
  return std::set<Library>(off->off.begin(), off->off.end());
}

std::string off_text(const std::set<Library>& off) {
  base::json::Ordered out = base::json::Ordered::object();
  out["off"] = base::json::Ordered::array();
  for (Library l : off) out["off"].push_back(std::string(code(l)));
  return base::json::write(out, base::json::Style::pretty).value_or("{}");
}

std::expected<void, std::error_code> set_on(const shell::App& app, Library library, bool on) {
  std::lock_guard turn(off_turn());
  std::set<Library> off = read_off(app);
  if (on) off.erase(library);
  else off.insert(library);
  auto path = off_file(app);
  if (!path) return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
  if (auto ec = base::files::make_folders(path->parent_path())) return std::unexpected(ec);
  return base::files::write_whole(*path, off_text(off), base::files::WriteOptions{});
}

}  // namespace travoline_orlumo::libraries
