// library-server.json, the server's name from it, and the merge bases.
#include <sys/stat.h>

#include <utility>

#include "base/files.hpp"
#include "base/json.hpp"
#include "library_client/wire.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "travoline_orlumo/server.hpp"

namespace travoline_orlumo::server {

namespace json = base::json;

namespace {

// A state file past this holds no pairing of any guide library people keep.
constexpr std::uint64_t kStateMostBytes = 64 * 1024 * 1024;
constexpr std::uint64_t kAgreedMostBytes = 64 * 1024 * 1024;
constexpr std::string_view kStateName = "library-server.json";
constexpr std::string_view kAgreedFolder = ".agreed";

// Only an id of the guide id shape names a file: a record keyed "../x" reaches no path.
std::optional<std::filesystem::path> agreed_file(const std::filesystem::path& root, std::string_view id) {
  if (!library_client::wire::GuideId::parse(id)) return std::nullopt;
  return root / kAgreedFolder / (std::string(id) + ".json");
}

}  // namespace

const json::Fields<InStep>& json_fields(std::type_identity<InStep>) {
  static const json::Fields<InStep> kFields{
      "InStep",
      {
          json::field("etag", &InStep::etag),
          json::field("savedAt", &InStep::savedAt),
          json::field("deleted", &InStep::deleted, {.presence = json::Presence::or_default}),
          json::field("keptHere", &InStep::keptHere, {.presence = json::Presence::or_default}),
      },
      {.array_form = false}};
  return kFields;
}

const json::Fields<Paired>& json_fields(std::type_identity<Paired>) {
  static const json::Fields<Paired> kFields{
      "Paired",
      {
          json::field("address", &Paired::address),
          json::field("fingerprint", &Paired::fingerprint),
          json::field("device", &Paired::device),
          json::field("server", &Paired::server),
          json::field("trust", &Paired::trust, {.presence = json::Presence::or_default}),
          json::field("managed", &Paired::managed, {.presence = json::Presence::or_default}),
          json::field("guides", &Paired::guides, {.presence = json::Presence::or_default}),
      },
      {.array_form = false}};
  return kFields;
}

std::string written(const Paired& paired) {
  // Every text of the record came through the reader or the client as UTF-8.
  return json::write(json::to_ordered(paired), json::Style::pretty).value_or("{}");
}

std::optional<Paired> read_paired(std::string_view text) {
  auto value = json::parse(text);
  if (!value || !value->is_object()) return std::nullopt;
  auto record = json::read<Paired>(*value);
  if (!record) return std::nullopt;
  return std::move(*record);
}

std::mutex& STATE() {
  static std::mutex m;
  return m;
}

std::optional<std::filesystem::path> server_file(const shell::App& app) {
  auto data = app.data_dir();
  if (!data) return std::nullopt;
  return *data / kStateName;
}

std::optional<Paired> paired(const shell::App& app) {
  auto path = server_file(app);
  if (!path) return std::nullopt;
  auto text = base::files::read_whole(*path, {.follow = base::files::Follow::yes, .at_most = kStateMostBytes});
  if (!text) return std::nullopt;
  return read_paired(*text);
}

bool keep(const shell::App& app, const Paired& record) {
  auto path = server_file(app);
  if (!path) return false;
  (void)base::files::make_folders(path->parent_path());  // a failure shows in the write
  return base::files::write_whole(*path, written(record), {.mode = 0600}).has_value();
}

std::optional<std::string> server_name(const shell::App& app) {
  auto record = paired(app);
  if (!record) return std::nullopt;
  return record->server.value_or(record->address);
}

std::optional<pqz::doc::Guide> agreed(const std::filesystem::path& root, std::string_view id) {
  auto path = agreed_file(root, id);
  if (!path) return std::nullopt;
  auto text = base::files::read_whole(*path, {.follow = base::files::Follow::no, .at_most = kAgreedMostBytes});
  if (!text) return std::nullopt;
  auto guide = pqz::doc::read_guide(*text);
  if (!guide) return std::nullopt;
  return std::move(*guide);
}

void keep_agreed(const std::filesystem::path& root, std::string_view id, const pqz::doc::Guide& guide) {
  auto path = agreed_file(root, id);
  if (!path) return;
  std::string bytes;
  pqz::doc::write(bytes, guide);
  const std::filesystem::path folder = path->parent_path();
  if (base::files::make_folders(folder)) return;
  if (base::files::fs()->chmod(folder.c_str(), 0700) != 0) return;
  // Whole or not at all: a base torn by a kill would make the next pass keep both versions.
  (void)base::files::write_whole(*path, bytes, {.mode = 0600});
}

}  // namespace travoline_orlumo::server
