#pragma once
// A workspace in memory: a table of processes, each maybe an application.
#include <map>
#include <mutex>

#include "recorder_core/capture/target/platform.hpp"

namespace recorder_core::capture::target::platform {

struct Process {
  std::string name;
  std::optional<std::string> bundle;
  bool regular = true;
  std::optional<std::string> bundle_path;
  std::optional<std::string> version;
  bool application = true;  // false: a plain process, no running application
  int signal_errno = 0;     // what kill(pid, 0) fails with; 0: it succeeds
};
using Processes = std::map<std::int32_t, Process>;

class FakeWorkspace final : public Workspace {
 public:
  std::optional<Running> running(std::int32_t pid) override;
  // The lowest pid of the bundle's applications.
  std::optional<std::int32_t> with_bundle(std::string_view bundle) override;
  std::optional<std::int32_t> frontmost() override;
  std::optional<std::string> bundle_path(std::int32_t pid) override;
  std::optional<std::string> version(std::int32_t pid) override;
  // ESRCH for a pid not in the table.
  int signal_zero(std::int32_t pid) override;

  void set_processes(Processes processes);
  void set_frontmost(std::optional<std::int32_t> pid);

 private:
  const Process* application(std::int32_t pid) const;  // with the mutex held

  std::mutex mutex_;
  Processes processes_;
  std::optional<std::int32_t> frontmost_;
};

}  // namespace recorder_core::capture::target::platform
