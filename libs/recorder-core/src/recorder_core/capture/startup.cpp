// Capture's part of start-up: permissions, the recording target, displays and text recognition.
#include "recorder_core/capture/displays/platform.hpp"
#include "recorder_core/capture/ocr.hpp"
#include "recorder_core/capture/permissions.hpp"
#include "recorder_core/capture/system_backends.hpp"
#include "recorder_core/capture/target/remembered.hpp"
#include "recorder_core/startup.hpp"

namespace recorder_core::startup {

Callees::Capture Callees::Capture::standard() {
  return {
      .permission_state = capture::permissions::permission_state,
      .load_target = capture::target::remembered::load,
      // The host's backends go in first, on the main thread, once the shell has its display.
      .follow_displays =
          [] {
            capture::install_system_backends();
            capture::displays::platform::follow();
          },
      .warm_up_ocr = capture::ocr::warm_up,
  };
}

}  // namespace recorder_core::startup
