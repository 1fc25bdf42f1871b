#pragma once
// The only road by which recordings and library guides reach the disk: folders, ids, frame
// names, private files written whole, the library place, guide accessors, and the states,
// listings and sweeps of folders found on disk, the recording store, and the filing of guides
// into libraries.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "base/clock.hpp"
#include "recorder_core/session/manifest.hpp"
#include "recorder_core/session/store/posix.hpp"

namespace recorder_core::session::store {

using Path = std::filesystem::path;

// ---- errors

enum class CauseKind {
  not_found,
  permission_denied,
  already_exists,
  storage_full,     // ENOSPC
  quota_exceeded,   // EDQUOT
  crosses_devices,  // EXDEV
  invalid_input,
  invalid_data,
  timed_out,  // the store stayed busy past a deadline
  other,
};
std::string_view code(CauseKind kind);

// The system error behind a store error: its kind and message.
struct Cause {
  CauseKind kind = CauseKind::other;
  std::string message;

  static Cause of(std::error_code error);  // errno values in std::generic_category
  static Cause of_errno(int error);
  bool operator==(const Cause&) const = default;
};

class StoreError {
 public:
  enum class Kind {
    FolderNotCreated,
    NotKeptOutOfBackups,
    ScreenshotNotSaved,
    StepsNotSaved,
    ScreenshotsNotDeleted,
    StepScreenshotNotDeleted,
    LeftoversNotDeleted,
    NoDataFolder,
    LibraryNotConnected,
  };

  StoreError(Kind kind, Cause cause);  // a kind that carries no cause drops it
  explicit StoreError(Kind kind);

  Kind kind() const { return kind_; }
  const std::optional<Cause>& cause() const { return cause_; }
  std::string_view code() const;     // camelCase of the variant
  std::string_view message() const;  // the error's whole text; the cause is not in it
  // Whether the cause means a full disk (storage full or quota exceeded).
  bool disk_full() const;
  bool operator==(const StoreError&) const = default;

 private:
  Kind kind_;
  std::optional<Cause> cause_;
};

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
inline constexpr std::string_view kLockName = ".lock";
inline constexpr std::string_view kNeverIndexName = ".metadata_never_index";

// ---- guide folders in a library

std::optional<Path> guide_folder(const Path& root, std::string_view id);
std::optional<Path> guide_frame(const Path& root, std::string_view id, std::string_view name);
std::expected<std::pair<Path, std::string>, StoreError> guide_manifest(const Path& root, std::string_view id);
std::optional<std::uint64_t> guide_saved_at(const Path& root, std::string_view id);

// ---- the recording store

// Whether a recording is still open (true until its discard). The mutex is held through each
// write's whole file work and through the discard, so no write lands after a discard began.
struct OpenFlag {
  std::mutex mutex;
  bool open = true;
};

// The path written; none when the recording was discarded.
using Written = std::expected<std::optional<Path>, StoreError>;
// True when written, false when the recording was discarded.
using WrittenOrNot = std::expected<bool, StoreError>;
using Deletion = std::expected<void, StoreError>;

// How long the last manifest write at exit waits for a busy recording, in slices.
inline constexpr base::clock::Duration kExitWriteWait = std::chrono::seconds(1);
inline constexpr base::clock::Duration kExitWriteSlice = std::chrono::milliseconds(20);

// Writes coverings over their base frames while the session's own lock is free; holds no
// lock of the folder and may outlive its store.
class Settler {
 public:
  Settler(Path folder, std::shared_ptr<OpenFlag> open) : folder_(std::move(folder)), open_(std::move(open)) {}

  const Path& folder() const { return folder_; }
  // Copies a covering over its base frame; the base frame's path. The covering stays.
  Written settle_covering(const Path& covering) const;

 private:
  Path folder_;
  std::shared_ptr<OpenFlag> open_;
};

// The one road by which a recording reaches its folder while it is made and reviewed. It holds
// the folder's lock for as long as it lives; dropping it only lets the lock go.
class SessionStore {
 public:
  // A new recording folder under the root (the root is made on first use).
  static std::expected<SessionStore, StoreError> create(const Path& root);
  // A recording folder directly under the root; none when its lock is held elsewhere.
  static std::expected<std::optional<SessionStore>, StoreError> reopen(const Path& root, const Path& folder);

  SessionStore(SessionStore&&) noexcept = default;
  SessionStore& operator=(SessionStore&&) noexcept = default;
  SessionStore(const SessionStore&) = delete;
  SessionStore& operator=(const SessionStore&) = delete;
  ~SessionStore() = default;

  const Path& root() const { return root_; }
  const Path& folder() const { return folder_; }
  // Whether the folder's lock was taken (creation goes on without it).
  bool holds_lock() const { return lock_.has_value(); }
  Settler settler() const { return Settler(folder_, open_); }

  // Frame n as "step-" + n zero-padded to six digits + ".webp", replacing one of that name.
  Written write_frame(std::uint64_t n, std::string_view webp);
  // A new covering of a base frame of this folder, numbered from m0 (at least 1) upward past
  // every name already taken; a covering is never overwritten.
  Written write_covering(const Path& frame, std::uint32_t m0, std::string_view webp);
  // "manifest.json" whole, then the folder synced so the rename is kept.
  WrittenOrNot write_manifest(std::string_view bytes);
  // The exit's last write: waits for a busy recording at most kExitWriteWait, polling the
  // clock in slices, then gives up with StepsNotSaved (cause timed_out) and the previous
  // manifest whole.
  WrittenOrNot write_manifest_before_exit(std::string_view bytes, base::clock::Clock& clock);

  // Whether the name names a frame and a regular file of that name is in the folder.
  bool has_frame(std::string_view name) const;
  // The size of the folder's frame files (regular files only), coverings included.
  std::uint64_t frame_bytes() const;
  // Deletes temporary leftovers and frame files no kept name needs; the count deleted.
  std::size_t tidy(const std::vector<std::string>& kept_names) const;
  // Closes the store for good and deletes the recording.
  Deletion discard();

 private:
  SessionStore(Path root, Path folder, std::optional<posix::Hold> lock)
      : root_(std::move(root)),
        folder_(std::move(folder)),
        open_(std::make_shared<OpenFlag>()),
        lock_(std::move(lock)) {}

  WrittenOrNot write_manifest_locked(std::string_view bytes);

  Path root_;
  Path folder_;
  std::shared_ptr<OpenFlag> open_;
  std::optional<posix::Hold> lock_;
};

// Frames and coverings of a recording folder, by family (a base frame and its coverings).
// None of these takes the open flag; the session calls them under its own lock.

// The coverings of the base in the folder, in listing order, except the one left out.
std::expected<std::vector<Path>, StoreError> coverings_left(const Path& folder,
                                                            const std::optional<Path>& base,
                                                            const std::optional<Path>& left_out);
Deletion remove_covering(const Path& folder, const Path& covering);
// Every covering of a base frame; the base stays.
Deletion remove_coverings(const Path& folder, const Path& base);
// The whole family of a frame, whichever member is named.
Deletion remove_frame(const Path& folder, const Path& frame);

// ---- holds, states and sweeps

// Held around every take and probe of a ".lock" file, and nothing else.
inline std::mutex LOCKING;

struct InUse {};
struct NoManifest {};
struct Discarded {};
struct Readable {
  manifest::Manifest manifest;
};
struct Unreadable {
  manifest::Unreadable reason;
};
// The state of a recording or guide folder found on disk.
using Held = std::variant<InUse, NoManifest, Discarded, Readable, Unreadable>;

Held held_in(const Path& folder);
// Recording-shaped subfolders that are Readable or Unreadable, sorted by path.
std::vector<std::pair<Path, Held>> recordings_under(const Path& root);
std::vector<std::pair<std::string, Held>> guides_in(const Path& library_root);
std::optional<Held> guide_held(const Path& library_root, std::string_view id);
// The id of a recording folder directly under the root.
std::expected<std::string, StoreError> recording_named(const Path& root, const Path& folder);
// Marks the manifest discarded, or deletes it.
void mark_discarded(const Path& folder);
// Removes NoManifest and Discarded recording folders under the root; the number removed.
std::expected<std::size_t, StoreError> sweep_stale(const Path& root, const std::optional<Path>& keep);
std::expected<void, StoreError> delete_guide(const Path& library_root, std::string_view id);
void throw_away_copy(const Path& root, const Path& folder);

// ---- filing into a library
// A new guide folder is assembled in a hidden ".incoming-" staging folder of the library root,
// synced, and moved into place by one rename, so a library never shows a half-written guide.

// One process-wide mutex per guide folder (library root / id), held while an operation reads
// and rewrites or moves that guide, so two changes in this process never lose each other's
// writes. An operation holds at most one. Across processes the later write still wins.
class GuideLock {
 public:
  GuideLock(const Path& library_root, std::string_view id);
  ~GuideLock();
  GuideLock(const GuideLock&) = delete;
  GuideLock& operator=(const GuideLock&) = delete;

  struct Entry;  // the registry's

 private:
  std::string key_;
  Entry* entry_;
};
// Tests only: the guides whose mutex someone holds or waits for, and forgetting idle ones.
std::size_t guide_locks_in_use();
void reset_guide_locks();

// (frame file name, bytes), in the order given.
using Frames = std::vector<std::pair<std::string, std::string>>;

// The id a filing should use; an existing guide of that id is replaced only when asked.
struct WantedId {
  std::string id;
  bool replace = false;
};

// Files a new guide folder; the id it was filed under (a new random one when the wanted id is
// not an id, or names a guide that is not to be replaced). The clock dates the staging
// leftovers a crash left behind, which are removed once an hour old.
std::expected<std::string, StoreError> file_staged(const Path& library_root, const Frames& frames,
                                                   std::string_view manifest_bytes,
                                                   const std::optional<WantedId>& wanted,
                                                   const base::clock::Clock& clock = base::clock::system());
// Each frame named by its number, then `file_staged`.
std::expected<std::string, StoreError> file_new_guide(
    const Path& library_root, const std::vector<std::pair<std::uint64_t, std::string>>& frames,
    std::string_view manifest_bytes, const std::optional<WantedId>& wanted,
    const base::clock::Clock& clock = base::clock::system());
// Files a stopped recording as a guide under its own id, replacing a guide of that id; onto
// another volume it is copied, and the id is the one the copy was filed under.
std::expected<std::string, StoreError> file_in_library(
    const Path& recordings_root, const Path& recording_folder, const Path& library_root,
    const base::clock::Clock& clock = base::clock::system());
// Adds the recording's steps and frames at the end of a guide; the recording is left as it was.
std::expected<void, StoreError> append_to_guide(const Path& recording_folder,
                                                const manifest::Manifest& recording, const Path& library_root,
                                                std::string_view id);
// A copy under a new id with the given title; the new id.
std::expected<std::string, StoreError> duplicate_guide(
    const Path& library_root, std::string_view id, const std::optional<std::string>& title,
    const base::clock::Clock& clock = base::clock::system());
// A copy whose manifest the change rewrote and which carries the translation marker; the new id.
std::expected<std::string, StoreError> file_translated_copy(
    const Path& library_root, std::string_view id, const std::function<void(manifest::Manifest&)>& change,
    const manifest::Translated& marker, const base::clock::Clock& clock = base::clock::system());
// Changes of one guide in place: the manifest written whole, the folder synced.
std::expected<void, StoreError> rename_guide(const Path& library_root, std::string_view id,
                                             const std::optional<std::string>& title);
std::expected<void, StoreError> set_guide_collection(const Path& library_root, std::string_view id,
                                                     const std::optional<std::string>& name);
std::expected<void, StoreError> repair_guide_step(const Path& library_root, std::string_view id,
                                                  std::uint64_t seq, const manifest::Value& repair);
// Gives every step and text step a uid; true when the manifest was rewritten, false when
// nothing needed one or the manifest does not read.
std::expected<bool, StoreError> tag_guide_steps(const Path& library_root, std::string_view id);
// (seq, uid) of the guide's steps; empty on any failure.
std::vector<std::pair<std::uint64_t, std::string>> guide_step_uids(const Path& library_root,
                                                                   std::string_view id);
// Copies a guide into the recordings root as a recording of the same id, for editing; its path.
std::expected<Path, StoreError> copy_out_of_library(const Path& library_root, std::string_view id,
                                                    const Path& recordings_root);
// The folder's frames in listing order: regular files only, a link is skipped.
std::expected<Frames, StoreError> frames_in(const Path& folder);
// The bytes of a base frame directly in the recording folder (a regular file); else none.
std::optional<std::string> read_base(const Path& recording_folder, const Path& frame);

}  // namespace recorder_core::session::store
