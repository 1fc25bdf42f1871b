// Putting guides into a library, copying them out, and changing them in place.
#include "recorder_core/session/store/filing.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <set>

#include "base/expected.hpp"
#include "base/files.hpp"
#include "base/unicode.hpp"
#include "recorder_core/session/manifest/reading.hpp"
#include "recorder_core/session/manifest/rewrites.hpp"
#include "recorder_core/session/store/holds.hpp"
#include "recorder_core/session/store/internal/entries.hpp"

namespace recorder_core::session::store {

namespace {

using K = StoreError::Kind;

constexpr std::string_view kIncoming = ".incoming-";
// A guide moved aside while its place is refilled, where two folders cannot be swapped in one
// step: ".aside-" + its id. The name says where it belongs, so after a crash it is put back,
// and the sweep of staging leftovers never takes it.
constexpr std::string_view kAside = ".aside-";
// Staging leftovers younger than this may belong to a filing under way.
constexpr std::int64_t kLeftoverAgeMs = 3600 * 1000;

std::unexpected<StoreError> failure(K kind, Cause cause) {
  return std::unexpected(StoreError(kind, std::move(cause)));
}
std::unexpected<StoreError> failure_errno(K kind) { return failure(kind, Cause::of_errno(errno)); }

std::unexpected<StoreError> unreadable_manifest() {
  return failure(K::StepsNotSaved, Cause{CauseKind::invalid_data, "the guide's manifest could not be read"});
}

Path staging_in(const Path& root) { return root / (std::string(kIncoming) + random_id()); }

bool rename_entry(const Path& from, const Path& to) {
  return base::files::fs()->rename(from.c_str(), to.c_str()) == 0;
}

// A folder leaving the library: marked first, so a removal that stops halfway is swept later.
void discard_folder(const Path& folder) {
  mark_discarded(folder);
  (void)remove_folder(folder);
}

// After a move into the library root, so the move itself is kept. It is done already: a root
// that cannot be synced leaves nothing to undo.
void sync_root(const Path& root) { (void)base::files::sync_folder(root); }

Path aside_of(const Path& root, std::string_view id) {
  return root / (std::string(kAside) + std::string(id));
}

// The id a set-aside guide's name carries; none for any other name.
std::optional<std::string> set_aside_id(const std::string& name) {
  if (!base::unicode::is_valid_utf8(name)) return std::nullopt;
  std::string_view view = name;
  if (!view.starts_with(kAside) || !is_id(view.substr(kAside.size()))) return std::nullopt;
  return std::string(view.substr(kAside.size()));
}

// The guide set aside from root / id, if a crash left one: put back when its place is empty;
// when its place holds the guide that replaced it, the replacement was done and it goes. The
// caller holds the guide's lock.
void settle_aside(const Path& root, std::string_view id) {
  const Path aside = aside_of(root, id);
  if (!entries::is_folder(aside)) return;
  const Path target = root / id;
  auto present = entries::presence(target);
  if (!present) return;  // the place cannot be looked at: leave both as they are
  if (*present) {
    discard_folder(aside);
    return;
  }
  if (rename_entry(aside, target)) sync_root(root);
}

// Staging folders this process is using right now. The sweep leaves them alone whatever their
// time says: one holding a guide just swapped out keeps that guide's old modification time, and
// a filing may run on a clock of its own.
class InFlight {
 public:
  explicit InFlight(const Path& folder) : key_(folder.lexically_normal().native()) {
    std::lock_guard lock(state().mutex);
    state().folders.insert(key_);
  }
  ~InFlight() {
    std::lock_guard lock(state().mutex);
    state().folders.erase(key_);
  }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;

  static bool contains(const Path& folder) {
    std::lock_guard lock(state().mutex);
    return state().folders.contains(folder.lexically_normal().native());
  }

 private:
  struct State {
    std::mutex mutex;
    std::set<std::string> folders;
  };
  static State& state() {
    static State s;
    return s;
  }
  std::string key_;
};

bool is_leftover_name(const std::string& name) {
  if (!base::unicode::is_valid_utf8(name)) return false;
  std::string_view view = name;
  return view.size() == kIncoming.size() + 32 && view.starts_with(kIncoming) &&
         is_id(view.substr(kIncoming.size()));
}

// Whether a leftover is old enough to go: an hour or more, a time that does not fit, or a
// time in the future.
bool old_enough(const struct stat& st, std::int64_t now_ms) {
  std::int64_t ms = 0;
  if (__builtin_mul_overflow(static_cast<std::int64_t>(st.st_mtim.tv_sec), std::int64_t{1000}, &ms) ||
      __builtin_add_overflow(ms, static_cast<std::int64_t>(st.st_mtim.tv_nsec / 1'000'000), &ms)) {
    return true;
  }
  if (ms > now_ms) return true;
  std::int64_t age = 0;
  if (__builtin_sub_overflow(now_ms, ms, &age)) return true;
  return age >= kLeftoverAgeMs;
}

// Staging folders a crash left behind. Only a folder by its own type goes; a link of that name
// and whatever it points to are left alone.
void sweep_leftovers(const Path& root, const base::clock::Clock& clock) {
  const auto fs = base::files::fs();
  auto names = fs->list(root.c_str());
  if (!names) return;
  const std::int64_t now_ms = clock.wall_ms();
  for (const std::string& name : *names) {
    if (!is_leftover_name(name)) continue;
    Path entry = root / name;
    auto st = entries::at(entry);
    if (!st || !S_ISDIR(st->st_mode)) continue;
    if (InFlight::contains(entry)) continue;
    if (old_enough(*st, now_ms)) (void)remove_folder(entry);
  }
}

// The guide at root / id replaced by the synced staging folder, so that its place never stands
// empty: one exchange of the two folders where the file system can, else the old guide moved
// aside under a name the next filing puts it back from. The old copy goes once the new one is
// in place and the root synced. The caller holds the lock of root / id.
std::expected<void, StoreError> replace_with(const Path& root, const Path& staging, std::string_view id) {
  const Path target = root / id;
  if (base::files::fs()->exchange(staging.c_str(), target.c_str()) == 0) {
    sync_root(root);
    discard_folder(staging);  // the old guide now
    return {};
  }
  if (errno != EINVAL && errno != ENOSYS) return failure_errno(K::ScreenshotNotSaved);
  settle_aside(root, id);
  const Path aside = aside_of(root, id);
  if (!rename_entry(target, aside)) return failure_errno(K::ScreenshotNotSaved);
  if (!rename_entry(staging, target)) {
    Cause cause = Cause::of_errno(errno);
    (void)rename_entry(aside, target);
    return failure(K::ScreenshotNotSaved, std::move(cause));
  }
  sync_root(root);
  discard_folder(aside);
  return {};
}

// The end of a filing: the synced staging folder moved into place. The caller holds the
// lock of root / id.
std::expected<std::string, StoreError> place(const Path& root, const Path& staging, const std::string& id,
                                             bool replace) {
  Path target = root / id;
  auto present = entries::presence(target);
  if (!present) return failure(K::ScreenshotNotSaved, Cause::of_errno(present.error()));
  if (!*present) {
    if (!rename_entry(staging, target)) return failure_errno(K::ScreenshotNotSaved);
    sync_root(root);
    return id;
  }
  if (replace) {
    BASE_TRY(replace_with(root, staging, id));
    return id;
  }
  std::string other = random_id();
  if (!rename_entry(staging, root / other)) return failure_errno(K::ScreenshotNotSaved);
  sync_root(root);
  return other;
}

// The manifest written whole, over an old one if any, and the folder synced.
std::expected<void, StoreError> write_in_place(const Path& folder, std::string_view bytes) {
  BASE_TRY(write_whole(folder, kManifestName, bytes), with_cause(K::StepsNotSaved));
  BASE_TRY(base::files::sync_folder(folder), with_cause(K::StepsNotSaved));
  return {};
}

// A new folder's contents: each frame written whole, then the manifest, then one folder sync.
std::expected<void, StoreError> fill(const Path& folder, const Frames& frames, std::string_view manifest_bytes) {
  for (const auto& [name, bytes] : frames) {
    if (!names_a_frame(name))
      return failure(K::ScreenshotNotSaved, Cause{CauseKind::invalid_input, "not a frame's name"});
    BASE_TRY(write_whole(folder, name, bytes), with_cause(K::ScreenshotNotSaved));
  }
  return write_in_place(folder, manifest_bytes);
}

enum class Locking { take, held };

std::expected<std::string, StoreError> stage(const Path& root, const Frames& frames,
                                             std::string_view manifest_bytes,
                                             const std::optional<WantedId>& wanted,
                                             const base::clock::Clock& clock, Locking locking,
                                             const StillHolds& holds = {}) {
  BASE_TRY(make_kept(root));
  // A caller holding a guide's lock has put back what was set aside already.
  if (locking == Locking::take) put_back_set_aside(root);
  sweep_leftovers(root, clock);

  Path staging = staging_in(root);
  InFlight in_flight(staging);
  auto filed = [&]() -> std::expected<std::string, StoreError> {
    BASE_TRY(make_kept(staging));
    BASE_TRY(fill(staging, frames, manifest_bytes));

    const bool usable = wanted && is_id(wanted->id);
    const std::string id = usable ? wanted->id : random_id();
    const bool replace = usable && wanted->replace;
    if (locking == Locking::held) return place(root, staging, id, replace);
    GuideLock lock(root, id);
    if (holds && !holds())
      return failure(K::ScreenshotNotSaved, Cause{CauseKind::invalid_data, "the guide changed meanwhile"});
    return place(root, staging, id, replace);
  }();
  if (!filed) (void)remove_folder(staging);
  return filed;
}

// A read-rewrite-write of one guide's manifest under its lock.
template <class Rewrite>
std::expected<void, StoreError> change_in_place(const Path& root, std::string_view id, Rewrite rewrite) {
  GuideLock lock(root, id);
  BASE_TAKE(found, guide_manifest(root, id));
  std::optional<std::string> changed = rewrite(found.second);
  if (!changed) return unreadable_manifest();
  return write_in_place(found.first, *changed);
}

std::expected<std::string, StoreError> read_frame(const Path& path) {
  BASE_TAKE(bytes, base::files::read_whole(path, entries::kFrameRead), with_cause(K::ScreenshotNotSaved));
  return bytes;
}

// The frames of a folder in listing order. An entry of a frame's name that is no regular file
// (a link, a folder) is left out unless the predicate says it must come along; then reading
// it fails, and so does the listing.
template <class Needed>
std::expected<Frames, StoreError> listed_frames(const Path& folder, Needed needed) {
  auto names = base::files::fs()->list(folder.c_str());
  if (!names) return failure(K::ScreenshotNotSaved, Cause::of_errno(names.error()));
  Frames frames;
  for (const std::string& raw : *names) {
    std::string name = base::unicode::lossy(raw);
    if (!names_a_frame(name)) continue;
    Path path = folder / raw;
    if (!entries::is_regular_file(path) && !needed(name)) continue;
    BASE_TAKE(bytes, read_frame(path));
    frames.emplace_back(std::move(name), std::move(bytes));
  }
  return frames;
}

// The frames a copy carries: every frame its manifest's steps show must come along, or the copy
// fails rather than leave one out. A manifest that does not read cannot tell its frames apart,
// so then every entry of a frame's name must be a frame.
std::expected<Frames, StoreError> frames_for_copy(const Path& folder, std::string_view manifest_bytes) {
  std::optional<std::set<std::string, std::less<>>> shown;
  if (auto loaded = manifest::parse(manifest_bytes)) {
    shown.emplace();
    for (const manifest::Step& step : loaded->manifest.steps) shown->insert(step.frame.file);
  }
  return listed_frames(folder, [&](std::string_view name) { return !shown || shown->contains(name); });
}

// What a copy of a guide starts from: its manifest and frames, read under its lock so they
// belong together. A frames failure is reported only after the manifest's own checks.
struct GuideCopy {
  std::string bytes;
  std::expected<Frames, StoreError> frames;
};

std::expected<GuideCopy, StoreError> read_guide(const Path& root, std::string_view id) {
  GuideLock lock(root, id);
  BASE_TAKE(found, guide_manifest(root, id));
  auto frames = frames_for_copy(found.first, found.second);
  return GuideCopy{std::move(found.second), std::move(frames)};
}

// A translated copy's manifest: the change applied, the marker set at the top level.
std::optional<std::string> translated_bytes(std::string_view bytes,
                                            const std::function<void(manifest::Manifest&)>& change,
                                            const manifest::Translated& marker) {
  auto loaded = manifest::parse(bytes);
  if (!loaded) return std::nullopt;
  change(loaded->manifest);
  auto written = loaded->manifest.to_bytes(loaded->json);
  if (!written) return std::nullopt;
  auto json = base::json::parse(*written, manifest::read_options());
  if (!json || !json->is_object()) return std::nullopt;
  (*json)["translation"] = base::json::to_value(marker);
  return manifest::print(std::move(*json));
}

}  // namespace

std::expected<std::string, StoreError> file_staged(const Path& library_root, const Frames& frames,
                                                   std::string_view manifest_bytes,
                                                   const std::optional<WantedId>& wanted,
                                                   const base::clock::Clock& clock) {
  return stage(library_root, frames, manifest_bytes, wanted, clock, Locking::take);
}

std::expected<std::string, StoreError> file_new_guide(
    const Path& library_root, const std::vector<std::pair<std::uint64_t, std::string>>& frames,
    std::string_view manifest_bytes, const std::optional<WantedId>& wanted, const base::clock::Clock& clock) {
  return file_new_guide_while(library_root, frames, manifest_bytes, wanted, {}, clock);
}

std::expected<std::string, StoreError> file_new_guide_while(
    const Path& library_root, const std::vector<std::pair<std::uint64_t, std::string>>& frames,
    std::string_view manifest_bytes, const std::optional<WantedId>& wanted, const StillHolds& holds,
    const base::clock::Clock& clock) {
  Frames named;
  named.reserve(frames.size());
  for (const auto& [n, bytes] : frames) named.emplace_back(frame_name(n), bytes);
  return stage(library_root, named, manifest_bytes, wanted, clock, Locking::take, holds);
}

std::expected<std::string, StoreError> file_in_library(const Path& recordings_root,
                                                       const Path& recording_folder, const Path& library_root,
                                                       const base::clock::Clock& clock) {
  BASE_TAKE(id, recording_named(recordings_root, recording_folder));
  BASE_TRY(make_kept(library_root));
  put_back_set_aside(library_root);

  GuideLock lock(library_root, id);
  const Path target = library_root / id;
  // Set aside, not swapped: an exchange would leave the old guide among the recordings.
  std::optional<Path> aside;
  auto present = entries::presence(target);
  if (!present) return failure(K::ScreenshotNotSaved, Cause::of_errno(present.error()));
  if (*present) {
    settle_aside(library_root, id);
    aside = aside_of(library_root, id);
    if (!rename_entry(target, *aside)) return failure_errno(K::ScreenshotNotSaved);
  }
  auto put_back = [&] {
    if (aside) (void)rename_entry(*aside, target);
  };

  if (rename_entry(recording_folder, target)) {
    if (auto kept = make_kept(target); !kept) {
      (void)rename_entry(target, recording_folder);
      put_back();
      return std::unexpected(kept.error());
    }
    sync_root(library_root);
    if (aside) discard_folder(*aside);
    return id;
  }
  const int error = errno;
  if (error != EXDEV) {
    put_back();
    return failure(K::ScreenshotNotSaved, Cause::of_errno(error));
  }

  // Another volume: copy the manifest and frames, and let the recording go once filed.
  auto copied = [&]() -> std::expected<std::string, StoreError> {
    BASE_TAKE(bytes, base::files::read_whole(recording_folder / kManifestName, entries::kManifestRead),
              with_cause(K::StepsNotSaved));
    BASE_TAKE(frames, frames_for_copy(recording_folder, bytes));
    return stage(library_root, frames, bytes, WantedId{id, false}, clock, Locking::held);
  }();
  if (!copied) {
    put_back();
    return copied;
  }
  discard_folder(recording_folder);
  if (aside) discard_folder(*aside);
  return copied;
}

std::expected<void, StoreError> append_to_guide(const Path& recording_folder,
                                                const manifest::Manifest& recording, const Path& library_root,
                                                std::string_view id) {
  GuideLock lock(library_root, id);
  BASE_TAKE(found, guide_manifest(library_root, id));
  const Path& guide = found.first;
  auto appended = manifest::appended(found.second, recording);
  if (!appended) return unreadable_manifest();

  std::vector<Path> written;
  auto added = [&]() -> std::expected<void, StoreError> {
    for (const auto& [from, to] : appended->renames) {
      auto taken = entries::presence(guide / to);
      if (!taken) return failure(K::ScreenshotNotSaved, Cause::of_errno(taken.error()));
      if (!names_a_frame(from) || !is_base_frame_name(to) || *taken ||
          !entries::is_regular_file(recording_folder / from)) {
        return failure(K::ScreenshotNotSaved,
                       Cause{CauseKind::invalid_input, "not a frame the guide can take"});
      }
      BASE_TAKE(bytes, read_frame(recording_folder / from));
      BASE_TAKE(path, write_whole(guide, to, bytes), with_cause(K::ScreenshotNotSaved));
      written.push_back(std::move(path));
    }
    BASE_TRY(write_whole(guide, kManifestName, appended->bytes), with_cause(K::StepsNotSaved));
    return {};
  }();
  if (!added) {
    for (const Path& path : written) (void)base::files::fs()->unlink(path.c_str());
    return added;
  }
  // The manifest and its frames are in place now; a failed sync is reported but undoes nothing.
  BASE_TRY(base::files::sync_folder(guide), with_cause(K::StepsNotSaved));
  return {};
}

std::expected<std::string, StoreError> duplicate_guide(const Path& library_root, std::string_view id,
                                                       const std::optional<std::string>& title,
                                                       const base::clock::Clock& clock) {
  BASE_TAKE(copy, read_guide(library_root, id));
  auto bytes = manifest::retitled(copy.bytes, title);
  if (!bytes) return unreadable_manifest();
  BASE_TAKE(frames, std::move(copy.frames));
  return file_staged(library_root, frames, *bytes, std::nullopt, clock);
}

std::expected<std::string, StoreError> file_translated_copy(
    const Path& library_root, std::string_view id, const std::function<void(manifest::Manifest&)>& change,
    const manifest::Translated& marker, const base::clock::Clock& clock) {
  BASE_TAKE(copy, read_guide(library_root, id));
  auto bytes = translated_bytes(copy.bytes, change, marker);
  if (!bytes) return unreadable_manifest();
  BASE_TAKE(frames, std::move(copy.frames));
  return file_staged(library_root, frames, *bytes, std::nullopt, clock);
}

std::expected<void, StoreError> rename_guide(const Path& library_root, std::string_view id,
                                             const std::optional<std::string>& title) {
  return change_in_place(library_root, id,
                         [&](std::string_view bytes) { return manifest::retitled(bytes, title); });
}

std::expected<void, StoreError> set_guide_collection(const Path& library_root, std::string_view id,
                                                     const std::optional<std::string>& name) {
  return change_in_place(library_root, id,
                         [&](std::string_view bytes) { return manifest::collected(bytes, name); });
}

std::expected<void, StoreError> repair_guide_step(const Path& library_root, std::string_view id,
                                                  std::uint64_t seq, const manifest::Value& repair) {
  return change_in_place(library_root, id,
                         [&](std::string_view bytes) { return manifest::repaired(bytes, seq, repair); });
}

std::expected<bool, StoreError> tag_guide_steps(const Path& library_root, std::string_view id) {
  GuideLock lock(library_root, id);
  BASE_TAKE(found, guide_manifest(library_root, id));
  // Nothing to tag, or a manifest that does not read: nothing is written.
  auto tagged = manifest::uided(found.second, {});
  if (!tagged) return false;
  BASE_TRY(write_in_place(found.first, *tagged));
  return true;
}

std::vector<std::pair<std::uint64_t, std::string>> guide_step_uids(const Path& library_root,
                                                                   std::string_view id) {
  auto found = guide_manifest(library_root, id);
  if (!found) return {};
  return manifest::uids(found->second);
}

std::expected<Path, StoreError> copy_out_of_library(const Path& library_root, std::string_view id,
                                                    const Path& recordings_root) {
  if (!guide_folder(library_root, id)) {
    return failure(K::FolderNotCreated, Cause{CauseKind::not_found, "no such guide"});
  }
  BASE_TRY(make_private(recordings_root));
  const Path target = recordings_root / id;
  auto present = entries::presence(target);
  if (!present) return failure(K::FolderNotCreated, Cause::of_errno(present.error()));
  if (*present) {
    return failure(K::FolderNotCreated,
                   Cause{CauseKind::already_exists, "a recording of that id is on hand already"});
  }
  BASE_TAKE(copy, read_guide(library_root, id));
  BASE_TAKE(frames, std::move(copy.frames));

  auto made = [&]() -> std::expected<void, StoreError> {
    BASE_TRY(make_private(target));
    return fill(target, frames, copy.bytes);
  }();
  if (!made) {
    (void)remove_folder(target);
    return std::unexpected(made.error());
  }
  return target;
}

std::expected<Frames, StoreError> frames_in(const Path& folder) {
  return listed_frames(folder, [](std::string_view) { return false; });
}

void put_back_set_aside(const Path& library_root) {
  auto names = base::files::fs()->list(library_root.c_str());
  if (!names) return;
  for (const std::string& name : *names) {
    auto id = set_aside_id(name);
    if (!id) continue;
    // A filing of that guide under way in this process finishes first.
    GuideLock lock(library_root, *id);
    settle_aside(library_root, *id);
  }
}

void put_back_set_aside_in_libraries(const std::optional<Path>& data_folder) {
  if (auto own = own_library_root(data_folder)) put_back_set_aside(*own);
  if (auto place = library_place(data_folder)) put_back_set_aside(library_in(*place));
}

std::optional<std::string> read_base(const Path& recording_folder, const Path& frame) {
  auto name = name_in(recording_folder, frame);
  if (!name || !is_base_frame_name(*name) || !entries::is_regular_file(frame)) return std::nullopt;
  auto bytes = base::files::read_whole(frame, entries::kFrameRead);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace recorder_core::session::store
