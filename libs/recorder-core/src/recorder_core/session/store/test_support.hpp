#pragma once
// Shared by the store's tests: a scratch folder with the fake backup flag installed, and
// complete manifest files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/testing/scratch.hpp"
#include "recorder_core/session/store/platform/backup_flag.hpp"
#include "recorder_core/session/store/platform/fake.hpp"

namespace recorder_core::session::store::testing {

namespace fsys = std::filesystem;
using base::test_files::plant;
using base::test_files::slurp;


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

class StoreTest : public base::test_files::ScratchTest {
 protected:
  platform::FakeBackupFlag flag_;
  platform::ScopedBackupFlag scoped_flag_{flag_};
};

}  // namespace recorder_core::session::store::testing
