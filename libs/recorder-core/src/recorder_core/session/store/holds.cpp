#include "recorder_core/session/store/holds.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include "base/expected.hpp"
#include "base/files.hpp"
#include "base/unicode.hpp"
#include "recorder_core/session/manifest/reading.hpp"
#include "recorder_core/session/manifest/rewrites.hpp"
#include "recorder_core/session/store/filing.hpp"
#include "recorder_core/session/store/internal/entries.hpp"
#include "recorder_core/session/store/internal/posix.hpp"

namespace recorder_core::session::store {

namespace {

using K = StoreError::Kind;

bool recording_shaped(const std::string& name) { return is_id(base::unicode::lossy(name)); }

bool listed(const FolderState& held) {
  return std::holds_alternative<Readable>(held) || std::holds_alternative<Unreadable>(held);
}

// Folders of a root that look like recordings, by their own type (links are not followed).
std::vector<std::string> shaped_folders(const Path& root) {
  std::vector<std::string> out;
  auto names = base::files::fs()->list(root.c_str());
  if (!names) return out;
  for (const std::string& name : *names)
    if (recording_shaped(name) && entries::is_folder(root / name)) out.push_back(name);
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::pair<std::string, FolderState>> listing(const Path& root) {
  std::vector<std::pair<std::string, FolderState>> out;
  for (std::string& name : shaped_folders(root)) {
    FolderState held = held_in(root / name);
    if (listed(held)) out.emplace_back(std::move(name), std::move(held));
  }
  return out;
}

}  // namespace

FolderState held_in(const Path& folder) {
  if (posix::is_held(folder / kLockName)) return InUse{};
  auto bytes = base::files::read_whole(folder / kManifestName, entries::kManifestRead);
  if (!bytes) {
    if (bytes.error() == std::errc::no_such_file_or_directory) return NoManifest{};
    return Unreadable{manifest::Unreadable::damaged};
  }
  auto loaded = manifest::parse(*bytes);
  if (!loaded) return Unreadable{loaded.error()};
  if (loaded->manifest.is_discarded()) return Discarded{};
  return Readable{std::move(loaded->manifest), std::move(loaded->json)};
}

std::vector<std::pair<Path, FolderState>> recordings_under(const Path& root) {
  std::vector<std::pair<Path, FolderState>> out;
  for (auto& [name, held] : listing(root)) out.emplace_back(root / name, std::move(held));
  return out;
}

std::vector<std::pair<std::string, FolderState>> guides_in(const Path& library_root) {
  auto out = listing(library_root);
  for (auto& entry : out) entry.first = base::unicode::lossy(entry.first);
  return out;
}

std::vector<std::string> guide_folders(const Path& library_root) {
  auto out = shaped_folders(library_root);
  for (auto& name : out) name = base::unicode::lossy(name);
  return out;
}

std::optional<FolderState> guide_held(const Path& library_root, std::string_view id) {
  auto folder = guide_folder(library_root, id);
  if (!folder) return std::nullopt;
  return held_in(*folder);
}

std::expected<std::string, StoreError> recording_named(const Path& root, const Path& folder) {
  auto refused = [] {
    return std::unexpected(
        StoreError(K::ScreenshotNotSaved, Cause{CauseKind::invalid_input, "not a recording's folder"}));
  };
  auto name = name_in(root, folder);
  if (!name) return refused();
  std::string text = base::unicode::lossy(*name);
  if (!is_id(text)) return refused();
  return text;
}

void mark_discarded(const Path& folder) {
  // Through a link the mark would land in a folder that is not the one going away.
  if (!entries::is_folder(folder)) return;
  Path file = folder / kManifestName;
  if (auto bytes = base::files::read_whole(file, entries::kManifestRead)) {
    if (auto rewritten = manifest::discarded(*bytes)) {
      if (write_whole(folder, kManifestName, *rewritten)) return;
    }
  }
  (void)base::files::fs()->unlink(file.c_str());
}

std::expected<std::size_t, StoreError> sweep_stale(const Path& root, const std::optional<Path>& keep) {
  const auto fs = base::files::fs();
  auto names = fs->list(root.c_str());
  if (!names) {
    if (names.error() == ENOENT) return 0;
    return std::unexpected(StoreError(K::LeftoversNotDeleted, Cause::of_errno(names.error())));
  }
  std::optional<std::string> kept = keep ? last_component(*keep) : std::nullopt;
  std::optional<Cause> first;
  auto remember = [&](Cause cause) {
    if (!first) first = std::move(cause);
  };
  std::size_t removed = 0;
  for (const std::string& name : *names) {
    if (kept && name == *kept) continue;
    if (!recording_shaped(name)) continue;
    Path folder = root / name;
    auto entry = entries::at(folder);
    if (!entry) {
      remember(Cause::of_errno(errno));
      continue;
    }
    if (!S_ISDIR(entry->st_mode)) continue;
    FolderState held = held_in(folder);
    if (!std::holds_alternative<NoManifest>(held) && !std::holds_alternative<Discarded>(held)) continue;
    auto gone = remove_folder(folder);
    if (!gone) {
      remember(Cause::of(gone.error()));
    } else if (*gone) {
      ++removed;
    }
  }
  if (first) return std::unexpected(StoreError(K::LeftoversNotDeleted, std::move(*first)));
  return removed;
}

std::expected<void, StoreError> delete_guide(const Path& library_root, std::string_view id) {
  return delete_guide_while(library_root, id, {});
}

std::expected<void, StoreError> delete_guide_while(const Path& library_root, std::string_view id,
                                                   const std::function<bool()>& holds) {
  GuideLock lock(library_root, id);
  if (holds && !holds())
    return std::unexpected(
        StoreError(K::ScreenshotsNotDeleted, Cause{CauseKind::invalid_data, "the guide changed meanwhile"}));
  auto folder = guide_folder(library_root, id);
  if (!folder) return {};
  mark_discarded(*folder);
  BASE_TRY(remove_folder(*folder), with_cause(K::ScreenshotsNotDeleted));
  return {};
}

void throw_away_copy(const Path& root, const Path& folder) {
  if (!recording_named(root, folder)) return;
  mark_discarded(folder);
  (void)remove_folder(folder);  // what stays is swept later
}

}  // namespace recorder_core::session::store
