#pragma once
// Whole-file writes that never leave a torn file, and the seam through which tests make the
// system calls fail (tests run as root, so permissions cannot make a failure).
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/seam.hpp"

namespace base::files {

// The system calls file code goes through. POSIX-shaped: -1 and errno on failure.
class Fs {
 public:
  virtual ~Fs() = default;
  virtual int open(const char* path, int flags, mode_t mode);
  virtual ssize_t write(int fd, const void* data, std::size_t size);
  virtual ssize_t read(int fd, void* data, std::size_t size);
  virtual int fsync(int fd);
  virtual int close(int fd);
  virtual int rename(const char* from, const char* to);
  // Swaps two entries in one step, so both names stay taken throughout; EINVAL or ENOSYS where
  // the file system or the kernel cannot.
  virtual int exchange(const char* a, const char* b);
  virtual int unlink(const char* path);
  virtual int mkdir(const char* path, mode_t mode);
  virtual int rmdir(const char* path);
  virtual int chmod(const char* path, mode_t mode);
  virtual int lstat(const char* path, struct stat* st);
  virtual int stat(const char* path, struct stat* st);  // follows links
  virtual int flock(int fd, int operation);
  virtual int fchmod(int fd, mode_t mode);
  virtual int fstat(int fd, struct stat* st);
  // The statistics of the volume that holds `path` (its free space).
  virtual int statvfs(const char* path, struct statvfs* st);
  // The names in a folder, sorted, without "." and ".."; or the errno.
  virtual std::expected<std::vector<std::string>, int> list(const char* path);
};

// The process's Fs: the real one unless a test put in another (`fs_seam().scoped(hooked)`).
base::Seam<Fs>& fs_seam();
inline std::shared_ptr<Fs> fs() { return fs_seam().get(); }

// fchmod reports as chmod and fstat as stat, with the descriptor's path.
enum class Op {
  open,
  write,
  read,
  fsync,
  close,
  rename,
  exchange,
  unlink,
  mkdir,
  rmdir,
  chmod,
  lstat,
  flock,
  list,
  stat,
  statvfs,
};

// A real Fs with a hook before each call: the hook answers 0 to go on, or an errno to fail
// the call with (a hook may also block, to hold a write under way). `path` is the call's
// path, or the path the descriptor was opened with (the first path for rename and exchange).
// A failed close still releases the descriptor, as the real call does.
class HookedFs : public Fs {
 public:
  using Hook = std::function<int(Op op, std::string_view path)>;
  explicit HookedFs(Hook hook);
  // ...overrides of every call.
  int open(const char* path, int flags, mode_t mode) override;
  ssize_t write(int fd, const void* data, std::size_t size) override;
  ssize_t read(int fd, void* data, std::size_t size) override;
  int fsync(int fd) override;
  int close(int fd) override;
  int rename(const char* from, const char* to) override;
  int exchange(const char* a, const char* b) override;
  int unlink(const char* path) override;
  int mkdir(const char* path, mode_t mode) override;
  int rmdir(const char* path) override;
  int chmod(const char* path, mode_t mode) override;
  int lstat(const char* path, struct stat* st) override;
  int stat(const char* path, struct stat* st) override;
  int flock(int fd, int operation) override;
  int fchmod(int fd, mode_t mode) override;
  int fstat(int fd, struct stat* st) override;
  int statvfs(const char* path, struct statvfs* st) override;
  std::expected<std::vector<std::string>, int> list(const char* path) override;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

struct WriteOptions {
  // The temporary is a sibling named prefix + target name + suffix
  // ("preferences.json.partial", ".manifest.json.part").
  std::string temp_prefix;
  std::string temp_suffix = ".part";
  bool sync_file = false;
  bool sync_folder = false;
  // Applied exactly (fchmod) to the temporary as it is created; none: 0666 less the umask.
  std::optional<mode_t> mode;
  // Bytes a streaming write gathers before each system call.
  std::size_t buffer_bytes = 64 * 1024;
};

// An input/output error reduced to its class; the error number and text are not kept.
enum class ErrorKind : std::uint8_t {
  not_found,
  permission_denied,
  already_exists,
  invalid_input,
  storage_full,
  read_only,
  cross_device,
  interrupted,
  other,
};
std::string_view code(ErrorKind kind);  // "notFound", ...
ErrorKind kind_of(const std::error_code& error);

// Errors below are errno values in std::generic_category (compare with std::errc). A target
// without a usable file name ("", "/", "dir/", ".", "..") is EINVAL and creates nothing.

// Writes a sibling temporary created exclusively without following links (a stale one is
// removed first), then renames it over the target. On failure the old target is whole and no
// temporary is left. The error is the failing call's errno (EXDEV for a cross-device move).
std::expected<void, std::error_code> write_whole(const std::filesystem::path& target, std::string_view bytes,
                                                 const WriteOptions& options = {});

// The streaming form, for files too large to hold in memory: bytes go to the temporary as they
// come (buffered, so small writes are not one system call each); `commit` syncs and renames;
// dropping an uncommitted writer removes the temporary. After a failed write or commit the
// temporary is gone and every later call answers the same error; calls after a commit, or on a
// moved-from writer, answer EBADF.
class WholeWriter {
 public:
  static std::expected<WholeWriter, std::error_code> open(const std::filesystem::path& target,
                                                          const WriteOptions& options = {});
  WholeWriter(WholeWriter&&) noexcept;
  WholeWriter& operator=(WholeWriter&&) noexcept;
  ~WholeWriter();

  std::expected<void, std::error_code> write(std::string_view bytes);
  std::expected<void, std::error_code> commit();

 private:
  WholeWriter() = default;
  std::expected<void, std::error_code> flush();
  std::error_code fail(int error);  // removes the temporary, remembers the error
  void discard();

  int fd_ = -1;
  std::filesystem::path target_;
  std::filesystem::path temp_;
  WriteOptions options_;
  std::string buffer_;
  std::error_code error_;
};

enum class Follow { yes, no };

// How a whole file is read: whether a link at the path is followed, and the most bytes the
// caller takes.
struct WholeRead {
  Follow follow = Follow::yes;
  std::uint64_t at_most = 0;
};

// The whole of a regular file, opened without blocking (a FIFO, a device or a folder at the
// path is EINVAL, never a hang), at most `at_most` bytes (a larger file is EFBIG, read or not).
// With Follow::no a link at the path is ELOOP. Errors as errno codes.
std::expected<std::string, std::error_code> read_whole(const std::filesystem::path& path, const WholeRead& how);
// The same without a size cap.
std::expected<std::string, std::error_code> read_whole(const std::filesystem::path& path,
                                                       Follow follow = Follow::yes);

// The folder and every missing ancestor, in the ordinary creation mode (0777 less the umask);
// a folder already there is fine, another kind of file there is ENOTDIR.
std::error_code make_folders(const std::filesystem::path& folder);

// Opens the folder read-only and flushes it to the device, so renames into it are kept.
std::expected<void, std::error_code> sync_folder(const std::filesystem::path& folder);

}  // namespace base::files
