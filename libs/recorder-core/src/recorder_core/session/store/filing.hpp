#pragma once
// Filing recordings and guides into a library, copying them out, and changing them in place.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock.hpp"
#include "recorder_core/session/manifest/records.hpp"
#include "recorder_core/session/store/errors.hpp"
#include "recorder_core/session/store/layout.hpp"

namespace recorder_core::session::store {

// A new guide folder is assembled in a hidden ".incoming-" staging folder of the library root,
// synced, and moved into place by one rename, so a library never shows a half-written guide. A
// guide being replaced stays findable throughout: swapped with its replacement in one step, or
// where the file system cannot, moved aside under a name that says where it belongs.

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
// Asked under the guide's lock just before a filed folder takes its place: a caller that read the
// guide before says whether what it read still stands. False leaves the place as it was.
using StillHolds = std::function<bool()>;
std::expected<std::string, StoreError> file_new_guide_while(
    const Path& library_root, const std::vector<std::pair<std::uint64_t, std::string>>& frames,
    std::string_view manifest_bytes, const std::optional<WantedId>& wanted, const StillHolds& holds,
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
// A copy carries every frame its manifest shows: a link or a folder at such a frame's name fails
// it (ScreenshotNotSaved), as it does `duplicate_guide`, `file_translated_copy` and the filing of
// a recording onto another volume.
std::expected<Path, StoreError> copy_out_of_library(const Path& library_root, std::string_view id,
                                                    const Path& recordings_root);
// The folder's frames in listing order: regular files only, a link is skipped.
std::expected<Frames, StoreError> frames_in(const Path& folder);
// The bytes of a base frame directly in the recording folder (a regular file); else none.
std::optional<std::string> read_base(const Path& recording_folder, const Path& frame);
// Guides that a crash left set aside while their place was refilled: each is put back when its
// place is empty, and goes when the guide that replaced it is in place. Every filing does this
// first, and the start-up for every library of the data folder.
void put_back_set_aside(const Path& library_root);
// The same for the data folder's own library and the chosen folder's library, if any.
void put_back_set_aside_in_libraries(const std::optional<Path>& data_folder);

}  // namespace recorder_core::session::store
