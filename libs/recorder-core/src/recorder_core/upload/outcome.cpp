#include "recorder_core/upload/outcome.hpp"

#include <algorithm>

namespace recorder_core::upload::outcome {
namespace {

namespace json = base::json;

}  // namespace

const json::Fields<Contract>& json_fields(std::type_identity<Contract>) {
  static const json::Fields<Contract> kFields{"Contract",
                                             {
                                                 json::field("outcomeKinds", &Contract::outcome_kinds),
                                                 json::field("targetStates", &Contract::target_states),
                                             },
                                             {.array_form = false}};
  return kFields;
}

const json::Fields<Sent>& json_fields(std::type_identity<Sent>) {
  static const json::Fields<Sent> kFields{"Sent", {json::field("kind", &Sent::kind)}};
  return kFields;
}

std::expected<Contract, ParseError> parse(std::string_view text) { return decoded<Contract>(text); }

const Contract& contract() {
  static const Contract kContract = or_stop(parse(embedded_text("step-place.json")), "step-place.json reads");
  return kContract;
}

std::optional<Sent> of(const std::optional<capture::outcome::Outcome>& outcome) {
  if (!outcome) return std::nullopt;
  const std::string word(capture::outcome::code(*outcome));
  const auto& kinds = contract().outcome_kinds;
  if (std::find(kinds.begin(), kinds.end(), word) == kinds.end()) return std::nullopt;
  return Sent{word};
}

}  // namespace recorder_core::upload::outcome
