#pragma once
// System facts held in memory, set by tests.
#include "recorder_core/upload/environment/platform.hpp"

namespace recorder_core::upload::environment::platform {

class FakeSystemFacts : public SystemFacts {
 public:
  std::string name = "macos";
  OsVersion version{14, 5, 0};
  std::optional<std::string> style;
  std::vector<std::string> preferred;

  std::string os_name() override { return name; }
  std::optional<std::string> os_version() override { return version_text(version); }
  std::optional<std::string> interface_style() override { return style; }
  std::vector<std::string> preferred_languages() override { return preferred; }
};

}  // namespace recorder_core::upload::environment::platform
