#include "recorder_core/session/store/layout.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "base/ascii.hpp"
#include "base/expected.hpp"
#include "base/files.hpp"
#include "base/ids.hpp"
#include "base/json.hpp"
#include "base/unicode.hpp"
#include "recorder_core/own_files.hpp"
#include "recorder_core/session/store/internal/entries.hpp"
#include "recorder_core/session/store/platform/backup_flag.hpp"

namespace recorder_core::session::store {

namespace {

using K = StoreError::Kind;

constexpr std::string_view kStep = "step-";
constexpr std::string_view kWebp = ".webp";
constexpr std::string_view kCovered = "-covered-";

std::error_code errno_code(int error) { return std::error_code(error, std::generic_category()); }

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), base::ascii::is_digit);
}

// The components that count: no empty ones, no ".", ".." kept.
std::vector<std::string_view> components(const std::string& text) {
  std::vector<std::string_view> out;
  std::string_view rest = text;
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    if (!part.empty() && part != ".") out.push_back(part);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return out;
}

// The path's text without trailing separators (a root keeps its one "/").
std::string_view trimmed(const std::string& text) {
  std::string_view view = text;
  while (view.size() > 1 && view.back() == '/') view.remove_suffix(1);
  return view;
}

int mkdir_all(const Path& folder) {
  const auto fs = base::files::fs();
  if (fs->mkdir(folder.c_str(), 0700) == 0) return 0;
  int error = errno;
  if (error == ENOENT) {
    Path parent = folder.parent_path();
    if (parent.empty() || parent == folder) return error;
    if (int up = mkdir_all(parent); up != 0) return up;
    if (fs->mkdir(folder.c_str(), 0700) == 0) return 0;
    error = errno;
  }
  if (error == EEXIST) {
    // An existing folder (or a link to one, the user's own layout) is fine; a file is not.
    struct stat st {};
    if (fs->stat(folder.c_str(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  }
  return error;
}

// Steps shared by private and kept folders: the folder, its mode and the never-index marker.
std::expected<void, StoreError> make_folder(const Path& folder) {
  const auto fs = base::files::fs();
  if (int error = mkdir_all(folder); error != 0)
    return std::unexpected(StoreError(K::FolderNotCreated, Cause::of_errno(error)));
  if (fs->chmod(folder.c_str(), 0700) != 0) {
    return std::unexpected(StoreError(K::FolderNotCreated, Cause::of_errno(errno)));
  }
  Path marker = folder / kNeverIndexName;
  struct stat st {};
  // Whatever is already there, a link included, is left alone.
  if (fs->lstat(marker.c_str(), &st) != 0) {
    BASE_TRY(write_private_file(marker, ""), with_cause(K::FolderNotCreated));
  }
  return {};
}

std::optional<Path> join_data(const std::optional<Path>& data_folder, std::string_view name) {
  if (!data_folder || data_folder->empty()) return std::nullopt;
  return *data_folder / name;
}

bool is_folder(const Path& path) {
  struct stat st {};
  return base::files::fs()->stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// ---- roots and the library place

std::expected<Path, StoreError> sessions_root(const std::optional<Path>& data_folder) {
  auto root = join_data(data_folder, "sessions.noindex");
  if (!root) return std::unexpected(StoreError(K::NoDataFolder));
  return *root;
}

std::expected<Path, StoreError> own_library_root(const std::optional<Path>& data_folder) {
  auto root = join_data(data_folder, "library.noindex");
  if (!root) return std::unexpected(StoreError(K::NoDataFolder));
  return *root;
}

Path library_in(const Path& folder) { return folder / "library.noindex"; }

std::expected<Path, StoreError> place_file(const std::optional<Path>& data_folder) {
  auto file = join_data(data_folder, "library-place.json");
  if (!file) return std::unexpected(StoreError(K::NoDataFolder));
  return *file;
}

std::optional<Path> library_place(const std::optional<Path>& data_folder) {
  auto file = place_file(data_folder);
  if (!file) return std::nullopt;
  constexpr std::string_view kInstead = "no library folder is chosen";
  auto bytes =
      own_files::read(*file, {.follow = base::files::Follow::yes, .at_most = kPlaceFileMaxBytes}, kInstead);
  if (!bytes) return std::nullopt;
  auto place = [&]() -> std::optional<Path> {
    base::json::ReadOptions options;
    options.duplicates = base::json::Duplicates::last_wins;
    auto json = base::json::parse(*bytes, options);
    if (!json || !json->is_object()) return std::nullopt;
    auto folder = json->find("folder");
    if (folder == json->end() || !folder->is_string()) return std::nullopt;
    const std::string& text = folder->get_ref<const std::string&>();
    if (text.empty() || text.front() != '/') return std::nullopt;
    return Path(text);
  }();
  if (!place) own_files::not_used(*file, "not a library folder", kInstead);
  return place;
}

std::expected<void, StoreError> set_library_place(const std::optional<Path>& data_folder,
                                                  const std::optional<Path>& folder) {
  BASE_TAKE(file, place_file(data_folder));
  auto parent = parent_of(file);
  if (!parent) return std::unexpected(StoreError(K::NoDataFolder));
  if (!folder) {
    if (base::files::fs()->unlink(file.c_str()) != 0 && errno != ENOENT) {
      return std::unexpected(StoreError(K::ScreenshotNotSaved, Cause::of_errno(errno)));
    }
    return {};
  }
  const std::string& text = folder->native();
  if (!base::unicode::is_valid_utf8(text)) {
    return std::unexpected(
        StoreError(K::ScreenshotNotSaved, Cause{CauseKind::invalid_input, "the folder's name is not text"}));
  }
  // The reader ignores a relative folder, so writing one would report a success that is lost.
  if (text.empty() || text.front() != '/') {
    return std::unexpected(StoreError(K::ScreenshotNotSaved,
                                      Cause{CauseKind::invalid_input, "the folder's path is not absolute"}));
  }
  base::json::Value place = base::json::Value::object();
  place["folder"] = text;
  auto bytes = base::json::write(place, base::json::Style::pretty);
  if (!bytes) {
    return std::unexpected(StoreError(K::ScreenshotNotSaved,
                                      Cause{CauseKind::other, std::string(base::json::code(bytes.error()))}));
  }
  BASE_TRY(write_whole(*parent, "library-place.json", *bytes), with_cause(K::ScreenshotNotSaved));
  return {};
}

// ---- ids

std::string random_id() { return base::ids::random_id(); }

bool is_id(std::string_view text) { return base::ids::is_id(text, true); }

// ---- paths

std::optional<std::string> last_component(const Path& path) {
  std::string_view text = trimmed(path.native());
  if (text.empty() || text == "/") return std::nullopt;
  std::size_t slash = text.rfind('/');
  std::string_view name = slash == std::string_view::npos ? text : text.substr(slash + 1);
  if (name == "." || name == "..") return std::nullopt;
  return std::string(name);
}

bool same_path(const Path& a, const Path& b) {
  const std::string& x = a.native();
  const std::string& y = b.native();
  bool x_absolute = !x.empty() && x.front() == '/';
  bool y_absolute = !y.empty() && y.front() == '/';
  return x_absolute == y_absolute && components(x) == components(y);
}

std::optional<Path> parent_of(const Path& path) {
  if (!last_component(path)) return std::nullopt;
  std::string_view text = trimmed(path.native());
  std::size_t slash = text.rfind('/');
  if (slash == std::string_view::npos) return Path();
  if (slash == 0) return Path("/");
  return Path(std::string(text.substr(0, slash)));
}

std::optional<std::string> name_in(const Path& folder, const Path& path) {
  auto parent = parent_of(path);
  if (!parent || !same_path(*parent, folder)) return std::nullopt;
  return last_component(path);
}

// ---- frame names

std::string frame_name(std::uint64_t n) {
  std::string digits = std::to_string(n);
  if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
  return std::string(kStep) + digits + std::string(kWebp);
}

bool is_base_frame_name(std::string_view name) {
  if (name.size() < kStep.size() + 1 + kWebp.size()) return false;
  if (!name.starts_with(kStep) || !name.ends_with(kWebp)) return false;
  return all_digits(name.substr(kStep.size(), name.size() - kStep.size() - kWebp.size()));
}

bool names_a_frame(std::string_view name) {
  return is_base_frame_name(name) || covering_parts(name).has_value();
}

std::optional<std::string> covering_name(std::string_view base, std::uint32_t m) {
  if (!is_base_frame_name(base)) return std::nullopt;
  std::string_view digits = base.substr(kStep.size(), base.size() - kStep.size() - kWebp.size());
  return std::string(kStep) + std::string(digits) + std::string(kCovered) + std::to_string(m) +
         std::string(kWebp);
}

std::optional<std::pair<std::string, std::uint32_t>> covering_parts(std::string_view name) {
  if (name.size() < kStep.size() + kWebp.size() || !name.starts_with(kStep) || !name.ends_with(kWebp)) {
    return std::nullopt;
  }
  std::string_view middle = name.substr(kStep.size(), name.size() - kStep.size() - kWebp.size());
  std::size_t at = middle.find(kCovered);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view digits = middle.substr(0, at);
  std::string_view number = middle.substr(at + kCovered.size());
  if (!all_digits(number)) return std::nullopt;
  std::uint64_t m = 0;
  for (char c : number) {
    m = m * 10 + static_cast<std::uint64_t>(c - '0');
    if (m > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  std::string base = std::string(kStep) + std::string(digits) + std::string(kWebp);
  auto again = covering_name(base, static_cast<std::uint32_t>(m));
  if (!again || *again != name) return std::nullopt;
  return std::pair{std::move(base), static_cast<std::uint32_t>(m)};
}

std::optional<std::uint32_t> coverings_of(const Path& path) {
  auto name = last_component(path);
  if (!name) return std::nullopt;
  std::string text = base::unicode::lossy(*name);
  if (is_base_frame_name(text)) return 0;
  if (auto parts = covering_parts(text)) return parts->second;
  return std::nullopt;
}

std::optional<Path> base_of(const Path& path) {
  auto name = last_component(path);
  if (!name) return std::nullopt;
  std::string text = base::unicode::lossy(*name);
  if (is_base_frame_name(text)) return path;
  auto parts = covering_parts(text);
  if (!parts) return std::nullopt;
  std::string_view whole = trimmed(path.native());
  std::size_t slash = whole.rfind('/');
  std::string prefix =
      slash == std::string_view::npos ? std::string() : std::string(whole.substr(0, slash + 1));
  return Path(prefix + parts->first);
}

// ---- files and folders

std::expected<void, std::error_code> write_private_file(const Path& path, std::string_view bytes) {
  const auto fs = base::files::fs();
  int fd = fs->open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(errno_code(errno));
  auto fail = [&](int error) -> std::expected<void, std::error_code> {
    (void)fs->close(fd);
    return std::unexpected(errno_code(error));
  };
  while (!bytes.empty()) {
    ssize_t n = fs->write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    if (n == 0) return fail(EIO);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  // On Linux fsync is the full flush to the device.
  while (fs->fsync(fd) != 0) {
    if (errno != EINTR) return fail(errno);
  }
  if (fs->close(fd) != 0) return std::unexpected(errno_code(errno));
  return {};
}

std::expected<Path, std::error_code> write_whole(const Path& folder, std::string_view name,
                                                 std::string_view bytes) {
  base::files::WriteOptions options;
  options.temp_prefix = ".";
  options.temp_suffix = ".part";
  options.sync_file = true;
  options.mode = 0600;
  Path target = folder / name;
  BASE_TRY(base::files::write_whole(target, bytes, options));
  return target;
}

std::expected<void, StoreError> make_private(const Path& folder) {
  BASE_TRY(make_folder(folder));
  (void)platform::backup_flag()->set_excluded(folder, true);
  if (!platform::is_excluded_from_backup(folder)) return std::unexpected(StoreError(K::NotKeptOutOfBackups));
  return {};
}

std::expected<void, StoreError> make_kept(const Path& folder) {
  BASE_TRY(make_folder(folder));
  (void)platform::backup_flag()->set_excluded(folder, false);
  if (platform::backup_flag()->read_excluded(folder) != std::optional<bool>(false)) {
    return std::unexpected(StoreError(
        K::FolderNotCreated, Cause{CauseKind::other, "the folder could not be put back into backups"}));
  }
  return {};
}

std::expected<void, StoreError> unlink(const Path& path) {
  if (base::files::fs()->unlink(path.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(StoreError(K::StepScreenshotNotDeleted, Cause::of_errno(errno)));
  }
  return {};
}

std::expected<bool, std::error_code> remove_folder(const Path& path) {
  const auto fs = base::files::fs();
  struct stat st {};
  if (fs->lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return false;
    return std::unexpected(errno_code(errno));
  }
  if (!S_ISDIR(st.st_mode)) {
    // A link or a file goes by its own name; a link's target is never touched.
    if (fs->unlink(path.c_str()) != 0) {
      if (errno == ENOENT) return false;
      return std::unexpected(errno_code(errno));
    }
    return true;
  }
  std::error_code first;
  auto names = fs->list(path.c_str());
  if (!names) {
    if (names.error() == ENOENT) return false;
    first = errno_code(names.error());
  } else {
    for (const std::string& name : *names) {
      auto removed = remove_folder(path / name);
      if (!removed && !first) first = removed.error();
    }
  }
  if (first) return std::unexpected(first);
  if (fs->rmdir(path.c_str()) != 0) {
    if (errno == ENOENT) return false;
    return std::unexpected(errno_code(errno));
  }
  return true;
}

// ---- guide folders

std::optional<Path> guide_folder(const Path& root, std::string_view id) {
  if (!is_id(id)) return std::nullopt;
  Path folder = root / id;
  if (!is_folder(folder)) return std::nullopt;
  return folder;
}

std::optional<Path> guide_frame(const Path& root, std::string_view id, std::string_view name) {
  auto folder = guide_folder(root, id);
  if (!folder || !names_a_frame(name)) return std::nullopt;
  Path frame = *folder / name;
  if (!entries::is_regular_file(frame)) return std::nullopt;
  return frame;
}

std::expected<std::pair<Path, std::string>, StoreError> guide_manifest(const Path& root,
                                                                       std::string_view id) {
  auto folder = guide_folder(root, id);
  if (!folder)
    return std::unexpected(StoreError(K::StepsNotSaved, Cause{CauseKind::not_found, "no such guide"}));
  BASE_TAKE(bytes, base::files::read_whole(*folder / kManifestName, entries::kManifestRead),
            with_cause(K::StepsNotSaved));
  return std::pair{*folder, std::move(bytes)};
}

std::optional<ManifestStamp> manifest_stamp(const Path& root, std::string_view id) {
  auto folder = guide_folder(root, id);
  if (!folder) return std::nullopt;
  return manifest_stamp_in(*folder);
}

std::optional<ManifestStamp> manifest_stamp_in(const Path& folder) {
  Path file = folder / kManifestName;
  struct stat st {};
  if (base::files::fs()->stat(file.c_str(), &st) != 0) return std::nullopt;
  ManifestStamp stamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                      static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec, std::nullopt};
  if (st.st_mtim.tv_sec < 0 || st.st_mtim.tv_nsec < 0) return stamp;
  std::uint64_t ms = 0;
  if (__builtin_mul_overflow(static_cast<std::uint64_t>(st.st_mtim.tv_sec), std::uint64_t{1000}, &ms)) return stamp;
  if (__builtin_add_overflow(ms, static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1'000'000, &ms)) return stamp;
  stamp.saved_at = ms;
  return stamp;
}

std::optional<std::uint64_t> guide_saved_at(const Path& root, std::string_view id) {
  auto stamp = manifest_stamp(root, id);
  if (!stamp) return std::nullopt;
  return stamp->saved_at;
}

}  // namespace recorder_core::session::store
