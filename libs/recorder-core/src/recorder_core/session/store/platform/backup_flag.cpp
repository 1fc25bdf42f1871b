#include "recorder_core/session/store/platform/backup_flag.hpp"

namespace recorder_core::session::store::platform {

base::Seam<BackupFlag>& backup_flag_seam() {
  static base::Seam<BackupFlag> seam(host_backup_flag);
  return seam;
}

bool is_excluded_from_backup(const std::filesystem::path& folder) {
  return backup_flag()->read_excluded(folder).value_or(false);
}

}  // namespace recorder_core::session::store::platform
