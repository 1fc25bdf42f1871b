#include "recorder_core/session/store/recording.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <set>

#include "base/expected.hpp"
#include "base/files.hpp"
#include "base/log.hpp"
#include "base/unicode.hpp"
#include "recorder_core/capture/step.hpp"
#include "recorder_core/session/store/holds.hpp"
#include "recorder_core/session/store/internal/entries.hpp"

namespace recorder_core::session::store {

namespace {

using K = StoreError::Kind;

constexpr std::string_view kNotAFrame = "not a frame of this recording";
constexpr std::string_view kNotACovering = "not a covered frame of this recording";

StoreError refused(K kind, std::string_view why) {
  return StoreError(kind, Cause{CauseKind::invalid_input, std::string(why)});
}

Deletion unlink_all(const std::vector<Path>& paths) {
  for (const Path& path : paths) BASE_TRY(unlink(path));
  return {};
}

}  // namespace

// ---- SessionStore

std::expected<SessionStore, StoreError> SessionStore::create(const Path& root) {
  BASE_TRY(make_private(root));
  Path folder = root / random_id();
  if (auto made = make_private(folder); !made) {
    (void)remove_folder(folder);
    return std::unexpected(made.error());
  }
  // A store without its lock still records; others may then see the folder as free.
  auto lock = posix::hold_directory(folder / kLockName);
  return SessionStore(root, std::move(folder), std::move(lock));
}

std::expected<std::optional<SessionStore>, StoreError> SessionStore::reopen(const Path& root,
                                                                            const Path& folder) {
  BASE_TRY(recording_named(root, folder),
           [](const StoreError&) { return refused(K::FolderNotCreated, "not a recording's folder"); });
  BASE_TRY(make_private(root));
  BASE_TRY(make_private(folder));
  auto lock = posix::hold_directory(folder / kLockName);
  if (!lock) return std::optional<SessionStore>();
  return std::optional<SessionStore>(SessionStore(root, folder, std::move(lock)));
}

Written SessionStore::write_frame(std::uint64_t n, std::string_view webp) {
  std::lock_guard lock(open_->mutex);
  if (!open_->open) return std::optional<Path>();
  BASE_TAKE(written, write_whole(folder_, frame_name(n), webp), with_cause(K::ScreenshotNotSaved));
  return std::optional<Path>(std::move(written));
}

Written SessionStore::write_covering(const Path& frame, std::uint32_t m0, std::string_view webp) {
  auto base = name_in(folder_, frame);
  if (m0 == 0 || !base || !is_base_frame_name(*base)) {
    return std::unexpected(refused(K::ScreenshotNotSaved, kNotAFrame));
  }
  std::lock_guard lock(open_->mutex);
  if (!open_->open) return std::optional<Path>();
  for (std::uint32_t m = m0;; ++m) {
    std::string name = *covering_name(*base, m);
    // Whatever holds the name, a link or a folder included, takes it.
    auto taken = entries::presence(folder_ / name);
    if (!taken) return std::unexpected(StoreError(K::ScreenshotNotSaved, Cause::of_errno(taken.error())));
    if (*taken) {
      if (m == std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected(refused(K::ScreenshotNotSaved, kNotAFrame));
      }
      continue;
    }
    BASE_TAKE(written, write_whole(folder_, name, webp), with_cause(K::ScreenshotNotSaved));
    return std::optional<Path>(std::move(written));
  }
}

ManifestWritten SessionStore::write_manifest(std::string_view bytes) {
  std::lock_guard lock(open_->mutex);
  return write_manifest_locked(bytes);
}

ManifestWritten SessionStore::write_manifest_before_exit(std::string_view bytes, base::clock::Clock& clock,
                                                         base::clock::Duration wait) {
  std::unique_lock lock(open_->mutex, std::defer_lock);
  auto deadline = base::clock::Deadline::after(clock, wait);
  while (!lock.try_lock()) {
    // A settle stuck on a slow disk must not hold the exit forever.
    if (deadline.passed(clock)) {
      return std::unexpected(
          StoreError(K::StepsNotSaved, Cause{CauseKind::timed_out, "the recording was busy"}));
    }
    clock.sleep_for(std::min(kExitWriteSlice, deadline.left(clock)));
  }
  return write_manifest_locked(bytes);
}

ManifestWritten SessionStore::write_manifest_locked(std::string_view bytes) {
  if (!open_->open) return ManifestWrite{};
  BASE_TRY(write_whole(folder_, kManifestName, bytes), with_cause(K::StepsNotSaved));
  ManifestWrite done{.written = true};
  if (auto synced = base::files::sync_folder(folder_); !synced) {
    done.unsynced = StoreError(K::StepsNotSaved, Cause::of(synced.error()));
  }
  return done;
}

WrittenOrNot written_or_not(ManifestWritten written) {
  if (!written) return std::unexpected(std::move(written.error()));
  if (written->unsynced) {
    base::log::warning("the manifest was written but its folder was not synced: {}", written->unsynced->message());
  }
  return written->written;
}

bool SessionStore::has_frame(std::string_view name) const {
  // Frames are regular files: a link or a folder of a frame's name is none.
  return names_a_frame(name) && entries::is_regular_file(folder_ / name);
}

std::uint64_t SessionStore::frame_bytes() const {
  auto names = base::files::fs()->list(folder_.c_str());
  if (!names) return 0;
  std::uint64_t total = 0;
  for (const std::string& name : *names) {
    if (!names_a_frame(base::unicode::lossy(name))) continue;
    auto entry = entries::at(folder_ / name);
    if (entry && S_ISREG(entry->st_mode)) total += static_cast<std::uint64_t>(entry->st_size);
  }
  return total;
}

std::size_t SessionStore::tidy(const std::vector<std::string>& kept_names) const {
  const auto fs = base::files::fs();
  auto names = fs->list(folder_.c_str());
  if (!names) return 0;
  std::set<std::string, std::less<>> keep(kept_names.begin(), kept_names.end());
  for (const std::string& kept : kept_names) {
    if (auto parts = covering_parts(kept)) keep.insert(std::move(parts->first));
  }
  std::size_t deleted = 0;
  for (const std::string& name : *names) {
    std::string text = base::unicode::lossy(name);
    bool leftover = text.starts_with('.') && text.ends_with(".part");
    bool unneeded = names_a_frame(text) && !keep.contains(text);
    if (!leftover && !unneeded) continue;
    Path path = folder_ / name;
    if (entries::is_regular_file(path) && fs->unlink(path.c_str()) == 0) ++deleted;
  }
  return deleted;
}

Deletion SessionStore::discard() {
  std::lock_guard lock(open_->mutex);
  open_->open = false;
  capture::step::discard_frames();
  mark_discarded(folder_);
  BASE_TRY(remove_folder(folder_), with_cause(K::ScreenshotsNotDeleted));
  return {};
}

void SessionStore::let_go() {
  std::lock_guard lock(open_->mutex);
  open_->open = false;
  lock_.reset();
}

// ---- Settler

Written Settler::settle_covering(const Path& covering) const {
  auto name = name_in(folder_, covering);
  std::optional<std::pair<std::string, std::uint32_t>> parts;
  if (name) parts = covering_parts(*name);
  if (!parts) return std::unexpected(refused(K::ScreenshotNotSaved, kNotACovering));
  std::lock_guard lock(open_->mutex);
  if (!open_->open) return std::optional<Path>();
  Path from = folder_ / *name;
  auto entry = entries::at(from);
  if (!entry) return std::unexpected(StoreError(K::ScreenshotNotSaved, Cause::of_errno(errno)));
  if (!S_ISREG(entry->st_mode)) return std::unexpected(refused(K::ScreenshotNotSaved, kNotACovering));
  BASE_TAKE(bytes, base::files::read_whole(from, entries::kFrameRead), with_cause(K::ScreenshotNotSaved));
  BASE_TAKE(written, write_whole(folder_, parts->first, bytes), with_cause(K::ScreenshotNotSaved));
  return std::optional<Path>(std::move(written));
}

// ---- families of frames

std::expected<std::vector<Path>, StoreError> coverings_left(const Path& folder,
                                                            const std::optional<Path>& base,
                                                            const std::optional<Path>& left_out) {
  auto names = base::files::fs()->list(folder.c_str());
  if (!names) {
    if (names.error() == ENOENT) return std::vector<Path>();
    return std::unexpected(StoreError(K::StepScreenshotNotDeleted, Cause::of_errno(names.error())));
  }
  std::vector<Path> out;
  std::optional<std::string> base_name = base ? last_component(*base) : std::nullopt;
  if (!base_name) return out;
  std::optional<std::string> left = left_out ? last_component(*left_out) : std::nullopt;
  for (const std::string& name : *names) {
    std::string text = base::unicode::lossy(name);
    auto parts = covering_parts(text);
    if (!parts || parts->first != *base_name || (left && text == *left)) continue;
    out.push_back(folder / name);
  }
  return out;
}

Deletion remove_covering(const Path& folder, const Path& covering) {
  auto name = name_in(folder, covering);
  if (!name || !covering_parts(*name))
    return std::unexpected(refused(K::StepScreenshotNotDeleted, kNotACovering));
  return unlink(covering);
}

Deletion remove_coverings(const Path& folder, const Path& base) {
  auto name = name_in(folder, base);
  if (!name || !is_base_frame_name(*name))
    return std::unexpected(refused(K::StepScreenshotNotDeleted, kNotAFrame));
  BASE_TAKE(coverings, coverings_left(folder, base, base));
  return unlink_all(coverings);
}

Deletion remove_frame(const Path& folder, const Path& frame) {
  auto name = name_in(folder, frame);
  std::optional<Path> base = name && names_a_frame(*name) ? base_of(frame) : std::nullopt;
  if (!base) return std::unexpected(refused(K::StepScreenshotNotDeleted, kNotAFrame));
  BASE_TAKE(coverings, coverings_left(folder, *base, frame));
  BASE_TRY(unlink_all(coverings));
  if (!is_base_frame_name(*name)) BASE_TRY(unlink(*base));
  return unlink(frame);
}

}  // namespace recorder_core::session::store
