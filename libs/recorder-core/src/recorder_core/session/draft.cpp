#include "recorder_core/session/draft.hpp"

#include <algorithm>

#include "recorder_core/session/store/layout.hpp"

namespace recorder_core::session::draft {

bool DraftStep::shows_its_record() const {
  const auto name = store::last_component(frame_file);
  const bool covered = name && store::covering_parts(*name).has_value();
  const bool hand =
      frame.boxes && std::any_of(frame.boxes->begin(), frame.boxes->end(), [](const auto& mark) {
        return mark.kind == capture::redact::MarkKind::byHand;
      });
  return hand ? covered : !covered;
}

}  // namespace recorder_core::session::draft
