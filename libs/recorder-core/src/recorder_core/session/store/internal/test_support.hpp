#pragma once
// Shared by the store's tests: a scratch folder with the fake backup flag installed, and
// complete manifest files.
#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/files.hpp"
#include "base/json_fields.hpp"
#include "base/testing/scratch.hpp"
#include "recorder_core/session/manifest/reading.hpp"
#include "recorder_core/session/manifest/records.hpp"
#include "recorder_core/session/store/platform/backup_flag.hpp"
#include "recorder_core/session/store/platform/fake.hpp"

namespace recorder_core::session::store::testing {

namespace fsys = std::filesystem;
using base::test_files::plant;
using base::test_files::slurp;

// A complete, valid manifest of a recording without steps, as the manifest's writer prints it,
// ended as given in JSON text ("null" while it runs), at version v.
inline std::string manifest_text(std::string_view end = "{\"how\": \"finished\"}", int v = 1) {
  manifest::Manifest m;
  m.v = static_cast<std::uint64_t>(v);
  m.recording.appVersion = "1.5.1";
  m.recording.startedAt = 1700000000000;
  m.recording.endedAt = 1700000001000;
  m.recording.system = upload::environment::System{.os = "macos"};
  auto value = base::json::to_value(m);
  value["recording"]["end"] = base::json::parse(end).value();
  return manifest::print(std::move(value)).value();
}

// The file system with a volume of a chosen free space: `blocks` of `fragment` bytes, or a
// reading that fails when none; every other call goes through `hook`.
class FreeSpaceFs : public base::files::HookedFs {
 public:
  explicit FreeSpaceFs(std::optional<std::uint64_t> blocks, std::uint64_t fragment = 1, Hook hook = {})
      : HookedFs(std::move(hook)), blocks_(blocks), fragment_(fragment) {}
  int statvfs(const char* path, struct statvfs* st) override {
    (void)path;
    if (!blocks_) {
      errno = EIO;
      return -1;
    }
    *st = {};
    st->f_bsize = fragment_;
    st->f_frsize = fragment_;
    st->f_bavail = *blocks_;
    return 0;
  }

 private:
  std::optional<std::uint64_t> blocks_;
  std::uint64_t fragment_;
};

class StoreTest : public base::test_files::ScratchTest {
 protected:
  platform::FakeBackupFlag flag_;
  base::Seam<platform::BackupFlag>::Scoped scoped_flag_ = platform::backup_flag_seam().scoped(flag_);
};

}  // namespace recorder_core::session::store::testing
