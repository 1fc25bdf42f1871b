#pragma once
// Reading a model's polish answer: the JSON object taken out of free text, raw line breaks in
// its strings repaired, every suggestion judged by the contract's shapes, and at most one
// cleaned suggestion kept per step.
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "orlumo_ai/contract.hpp"
#include "orlumo_ai/error.hpp"
#include "orlumo_ai/prompt.hpp"

namespace orlumo_ai::answer {

struct Suggestion {
  std::string title;        // plain text, never empty, within the title cap
  std::string description;  // plain text, within the description cap
  std::size_t index;        // 0-based position of the step in the list that was sent

  bool operator==(const Suggestion&) const = default;
};

struct PickedPreview {
  std::string title;
  std::string body;
};

// What is read of a suggestion that passed the shape check.
struct Picked {
  std::string action;
  std::optional<double> target_step_index;
  PickedPreview preview;
};

// The kept suggestions in ascending step order, or badAnswer.
std::expected<std::vector<Suggestion>, error::Refusal> suggestions(std::string_view text,
                                                                   std::span<const prompt::StepText> sent);

// The JSON object inside an answer: fences and surrounding prose dropped (a part of `text`).
std::string_view extract_json(std::string_view text);

// Raw tabs and line breaks inside JSON strings written as escapes.
std::string sanitize_json_string_newlines(std::string_view text);

// Whether `object` has only fields of `shape` and each passes its rule; nested shapes are
// looked up by name in `shapes`.
bool matches_object(const nlohmann::json& object, const contract::Shape& shape,
                    const contract::AnswerShape& shapes = contract::PROMPTS().answer);

}  // namespace orlumo_ai::answer
