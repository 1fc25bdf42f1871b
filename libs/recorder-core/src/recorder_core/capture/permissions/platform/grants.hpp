#pragma once
// The system's Screen Recording and Accessibility grants of this application, behind one
// interface: each backend is one file beside this one.
#include <cstdint>
#include <memory>

#include "base/seam.hpp"

namespace recorder_core::capture::windows::platform::x11 {
class Connection;
}

namespace recorder_core::capture::permissions::platform {

class Grants {
 public:
  virtual ~Grants() = default;
  // Read without prompting.
  virtual bool screen_recording() = 0;
  virtual bool accessibility() = 0;
  // Ask the system for the grant; it may show its own prompt.
  virtual void request_screen_recording() = 0;
  virtual void prompt_accessibility() = 0;
  // The system's major version; 0 when unknown.
  virtual std::uint32_t os_major_version() = 0;
};

// The backend in use: this host's unless a test put another in its place. Hold what
// `grants()` answers for one use only.
base::Seam<Grants>& grants_seam();
std::shared_ptr<Grants> grants();

// This host's backend.
std::unique_ptr<Grants> host_grants();
// The backend on an X display.
std::shared_ptr<Grants> x11_grants(std::shared_ptr<windows::platform::x11::Connection> display);

}  // namespace recorder_core::capture::permissions::platform
