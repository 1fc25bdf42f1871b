#pragma once
// Where recordings and library guides live on disk: the roots and the library place, ids,
// paths, frame names, private files written whole, and guide folders in a library.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "recorder_core/session/store/errors.hpp"

namespace recorder_core::session::store {

using Path = std::filesystem::path;

// ---- roots and the library place
// The data folder is the application's local data folder; none when the system does not say.

std::expected<Path, StoreError> sessions_root(const std::optional<Path>& data_folder);
std::expected<Path, StoreError> own_library_root(const std::optional<Path>& data_folder);
Path library_in(const Path& folder);
std::expected<Path, StoreError> place_file(const std::optional<Path>& data_folder);
// The absolute folder the place file names, or none; never an error.
std::optional<Path> library_place(const std::optional<Path>& data_folder);
// Writes (folder) or removes (none) the place file. A relative folder is refused.
std::expected<void, StoreError> set_library_place(const std::optional<Path>& data_folder,
                                                  const std::optional<Path>& folder);

// ---- ids

std::string random_id();
// Exactly 32 ASCII hex digits of either case.
bool is_id(std::string_view text);

// ---- paths

// The last component, ignoring trailing separators; none for "", a root, "." and "..".
std::optional<std::string> last_component(const Path& path);
// Equal component by component: repeated and trailing separators ignored, "." dropped,
// ".." kept as written.
bool same_path(const Path& a, const Path& b);
// The path without its last component (as `last_component` finds it); none when it has none.
std::optional<Path> parent_of(const Path& path);
// The path's file name when it lies directly in the folder (compared as `same_path` does).
std::optional<std::string> name_in(const Path& folder, const Path& path);

// ---- frame names (pure; nothing on disk is touched)

// The one form every writer uses: "step-" + n zero-padded to six digits + ".webp".
std::string frame_name(std::uint64_t n);
bool is_base_frame_name(std::string_view name);
bool names_a_frame(std::string_view name);
std::optional<std::string> covering_name(std::string_view base, std::uint32_t m);
std::optional<std::pair<std::string, std::uint32_t>> covering_parts(std::string_view name);
std::optional<std::uint32_t> coverings_of(const Path& path);
std::optional<Path> base_of(const Path& path);

// ---- files and folders

// Creates or truncates the file (0600 when created, never through a link), writes it all,
// syncs it to the device and closes it.
std::expected<void, std::error_code> write_private_file(const Path& path, std::string_view bytes);
// folder/name through "." + name + ".part" (0600, synced) and one rename; the written path.
std::expected<Path, std::error_code> write_whole(const Path& folder, std::string_view name,
                                                 std::string_view bytes);
// A recording's folder: 0700, never indexed, kept out of backups.
std::expected<void, StoreError> make_private(const Path& folder);
// A library guide's folder: 0700, never indexed, kept in backups.
std::expected<void, StoreError> make_kept(const Path& folder);
// Deletes a file; one that is not there counts as deleted.
std::expected<void, StoreError> unlink(const Path& path);
// Removes a folder with all it holds, never following a link (a link goes as a link). True
// when something was removed, false when it was already gone; else the first error.
std::expected<bool, std::error_code> remove_folder(const Path& path);

inline constexpr std::string_view kManifestName = "manifest.json";
// The most bytes a frame file is read up to: every frame is a WebP encoded under the upload
// contract's byte cap ("maxUploadBytes", 10 MiB), imported pictures encoded again under it, so a
// larger file at a frame's name was never written as a frame.
inline constexpr std::uint64_t kFrameMaxBytes = 10 * 1024 * 1024;
// The most bytes a manifest is read up to. A step's record takes a few KiB even with its extras
// filled and a recording stops at 500 steps; appends make a guide longer, so the bound leaves a
// wide margin while a planted file still cannot make every listing read gigabytes.
inline constexpr std::uint64_t kManifestMaxBytes = 16 * 1024 * 1024;
// library-place.json holds one path; anything near this size is no place file.
inline constexpr std::uint64_t kPlaceFileMaxBytes = 64 * 1024;
inline constexpr std::string_view kLockName = ".lock";
inline constexpr std::string_view kNeverIndexName = ".metadata_never_index";

// ---- guide folders in a library

std::optional<Path> guide_folder(const Path& root, std::string_view id);
std::optional<Path> guide_frame(const Path& root, std::string_view id, std::string_view name);
std::expected<std::pair<Path, std::string>, StoreError> guide_manifest(const Path& root, std::string_view id);
std::optional<std::uint64_t> guide_saved_at(const Path& root, std::string_view id);
// A guide's manifest as it stands now: a rewrite through a rename changes its inode, one in
// place its size or time, so an equal stamp means the bytes read before are still there.
struct ManifestStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_s = 0;
  std::int64_t modified_ns = 0;
  std::optional<std::uint64_t> saved_at;  // `guide_saved_at`'s answer
  bool operator==(const ManifestStamp&) const = default;
};
std::optional<ManifestStamp> manifest_stamp(const Path& root, std::string_view id);
// The same for a folder already known to be a guide folder.
std::optional<ManifestStamp> manifest_stamp_in(const Path& folder);

}  // namespace recorder_core::session::store
