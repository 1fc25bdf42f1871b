#pragma once
// System facts of a Linux desktop: the release, the desktop portal's or GNOME's colour
// scheme, and the locale variables.
#include <filesystem>
#include <functional>
#include <string_view>

#include "recorder_core/upload/environment/platform.hpp"

namespace recorder_core::upload::environment::platform {

class LinuxSystemFacts : public SystemFacts {
 public:
  using Getenv = std::function<std::optional<std::string>(std::string_view name)>;

  struct Sources {
    std::vector<std::filesystem::path> os_release = {"/etc/os-release", "/usr/lib/os-release"};
    Getenv getenv;  // none: the process's environment
  };

  LinuxSystemFacts();
  explicit LinuxSystemFacts(Sources sources);

  std::string os_name() override;
  // The release file's VERSION_ID as written ("12", "22.04"); without one, the kernel's numbers.
  std::optional<std::string> os_version() override;
  std::optional<std::string> interface_style() override;
  std::vector<std::string> preferred_languages() override;

 private:
  std::optional<std::string> env(std::string_view name) const;
  Sources sources_;
};

// Up to three leading numbers of a version text ("12", "22.04", "6.1.0-18-amd64"); none when
// it starts with no number.
std::optional<OsVersion> version_numbers(std::string_view text);

}  // namespace recorder_core::upload::environment::platform
