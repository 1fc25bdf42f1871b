// The backup flag as the freedesktop backup attribute: "false" keeps the folder out of
// backups, "true" puts it back; no attribute means it is backed up.
#include <sys/xattr.h>

#include <cerrno>
#include <string_view>

#include "recorder_core/session/store/platform/backup_flag.hpp"

namespace recorder_core::session::store::platform {

namespace {

constexpr const char* kAttribute = "user.xdg.robots.backup";

class LinuxBackupFlag : public BackupFlag {
 public:
  bool set_excluded(const std::filesystem::path& folder, bool excluded) override {
    std::string_view value = excluded ? "false" : "true";
    return ::setxattr(folder.c_str(), kAttribute, value.data(), value.size(), 0) == 0;
  }

  std::optional<bool> read_excluded(const std::filesystem::path& folder) override {
    char value[16];
    ssize_t n = ::getxattr(folder.c_str(), kAttribute, value, sizeof value);
    if (n < 0) {
      if (errno == ENODATA) return false;
      return std::nullopt;
    }
    return std::string_view(value, static_cast<std::size_t>(n)) == "false";
  }
};

}  // namespace

std::shared_ptr<BackupFlag> host_backup_flag() { return std::make_shared<LinuxBackupFlag>(); }

}  // namespace recorder_core::session::store::platform
