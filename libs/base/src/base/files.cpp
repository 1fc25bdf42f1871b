#include "base/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>  // renameat2
#include <limits>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace base::files {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

std::error_code errno_code(int error) { return std::error_code(error, std::generic_category()); }


int write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = fs()->write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;  // would loop forever otherwise
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

int fsync_retrying(int fd) {
  while (fs()->fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// The data is already in place when this runs; a folder that cannot be synced changes nothing.
void sync_folder_quietly(const std::filesystem::path& folder) { (void)sync_folder(folder); }

bool usable_name(const std::filesystem::path& target) {
  std::filesystem::path name = target.filename();
  return !name.empty() && name != "." && name != "..";
}

}  // namespace

// ---- the real calls

int Fs::open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t Fs::write(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }
ssize_t Fs::read(int fd, void* data, std::size_t size) { return ::read(fd, data, size); }
int Fs::fsync(int fd) { return ::fsync(fd); }
int Fs::close(int fd) { return ::close(fd); }
int Fs::rename(const char* from, const char* to) { return ::rename(from, to); }
int Fs::exchange(const char* a, const char* b) {
#ifdef RENAME_EXCHANGE
  return ::renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE);
#else
  (void)a, (void)b;
  errno = ENOSYS;
  return -1;
#endif
}
int Fs::unlink(const char* path) { return ::unlink(path); }
int Fs::mkdir(const char* path, mode_t mode) { return ::mkdir(path, mode); }
int Fs::rmdir(const char* path) { return ::rmdir(path); }
int Fs::chmod(const char* path, mode_t mode) { return ::chmod(path, mode); }
int Fs::lstat(const char* path, struct stat* st) { return ::lstat(path, st); }
int Fs::stat(const char* path, struct stat* st) { return ::stat(path, st); }
int Fs::flock(int fd, int operation) { return ::flock(fd, operation); }
int Fs::fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int Fs::fstat(int fd, struct stat* st) { return ::fstat(fd, st); }
int Fs::statvfs(const char* path, struct statvfs* st) { return ::statvfs(path, st); }

std::expected<std::vector<std::string>, int> Fs::list(const char* path) {
  DIR* dir = ::opendir(path);
  if (dir == nullptr) return std::unexpected(errno);
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    struct dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  int error = errno;
  ::closedir(dir);
  if (error != 0) return std::unexpected(error);
  std::sort(names.begin(), names.end());
  return names;
}

base::Seam<Fs>& fs_seam() {
  static base::Seam<Fs> seam([] { return std::make_shared<Fs>(); });
  return seam;
}

// ---- the hooked calls

struct HookedFs::State {
  Hook hook;
  std::mutex mutex;
  std::unordered_map<int, std::string> paths;

  std::string path_of(int fd) {
    std::lock_guard lock(mutex);
    auto it = paths.find(fd);
    return it == paths.end() ? std::string() : it->second;
  }
  // The hook runs outside the lock: it may block.
  bool refuses(Op op, std::string_view path) {
    int error = hook ? hook(op, path) : 0;
    if (error == 0) return false;
    errno = error;
    return true;
  }
  bool refuses(Op op, int fd) { return refuses(op, path_of(fd)); }
};

HookedFs::HookedFs(Hook hook) : state_(std::make_shared<State>()) { state_->hook = std::move(hook); }

int HookedFs::open(const char* path, int flags, mode_t mode) {
  if (state_->refuses(Op::open, path)) return -1;
  int fd = Fs::open(path, flags, mode);
  if (fd >= 0) {
    std::lock_guard lock(state_->mutex);
    state_->paths[fd] = path;
  }
  return fd;
}

ssize_t HookedFs::write(int fd, const void* data, std::size_t size) {
  if (state_->refuses(Op::write, fd)) return -1;
  return Fs::write(fd, data, size);
}

ssize_t HookedFs::read(int fd, void* data, std::size_t size) {
  if (state_->refuses(Op::read, fd)) return -1;
  return Fs::read(fd, data, size);
}

int HookedFs::fsync(int fd) {
  if (state_->refuses(Op::fsync, fd)) return -1;
  return Fs::fsync(fd);
}

int HookedFs::close(int fd) {
  std::string path = state_->path_of(fd);
  int error = state_->hook ? state_->hook(Op::close, path) : 0;
  {
    // Forget the descriptor before it is released, so a number reused by another thread's
    // open keeps its own path.
    std::lock_guard lock(state_->mutex);
    state_->paths.erase(fd);
  }
  int result = Fs::close(fd);
  if (error != 0) {
    errno = error;
    return -1;
  }
  return result;
}

int HookedFs::rename(const char* from, const char* to) {
  if (state_->refuses(Op::rename, from)) return -1;
  return Fs::rename(from, to);
}

int HookedFs::exchange(const char* a, const char* b) {
  if (state_->refuses(Op::exchange, a)) return -1;
  return Fs::exchange(a, b);
}

int HookedFs::unlink(const char* path) {
  if (state_->refuses(Op::unlink, path)) return -1;
  return Fs::unlink(path);
}

int HookedFs::mkdir(const char* path, mode_t mode) {
  if (state_->refuses(Op::mkdir, path)) return -1;
  return Fs::mkdir(path, mode);
}

int HookedFs::rmdir(const char* path) {
  if (state_->refuses(Op::rmdir, path)) return -1;
  return Fs::rmdir(path);
}

int HookedFs::chmod(const char* path, mode_t mode) {
  if (state_->refuses(Op::chmod, path)) return -1;
  return Fs::chmod(path, mode);
}

int HookedFs::lstat(const char* path, struct stat* st) {
  if (state_->refuses(Op::lstat, path)) return -1;
  return Fs::lstat(path, st);
}

int HookedFs::stat(const char* path, struct stat* st) {
  if (state_->refuses(Op::stat, path)) return -1;
  return Fs::stat(path, st);
}

int HookedFs::flock(int fd, int operation) {
  if (state_->refuses(Op::flock, fd)) return -1;
  return Fs::flock(fd, operation);
}

int HookedFs::fchmod(int fd, mode_t mode) {
  if (state_->refuses(Op::chmod, fd)) return -1;
  return Fs::fchmod(fd, mode);
}

int HookedFs::fstat(int fd, struct stat* st) {
  if (state_->refuses(Op::stat, fd)) return -1;
  return Fs::fstat(fd, st);
}

int HookedFs::statvfs(const char* path, struct statvfs* st) {
  if (state_->refuses(Op::statvfs, path)) return -1;
  return Fs::statvfs(path, st);
}

std::expected<std::vector<std::string>, int> HookedFs::list(const char* path) {
  if (state_->refuses(Op::list, path)) return std::unexpected(errno);
  return Fs::list(path);
}

// ---- error kinds

std::string_view code(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::not_found:
      return "notFound";
    case ErrorKind::permission_denied:
      return "permissionDenied";
    case ErrorKind::already_exists:
      return "alreadyExists";
    case ErrorKind::invalid_input:
      return "invalidInput";
    case ErrorKind::storage_full:
      return "storageFull";
    case ErrorKind::read_only:
      return "readOnly";
    case ErrorKind::cross_device:
      return "crossDevice";
    case ErrorKind::interrupted:
      return "interrupted";
    case ErrorKind::other:
      break;
  }
  return "other";
}

ErrorKind kind_of(const std::error_code& error) {
  if (error.category() != std::generic_category() && error.category() != std::system_category()) {
    return ErrorKind::other;
  }
  switch (error.value()) {
    case ENOENT:
    case ENOTDIR:
      return ErrorKind::not_found;
    case EACCES:
    case EPERM:
      return ErrorKind::permission_denied;
    case EEXIST:
      return ErrorKind::already_exists;
    case EINVAL:
    case ENAMETOOLONG:
    case ELOOP:
    case EISDIR:
      return ErrorKind::invalid_input;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return ErrorKind::storage_full;
    case EROFS:
      return ErrorKind::read_only;
    case EXDEV:
      return ErrorKind::cross_device;
    case EINTR:
      return ErrorKind::interrupted;
    default:
      return ErrorKind::other;
  }
}

// ---- whole writes

std::expected<WholeWriter, std::error_code> WholeWriter::open(const std::filesystem::path& target,
                                                              const WriteOptions& options) {
  if (!usable_name(target)) return std::unexpected(errno_code(EINVAL));
  WholeWriter writer;
  writer.target_ = target;
  writer.temp_ =
      target.parent_path() / (options.temp_prefix + target.filename().string() + options.temp_suffix);
  writer.options_ = options;

  // O_EXCL with O_NOFOLLOW: a planted file or link at the temporary's name is never opened.
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  const mode_t create_mode = options.mode ? (*options.mode & 07777) : 0666;
  int fd = fs()->open(writer.temp_.c_str(), flags, create_mode);
  if (fd < 0 && errno == EEXIST) {
    // A temporary left by an interrupted write: remove the name itself and try once more.
    if (fs()->unlink(writer.temp_.c_str()) != 0 && errno != ENOENT) {
      return std::unexpected(errno_code(errno));
    }
    fd = fs()->open(writer.temp_.c_str(), flags, create_mode);
  }
  if (fd < 0) return std::unexpected(errno_code(errno));
  writer.fd_ = fd;

  // The open mode was narrowed by the umask; a given mode is meant exactly.
  if (options.mode && fs()->fchmod(fd, *options.mode & 07777) != 0) {
    return std::unexpected(writer.fail(errno));
  }
  writer.buffer_.reserve(std::min(options.buffer_bytes, kBufferSize));
  return writer;
}

WholeWriter::WholeWriter(WholeWriter&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      target_(std::move(other.target_)),
      temp_(std::move(other.temp_)),
      options_(std::move(other.options_)),
      buffer_(std::move(other.buffer_)),
      error_(std::exchange(other.error_, errno_code(EBADF))) {}

WholeWriter& WholeWriter::operator=(WholeWriter&& other) noexcept {
  if (this != &other) {
    discard();
    fd_ = std::exchange(other.fd_, -1);
    target_ = std::move(other.target_);
    temp_ = std::move(other.temp_);
    options_ = std::move(other.options_);
    buffer_ = std::move(other.buffer_);
    error_ = std::exchange(other.error_, errno_code(EBADF));
  }
  return *this;
}

WholeWriter::~WholeWriter() { discard(); }

void WholeWriter::discard() {
  if (fd_ < 0) return;
  (void)fs()->close(fd_);
  (void)fs()->unlink(temp_.c_str());
  fd_ = -1;
}

std::error_code WholeWriter::fail(int error) {
  discard();
  error_ = errno_code(error);
  return error_;
}

std::expected<void, std::error_code> WholeWriter::flush() {
  if (buffer_.empty()) return {};
  int error = write_all(fd_, buffer_.data(), buffer_.size());
  buffer_.clear();
  if (error != 0) return std::unexpected(fail(error));
  return {};
}

std::expected<void, std::error_code> WholeWriter::write(std::string_view bytes) {
  if (fd_ < 0) return std::unexpected(error_ ? error_ : errno_code(EBADF));
  const std::size_t limit = std::max<std::size_t>(options_.buffer_bytes, 1);
  if (buffer_.size() + bytes.size() > limit) {
    if (auto flushed = flush(); !flushed) return flushed;
    if (bytes.size() >= limit) {
      int error = write_all(fd_, bytes.data(), bytes.size());
      if (error != 0) return std::unexpected(fail(error));
      return {};
    }
  }
  buffer_.append(bytes);
  return {};
}

std::expected<void, std::error_code> WholeWriter::commit() {
  if (fd_ < 0) return std::unexpected(error_ ? error_ : errno_code(EBADF));
  if (auto flushed = flush(); !flushed) return flushed;
  if (options_.sync_file) {
    if (int error = fsync_retrying(fd_); error != 0) return std::unexpected(fail(error));
  }
  int fd = std::exchange(fd_, -1);
  if (fs()->close(fd) != 0) {
    // The descriptor is released even when close fails; only the name is left to remove.
    int error = errno;
    (void)fs()->unlink(temp_.c_str());
    error_ = errno_code(error);
    return std::unexpected(error_);
  }
  if (fs()->rename(temp_.c_str(), target_.c_str()) != 0) {
    int error = errno;
    (void)fs()->unlink(temp_.c_str());
    error_ = errno_code(error);
    return std::unexpected(error_);
  }
  error_ = errno_code(EBADF);
  if (options_.sync_folder) {
    std::filesystem::path folder = target_.parent_path();
    sync_folder_quietly(folder.empty() ? std::filesystem::path(".") : folder);
  }
  return {};
}

std::expected<void, std::error_code> write_whole(const std::filesystem::path& target, std::string_view bytes,
                                                 const WriteOptions& options) {
  auto writer = WholeWriter::open(target, options);
  if (!writer) return std::unexpected(writer.error());
  if (auto written = writer->write(bytes); !written) return written;
  return writer->commit();
}

std::expected<void, std::error_code> sync_folder(const std::filesystem::path& folder) {
  int fd = fs()->open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(errno_code(errno));
  if (int error = fsync_retrying(fd); error != 0) {
    (void)fs()->close(fd);
    return std::unexpected(errno_code(error));
  }
  if (fs()->close(fd) != 0) return std::unexpected(errno_code(errno));
  return {};
}

std::expected<std::string, std::error_code> read_whole(const std::filesystem::path& path, const WholeRead& how) {
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (how.follow == Follow::no ? O_NOFOLLOW : 0);
  const int fd = fs()->open(path.c_str(), flags, 0);
  if (fd < 0) return std::unexpected(errno_code(errno));
  auto fail = [fd](int error) {
    (void)fs()->close(fd);
    return std::unexpected(errno_code(error));
  };
  struct stat st {};
  if (fs()->fstat(fd, &st) != 0) return fail(errno);
  // Only a regular file: anything else could block, never end, or not be ours to read.
  if (!S_ISREG(st.st_mode)) return fail(EINVAL);
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > how.at_most) return fail(EFBIG);
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char chunk[kBufferSize];
  for (;;) {
    ssize_t n = fs()->read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    if (n == 0) break;
    // The file may grow while it is read.
    if (bytes.size() + static_cast<std::uint64_t>(n) > how.at_most) return fail(EFBIG);
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  (void)fs()->close(fd);  // nothing was written: a close error loses nothing
  return bytes;
}

std::expected<std::string, std::error_code> read_whole(const std::filesystem::path& path, Follow follow) {
  return read_whole(path, WholeRead{.follow = follow, .at_most = std::numeric_limits<std::uint64_t>::max()});
}

std::error_code make_folders(const std::filesystem::path& folder) {
  if (folder.empty()) return {};
  const auto fs = files::fs();
  if (fs->mkdir(folder.c_str(), 0777) == 0) return {};
  const int error = errno;
  if (error == EEXIST) {
    struct stat st {};
    if (fs->stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return std::make_error_code(std::errc::not_a_directory);
  }
  if (error != ENOENT || folder.parent_path() == folder)
    return std::error_code(error, std::generic_category());
  if (auto up = make_folders(folder.parent_path())) return up;
  if (fs->mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST) return {};
  return std::error_code(errno, std::generic_category());
}

}  // namespace base::files
