#include "travoline_orlumo/links.hpp"

#include "shell/opened.hpp"
#include "travoline_orlumo/run.hpp"

namespace travoline_orlumo::links {

void OrlumoLinks::opened(shell::App& app, std::vector<std::string> urls) {
  std::lock_guard lock(mutex_);
  // The shell hands links over in whatever letter case they came in.
  for (auto& u : urls)
    if (u.starts_with("file://") || shell::opened::is_link(u, app.context().link_scheme)) waiting_.push_back(u);
}

std::vector<std::string> OrlumoLinks::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

std::unique_ptr<recorder_core::host::ArmedRun> OrlumoLinks::take_for_run() { return run::take_armed(); }

}  // namespace travoline_orlumo::links
