#pragma once
// What the store finds in the folders on disk: the state of a recording or guide folder, the
// listings built on it, marking a folder discarded, and the sweeps and deletions.
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "recorder_core/session/manifest/records.hpp"
#include "recorder_core/session/store/errors.hpp"
#include "recorder_core/session/store/layout.hpp"

namespace recorder_core::session::store {

struct InUse {};
struct NoManifest {};
struct Discarded {};
struct Readable {
  manifest::Manifest manifest;
  manifest::Value json;  // as parsed, with the keys the typed model does not know
};
struct Unreadable {
  manifest::Unreadable reason;
};
// The state of a recording or guide folder found on disk.
using FolderState = std::variant<InUse, NoManifest, Discarded, Readable, Unreadable>;

// In use while its lock is held, else by its manifest.
FolderState held_in(const Path& folder);
// Recording-shaped subfolders that are Readable or Unreadable, sorted by path.
std::vector<std::pair<Path, FolderState>> recordings_under(const Path& root);
std::vector<std::pair<std::string, FolderState>> guides_in(const Path& library_root);
// The names of the root's folders that look like guides (32 hex digits, a directory itself, not
// a link), sorted by name, as written on disk; nothing is read inside them.
std::vector<std::string> guide_folders(const Path& library_root);
std::optional<FolderState> guide_held(const Path& library_root, std::string_view id);
// The id of a recording folder directly under the root.
std::expected<std::string, StoreError> recording_named(const Path& root, const Path& folder);
// Marks the manifest discarded, or deletes it.
void mark_discarded(const Path& folder);
// Removes NoManifest and Discarded recording folders under the root; the number removed.
std::expected<std::size_t, StoreError> sweep_stale(const Path& root, const std::optional<Path>& keep);
std::expected<void, StoreError> delete_guide(const Path& library_root, std::string_view id);
// The same only while `holds`, asked under the guide's lock, answers true.
std::expected<void, StoreError> delete_guide_while(const Path& library_root, std::string_view id,
                                                   const std::function<bool()>& holds);
void throw_away_copy(const Path& root, const Path& folder);

}  // namespace recorder_core::session::store
