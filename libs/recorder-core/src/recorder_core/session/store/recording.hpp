#pragma once
// The recording store: the one road by which a recording reaches its folder while it is made
// and reviewed, and the families of frames in that folder.
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock.hpp"
#include "recorder_core/session/store/errors.hpp"
#include "recorder_core/session/store/internal/posix.hpp"
#include "recorder_core/session/store/layout.hpp"

namespace recorder_core::session::store {

// Whether a recording is still open (true until its discard). The mutex is held through each
// write's whole file work and through the discard, so no write lands after a discard began.
struct OpenFlag {
  std::mutex mutex;
  bool open = true;
};

// The path written; none when the recording was discarded.
using Written = std::expected<std::optional<Path>, StoreError>;
// A manifest write: `written` false when the recording was discarded and nothing was touched.
// A folder sync that fails after the rename is reported apart, in `unsynced` (StepsNotSaved with
// its cause): the new manifest is in place then, and only a power cut could still lose it.
struct ManifestWrite {
  bool written = false;
  std::optional<StoreError> unsynced;
  bool operator==(const ManifestWrite&) const = default;
};
using ManifestWritten = std::expected<ManifestWrite, StoreError>;
// True when written, false when the recording was discarded.
using WrittenOrNot = std::expected<bool, StoreError>;
// A manifest write as written or not; a failed folder sync is logged, as the manifest is in place.
WrittenOrNot written_or_not(ManifestWritten written);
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
  ManifestWritten write_manifest(std::string_view bytes);
  // The exit's last write: waits for a busy recording at most `wait` (what is left of the
  // exit's kExitWriteWait), polling the clock in slices, then gives up with StepsNotSaved
  // (cause timed_out) and the previous manifest whole.
  ManifestWritten write_manifest_before_exit(std::string_view bytes, base::clock::Clock& clock,
                                             base::clock::Duration wait = kExitWriteWait);

  // Whether the name names a frame and a regular file of that name is in the folder.
  bool has_frame(std::string_view name) const;
  // The size of the folder's frame files (regular files only), coverings included.
  std::uint64_t frame_bytes() const;
  // Deletes temporary leftovers and frame files no kept name needs; the count deleted.
  std::size_t tidy(const std::vector<std::string>& kept_names) const;
  // Closes the store for good and deletes the recording.
  Deletion discard();
  // Lets the folder's lock go for another process and closes the store, keeping the folder:
  // every later write answers "not written", as after a discard.
  void let_go();

 private:
  SessionStore(Path root, Path folder, std::optional<posix::Hold> lock)
      : root_(std::move(root)),
        folder_(std::move(folder)),
        open_(std::make_shared<OpenFlag>()),
        lock_(std::move(lock)) {}

  ManifestWritten write_manifest_locked(std::string_view bytes);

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

}  // namespace recorder_core::session::store
