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

}  // namespace recorder_core::session::recording
