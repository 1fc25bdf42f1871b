#include "recorder_core/upload/outcome.hpp"

#include <algorithm>

#include "base/expected.hpp"

namespace recorder_core::upload::outcome {
namespace {

namespace json = base::json;

json::Result<Contract> read_contract(const json::Value& v) {
  static const json::RecordShape s{.name = "Contract",
                                   .fields = {"outcomeKinds", "targetStates"},
                                   .unknown = json::Unknown::skip,
                                   .array_form = false};
  static const json::Reader<std::vector<std::string>> strings = json::list_of<std::string>(json::as_string);
  BASE_TAKE(r, json::Record::open(v, s));
  BASE_TAKE(outcomes, r.required("outcomeKinds", strings));
  BASE_TAKE(states, r.required("targetStates", strings));
  return Contract{std::move(outcomes), std::move(states)};
}

}  // namespace

std::expected<Contract, ParseError> parse(std::string_view text) {
  return json::read_text_as<ParseError, Contract>(text, read_contract);
}

const Contract& contract() {
  static const Contract one = or_stop(parse(embedded_text("step-place.json")), "step-place.json reads");
  return one;
}

json::Value value_of(const Sent& sent) { return {{"kind", sent.kind}}; }

std::optional<Sent> of(const std::optional<capture::outcome::Outcome>& outcome) {
  if (!outcome) return std::nullopt;
  const std::string word(capture::outcome::code(*outcome));
  const auto& kinds = contract().outcome_kinds;
  if (std::find(kinds.begin(), kinds.end(), word) == kinds.end()) return std::nullopt;
  return Sent{word};
}

}  // namespace recorder_core::upload::outcome
