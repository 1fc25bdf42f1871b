#pragma once
// Prompt texts: a step as the prompt sees it, and filling the contract's templates.
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// The steps a polish sends: the first steps within the contract's caps, texts cut to theirs.
std::vector<StepText> sent(std::span<const StepText> steps);

struct Messages {
  std::string system;
  std::string user;
};
// The polish prompt for steps already cut by `sent`.
Messages prompt_for(std::span<const StepText> sent);

// The contract's context head, each line filled with the guide kind.
std::vector<std::string> context();

}  // namespace orlumo_ai::prompt
