#include "recorder_core/session/store/platform/fake.hpp"

namespace recorder_core::session::store::platform {

bool FakeBackupFlag::set_excluded(const std::filesystem::path& folder, bool excluded) {
  std::lock_guard lock(mutex_);
  if (fail_set_) return false;
  flags_[folder.lexically_normal()] = excluded;
  return true;
}

std::optional<bool> FakeBackupFlag::read_excluded(const std::filesystem::path& folder) {
  std::lock_guard lock(mutex_);
  if (fail_read_) return std::nullopt;
  auto it = flags_.find(folder.lexically_normal());
  return it == flags_.end() ? false : it->second;
}

void FakeBackupFlag::fail_set(bool fail) {
  std::lock_guard lock(mutex_);
  fail_set_ = fail;
}

void FakeBackupFlag::fail_read(bool fail) {
  std::lock_guard lock(mutex_);
  fail_read_ = fail;
}

std::optional<bool> FakeBackupFlag::flag_of(const std::filesystem::path& folder) {
  std::lock_guard lock(mutex_);
  auto it = flags_.find(folder.lexically_normal());
  if (it == flags_.end()) return std::nullopt;
  return it->second;
}

}  // namespace recorder_core::session::store::platform
