#pragma once
// Whether a folder is kept out of the system's backups: the flag a folder carries.
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

namespace recorder_core::session::store::platform {

class BackupFlag {
 public:
  virtual ~BackupFlag() = default;
  // Sets the folder's flag; false when the volume cannot record it.
  virtual bool set_excluded(const std::filesystem::path& folder, bool excluded) = 0;
  // True when excluded, false when not; none when the flag cannot be read.
  virtual std::optional<bool> read_excluded(const std::filesystem::path& folder) = 0;
};

// The backend of this host: an extended attribute on the folder.
BackupFlag& host_backup_flag();

// The process's backend: the host's unless a test installed another.
BackupFlag& backup_flag();

// Installs a backend for the scope (tests); the previous one comes back at its end.
class ScopedBackupFlag {
 public:
  explicit ScopedBackupFlag(BackupFlag& flag);
  ~ScopedBackupFlag();
  ScopedBackupFlag(const ScopedBackupFlag&) = delete;
  ScopedBackupFlag& operator=(const ScopedBackupFlag&) = delete;

 private:
  BackupFlag* previous_;
};

// True only when the flag reads back as excluded.
bool is_excluded_from_backup(const std::filesystem::path& folder);

}  // namespace recorder_core::session::store::platform
