#pragma once
// The POSIX calls of the store: folder locks (flock, which locks an open file description, so
// a probe sees this process's own holds too) and free space.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace recorder_core::session::store::posix {

// An open descriptor that carries a folder's lock; closing it releases the lock.
class Hold {
 public:
  explicit Hold(int fd) : fd_(fd) {}
  Hold(Hold&& other) noexcept;
  Hold& operator=(Hold&& other) noexcept;
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  ~Hold();

  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Takes the lock of a ".lock" file (created 0600, never through a link); none when the file
// cannot be opened or the lock is held elsewhere.
std::optional<Hold> hold_directory(const std::filesystem::path& lock_file);
// Whether anyone holds the lock; a lock file that exists but cannot be opened counts as held.
bool is_held(const std::filesystem::path& lock_file);
// Bytes available to an unprivileged user on the path's volume.
std::optional<std::uint64_t> free_bytes(const std::filesystem::path& path);

}  // namespace recorder_core::session::store::posix
