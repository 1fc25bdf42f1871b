#pragma once
// Backup flags kept in memory, with switches that make setting or reading fail.
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

#include "recorder_core/session/store/platform/backup_flag.hpp"

namespace recorder_core::session::store::platform {

class FakeBackupFlag : public BackupFlag {
 public:
  bool set_excluded(const std::filesystem::path& folder, bool excluded) override;
  std::optional<bool> read_excluded(const std::filesystem::path& folder) override;

  void fail_set(bool fail);
  void fail_read(bool fail);
  // The recorded flag, or none when none was set.
  std::optional<bool> flag_of(const std::filesystem::path& folder);

 private:
  std::mutex mutex_;
  std::map<std::filesystem::path, bool> flags_;
  bool fail_set_ = false;
  bool fail_read_ = false;
};

}  // namespace recorder_core::session::store::platform
