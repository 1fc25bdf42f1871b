#include "recorder_core/session/recording/feedback.hpp"

#include "base/log.hpp"

namespace recorder_core::session::recording {

void report_dropped(const shell::App& app, DropReason reason, std::uint64_t count) {
  (void)app;
  base::log::debug("session::recording::report_dropped {} {}", code(reason), count);
}

void close_elsewhere(const shell::App& app, EndReason reason) {
  (void)app;
  base::log::debug("session::recording::close_elsewhere {}", code(reason));
}

bool close_for(const shell::App& app, std::uint64_t generation, EndReason reason) {
  (void)app;
  base::log::debug("session::recording::close_for {} {}", generation, code(reason));
  return true;  // as if its thread started, so the watcher hands the end over once
}

std::optional<SessionSnapshot> stop_if(const shell::App& app, std::uint64_t generation, EndReason reason) {
  (void)app;
  base::log::debug("session::recording::stop_if {} {}", generation, code(reason));
  return std::nullopt;
}

}  // namespace recorder_core::session::recording
