#include <algorithm>

#include "base/ascii.hpp"
#include "base/expected.hpp"
#include "recorder_core/capture/pii/internal/detectors.hpp"
#include "recorder_core/capture/pii/internal/searches.hpp"
#include "recorder_core/capture/pii/patterns.hpp"

namespace recorder_core::capture::pii {

Searched find_phones(Run& run) {
  for (const PhoneForm& form : PHONES()) {
    BASE_TAKE(found, every_match(form.pattern, run.text));
    for (const auto& m : found) {
      std::string_view match = *m.text(run.text);
      auto digits =
          static_cast<std::size_t>(std::count_if(match.begin(), match.end(), base::ascii::is_digit));
      if (digits < form.fewest || digits >= form.bound) continue;
      // A date with a number after it ("03/04/2024 123") is no phone number.
      BASE_TAKE(dated, any_match(DATED(), match));
      if (dated) continue;
      run.offer(m.start(), m.end(), FoundKind::Phone);
    }
  }
  return {};
}

}  // namespace recorder_core::capture::pii
