#include "recorder_core/session/draft.hpp"

#include <algorithm>
#include <utility>

#include "base/json_fields.hpp"
#include "recorder_core/session/extras_json.hpp"
#include "recorder_core/session/store/layout.hpp"

namespace recorder_core::session::draft {

namespace json = base::json;

DraftStep DraftStep::of(state::SessionStep step) {
  DraftStep out;
  static_cast<state::SessionStep&>(out) = std::move(step);
  return out;
}

bool DraftStep::shows_its_record() const {
  const auto name = store::last_component(frame_file);
  const bool covered = name && store::covering_parts(*name).has_value();
  const bool hand =
      frame.boxes && std::any_of(frame.boxes->begin(), frame.boxes->end(), [](const auto& mark) {
        return mark.kind == capture::redact::MarkKind::byHand;
      });
  return hand ? covered : !covered;
}

json::Ordered to_json(const DraftStep& step) {
  json::Ordered out = state::to_json(step);
  out["nameOverride"] = json::to_ordered(step.nameOverride);
  out["descriptionOverride"] = json::to_ordered(step.descriptionOverride);
  out["notes"] = json::to_ordered(step.notes);
  out["after"] = json::to_ordered(step.after);
  out["annotations"] = json::to_ordered(step.annotations);
  return out;
}

json::Ordered to_json(const std::vector<DraftStep>& steps) {
  json::Ordered out = json::Ordered::array();
  for (const DraftStep& step : steps) out.push_back(to_json(step));
  return out;
}

Draft Draft::of_stopped(std::filesystem::path folder, const std::vector<state::SessionStep>& steps,
                        const std::vector<std::uint64_t>& removed) {
  Draft draft;
  draft.folder = std::move(folder);
  for (const state::SessionStep& step : steps) draft.steps.push_back(DraftStep::of(step));
  return std::move(draft).having_removed(removed);
}

Draft Draft::having_removed(std::vector<std::uint64_t> seqs) && {
  removed = std::move(seqs);
  return std::move(*this);
}

void Draft::renumber() {
  for (std::size_t i = 0; i < steps.size(); ++i) steps[i].index = i;
}

}  // namespace recorder_core::session::draft
