#pragma once
// Prompt texts: a step as the prompt sees it, and filling the contract's templates.
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace orlumo_ai::prompt {

struct StepText {
  std::string title;
  std::string description;  // empty when the step has none

  bool operator==(const StepText&) const = default;
};

using Value = std::pair<std::string_view, std::string_view>;  // name, value

// Each {name} (ASCII letters, digits, "_") that a value is given for becomes that value (the
// first one of that name); everything else stays as written. Values are never scanned.
std::string fill(std::string_view text, std::span<const Value> values);
std::string fill(std::string_view text, std::initializer_list<Value> values);

}  // namespace orlumo_ai::prompt
