// The recording session's part of start-up.
#include "recorder_core/session/recording.hpp"

#include "recorder_core/startup.hpp"

namespace recorder_core::startup {

Callees::Session Callees::Session::standard() {
  return {
      .reopen_at_launch = session::recording::reopen_at_launch,
      .on_exit = session::recording::on_exit,
  };
}

}  // namespace recorder_core::startup
