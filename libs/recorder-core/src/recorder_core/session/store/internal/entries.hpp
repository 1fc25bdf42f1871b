#pragma once
// What stands at a path itself, never following a link, through the file seam: the store
// trusts a link for nothing, since it could point anywhere.
#include <sys/stat.h>

#include <cerrno>
#include <expected>
#include <optional>

#include "base/files.hpp"
#include "recorder_core/session/store/layout.hpp"

namespace recorder_core::session::store::entries {

// None when nothing can be read there; errno then says why.
inline std::optional<struct stat> at(const Path& path) {
  struct stat st {};
  if (base::files::fs()->lstat(path.c_str(), &st) != 0) return std::nullopt;
  return st;
}

inline bool exists(const Path& path) { return at(path).has_value(); }

// Whether anything stands at the path. Only "no such file" is absence: any other failure to
// look is its errno, so an entry that cannot be looked at is never taken for a free name.
inline std::expected<bool, int> presence(const Path& path) {
  if (at(path)) return true;
  if (errno == ENOENT) return false;
  return std::unexpected(errno);
}

inline bool is_regular_file(const Path& path) {
  auto st = at(path);
  return st && S_ISREG(st->st_mode);
}

inline bool is_folder(const Path& path) {
  auto st = at(path);
  return st && S_ISDIR(st->st_mode);
}

// How the store reads a file whole. A frame is never read through a link; a manifest is read
// as the folder holds it. Past its bound a file reads as unreadable (EFBIG).
inline constexpr base::files::WholeRead kFrameRead{.follow = base::files::Follow::no,
                                                   .at_most = kFrameMaxBytes};
inline constexpr base::files::WholeRead kManifestRead{.follow = base::files::Follow::yes,
                                                      .at_most = kManifestMaxBytes};

}  // namespace recorder_core::session::store::entries
