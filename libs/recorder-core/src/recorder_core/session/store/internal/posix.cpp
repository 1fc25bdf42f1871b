#include "recorder_core/session/store/internal/posix.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <mutex>
#include <utility>

#include "base/files.hpp"

namespace recorder_core::session::store::posix {

namespace {

// Held around every take and probe of a ".lock" file, and nothing else.
std::mutex& locking() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

Hold::Hold(Hold&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Hold& Hold::operator=(Hold&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) {
      std::lock_guard lock(locking());
      (void)base::files::fs()->close(fd_);
    }
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Hold::~Hold() {
  if (fd_ < 0) return;
  std::lock_guard lock(locking());
  (void)base::files::fs()->close(fd_);
}

std::optional<Hold> hold_directory(const std::filesystem::path& lock_file) {
  const auto fs = base::files::fs();
  std::lock_guard lock(locking());
  // A planted link is never opened: it makes the folder unopenable, so no hold.
  int fd = fs->open(lock_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::nullopt;
  if (fs->flock(fd, LOCK_EX | LOCK_NB) != 0) {
    (void)fs->close(fd);
    return std::nullopt;
  }
  return Hold(fd);
}

bool is_held(const std::filesystem::path& lock_file) {
  const auto fs = base::files::fs();
  std::lock_guard lock(locking());
  int fd = fs->open(lock_file.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0);
  if (fd < 0) return errno != ENOENT;
  bool held = fs->flock(fd, LOCK_EX | LOCK_NB) != 0;
  if (!held) (void)fs->flock(fd, LOCK_UN);
  (void)fs->close(fd);
  return held;
}

std::optional<std::uint64_t> free_bytes(const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (text.find('\0') != std::string::npos) return std::nullopt;
  struct statvfs st {};
  if (base::files::fs()->statvfs(text.c_str(), &st) != 0) return std::nullopt;
  std::uint64_t bytes = 0;
  if (__builtin_mul_overflow(static_cast<std::uint64_t>(st.f_bavail), static_cast<std::uint64_t>(st.f_frsize),
                             &bytes)) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace recorder_core::session::store::posix
