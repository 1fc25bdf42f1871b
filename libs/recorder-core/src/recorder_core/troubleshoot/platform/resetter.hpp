#pragma once
// Clearing one of the system's per-application grants, behind one interface: each backend is
// one file beside this one.
#include <expected>
#include <memory>
#include <string_view>

#include "base/seam.hpp"

namespace recorder_core::troubleshoot::platform {

// The tool could not be started; its error is not kept.
struct CouldNotStart {
  bool operator==(const CouldNotStart&) const = default;
};
// The tool's exit status.
using Ran = std::expected<int, CouldNotStart>;

class GrantResetter {
 public:
  virtual ~GrantResetter() = default;
  // Resets the grant named `service` ("ScreenCapture", "Accessibility", "ListenEvent") of the
  // application `id`, and waits for it to end.
  virtual Ran reset(std::string_view service, std::string_view id) = 0;
};

// The backend in use: this host's unless a test put another in its place. Hold what
// `resetter()` answers for one use only.
base::Seam<GrantResetter>& resetter_seam();
std::shared_ptr<GrantResetter> resetter();

// This host's backend.
std::unique_ptr<GrantResetter> host_resetter();

}  // namespace recorder_core::troubleshoot::platform
