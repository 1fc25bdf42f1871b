#pragma once
// Whether a folder is kept out of the system's backups: the flag a folder carries.
#include <filesystem>
#include <memory>
#include <optional>

#include "base/seam.hpp"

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
std::shared_ptr<BackupFlag> host_backup_flag();

// The process's backend: the host's unless a test put in another
// (`backup_flag_seam().scoped(fake)`).
base::Seam<BackupFlag>& backup_flag_seam();
inline std::shared_ptr<BackupFlag> backup_flag() { return backup_flag_seam().get(); }

// True only when the flag reads back as excluded.
bool is_excluded_from_backup(const std::filesystem::path& folder);

}  // namespace recorder_core::session::store::platform
