#include "recorder_core/session/store/platform/backup_flag.hpp"

#include <atomic>

namespace recorder_core::session::store::platform {

namespace {

std::atomic<BackupFlag*>& current() {
  static std::atomic<BackupFlag*> flag{&host_backup_flag()};
  return flag;
}

}  // namespace

BackupFlag& backup_flag() { return *current().load(std::memory_order_acquire); }

ScopedBackupFlag::ScopedBackupFlag(BackupFlag& flag)
    : previous_(current().exchange(&flag, std::memory_order_acq_rel)) {}
ScopedBackupFlag::~ScopedBackupFlag() { current().store(previous_, std::memory_order_release); }

bool is_excluded_from_backup(const std::filesystem::path& folder) {
  return backup_flag().read_excluded(folder).value_or(false);
}

}  // namespace recorder_core::session::store::platform
