#pragma once
// The system's crash logs of this application: where they lie, and the handlers that write
// one when the program dies by a fatal signal. Each backend is one file beside this one.
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "base/seam.hpp"

namespace recorder_core::report::native::platform {

class CrashLogs {
 public:
  virtual ~CrashLogs() = default;
  // The folder of this application's crash logs; none when no home folder can be found.
  virtual std::optional<std::filesystem::path> folder(std::string_view identifier) const = 0;
  // Installs the handlers for this process (once; later calls do nothing).
  virtual void install(std::string_view identifier, std::string_view version) = 0;
  // The handlers give way to the system's default, so a death reported already writes no log.
  virtual void stand_down() = 0;
};

base::Seam<CrashLogs>& crash_logs_seam();
inline std::shared_ptr<CrashLogs> crash_logs() { return crash_logs_seam().get(); }

// This host's backend.
std::unique_ptr<CrashLogs> host_crash_logs();

}  // namespace recorder_core::report::native::platform
