#include "base/expected.hpp"
#include "recorder_core/capture/pii/internal/detectors.hpp"
#include "recorder_core/capture/pii/internal/searches.hpp"
#include "recorder_core/capture/pii/patterns.hpp"

namespace recorder_core::capture::pii {

Searched find_emails(Run& run) {
  BASE_TAKE(found, every_match(EMAIL(), run.text));
  for (const auto& m : found) {
    // An image's scale suffix ("icon@2x.png") is a file name, not an address.
    BASE_TAKE(scaled, any_match(SCALED(), *m.text(run.text)));
    if (scaled) continue;
    run.offer(m.start(), m.end(), FoundKind::Email);
  }
  return {};
}

}  // namespace recorder_core::capture::pii
