#pragma once
// Shared by the store's tests: a scratch folder with the fake backup flag installed, and
// complete manifest files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "session/store/platform/backup_flag.hpp"
#include "session/store/platform/fake.hpp"

namespace recorder_core::session::store::testing {

namespace fsys = std::filesystem;

inline std::string slurp(const fsys::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void plant(const fsys::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A complete, valid manifest of a recording without steps, ended as given ("null" while it
// runs), at version v.
inline std::string manifest_text(std::string_view end = "{\"how\": \"finished\"}", int v = 1) {
  std::string text = R"({
  "recording": {
    "accounting": {
      "captured": 0,
      "dropped": 0,
      "droppedBy": {"afterStop": 0, "asAdministrator": 0, "behind": 0, "noScreenshot": 0,
        "notAllowed": 0, "notRedacted": 0, "notSaved": 0, "redactionBehind": 0},
      "ignored": 0
    },
    "appVersion": "1.5.1",
    "displays": [],
    "end": END,
    "endedAt": 1700000001000,
    "startedAt": 1700000000000,
    "system": {"language": null, "os": "macos", "osVersion": null, "theme": null},
    "title": null,
    "unblurred": [],
    "zoomEnabled": true
  },
  "removed": [],
  "steps": [],
  "upload": {"guideId": null, "metadataWritten": false, "server": null, "steps": [],
    "workspace": null, "workspaceName": null},
  "v": V
})";
  text.replace(text.find("END"), 3, end);
  text.replace(text.find("V\n"), 1, std::to_string(v));
  return text;
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = ::testing::TempDir() + "store_test.XXXXXX";
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override {
    std::error_code ignored;
    fsys::remove_all(dir_, ignored);
  }

  fsys::path dir_;
  platform::FakeBackupFlag flag_;
  platform::ScopedBackupFlag scoped_flag_{flag_};
};

}  // namespace recorder_core::session::store::testing
