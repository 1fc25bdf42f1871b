#pragma once
// Where a step's control sits and what its click opened, within the step-place contract.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/json_fields.hpp"
#include "recorder_core/capture/outcome.hpp"
#include "recorder_core/upload/stop.hpp"

namespace recorder_core::upload::outcome {

struct Contract {
  std::vector<std::string> outcome_kinds;
  std::vector<std::string> target_states;
};

// Both members required, other keys skipped; an object only.
const base::json::Fields<Contract>& json_fields(std::type_identity<Contract>);

// The contract; stops with "step-place.json reads".
const Contract& contract();
std::expected<Contract, ParseError> parse(std::string_view text);

// What a click opened, as the wire carries it: {"kind": word}.
struct Sent {
  std::string kind;
  bool operator==(const Sent&) const = default;
};

const base::json::Fields<Sent>& json_fields(std::type_identity<Sent>);

// The outcome when the contract lists its word.
std::optional<Sent> of(const std::optional<capture::outcome::Outcome>& outcome);

}  // namespace recorder_core::upload::outcome
