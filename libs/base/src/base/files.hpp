#pragma once
// Whole-file writes that never leave a torn file, and the seam through which tests make the
// system calls fail (tests run as root, so permissions cannot make a failure).
#include <sys/stat.h>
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
  virtual int unlink(const char* path);
  virtual int mkdir(const char* path, mode_t mode);
  virtual int rmdir(const char* path);
  virtual int chmod(const char* path, mode_t mode);
  virtual int lstat(const char* path, struct stat* st);
  virtual int flock(int fd, int operation);
};

// The process's Fs: the real one unless a test installed another.
Fs& fs();

enum class Op { open, write, read, fsync, close, rename, unlink, mkdir, rmdir, chmod, lstat, flock };

// A real Fs with a hook before each call: the hook answers 0 to go on, or an errno to fail
// the call with (a hook may also block, to hold a write under way). `path` is the call's
// path, or the path the descriptor was opened with.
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
  int unlink(const char* path) override;
  int mkdir(const char* path, mode_t mode) override;
  int rmdir(const char* path) override;
  int chmod(const char* path, mode_t mode) override;
  int lstat(const char* path, struct stat* st) override;
  int flock(int fd, int operation) override;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Installs an Fs for the scope (tests); the previous one comes back at its end.
class ScopedFs {
 public:
  explicit ScopedFs(Fs& fs);
  ~ScopedFs();
  ScopedFs(const ScopedFs&) = delete;
  ScopedFs& operator=(const ScopedFs&) = delete;

 private:
  Fs* previous_;
};

struct WriteOptions {
  // The temporary is a sibling named prefix + target name + suffix
  // ("preferences.json.partial", ".manifest.json.part").
  std::string temp_prefix;
  std::string temp_suffix = ".part";
  bool sync_file = false;
  bool sync_folder = false;
  std::optional<mode_t> mode;  // applied to the temporary before the rename
};

// Writes a sibling temporary created exclusively without following links (a stale one is
// removed first), then renames it over the target. On failure the old target is whole and no
// temporary is left. The error is the failing call's errno (EXDEV for a cross-device move).
std::expected<void, std::error_code> write_whole(const std::filesystem::path& target, std::string_view bytes,
                                                 const WriteOptions& options = {});

// The streaming form, for files too large to hold in memory: bytes go to the temporary as they
// come; `commit` syncs and renames; dropping an uncommitted writer removes the temporary.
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
  int fd_ = -1;
  std::filesystem::path target_;
  std::filesystem::path temp_;
  WriteOptions options_;
};

// The whole file; errors as errno codes.
std::expected<std::string, std::error_code> read_whole(const std::filesystem::path& path);

}  // namespace base::files
