#include "recorder_core/report/native/platform/crash_logs.hpp"

namespace recorder_core::report::native::platform {

base::Seam<CrashLogs>& crash_logs_seam() {
  static base::Seam<CrashLogs> seam([] { return std::shared_ptr<CrashLogs>(host_crash_logs()); });
  return seam;
}

}  // namespace recorder_core::report::native::platform
