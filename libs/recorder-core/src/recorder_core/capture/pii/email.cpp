#include "recorder_core/capture/pii/detectors.hpp"
#include "recorder_core/capture/pii/patterns.hpp"

namespace recorder_core::capture::pii {

Searched find_emails(Run& run) {
  auto found = matches_of(EMAIL(), run.text);
  if (!found) return std::unexpected(found.error());
  for (const auto& m : *found) {
    // An image's scale suffix ("icon@2x.png") is a file name, not an address.
    auto scaled = matches_in(SCALED(), *m.text(run.text));
    if (!scaled) return std::unexpected(scaled.error());
    if (*scaled) continue;
    run.offer(m.start(), m.end(), FoundKind::Email);
  }
  return {};
}

}  // namespace recorder_core::capture::pii
