#pragma once
// The prompt contract ("ai-prompts.json") and the polish limits taken from the capture API
// contract ("capture-api.json"), both compiled in and parsed once, on first use.
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/names.hpp"

namespace orlumo_ai::contract {

enum class Kind { string, integer, object, array };
constexpr auto names_of(Kind) {
  return base::names<Kind>({{Kind::string, "string"},
                            {Kind::integer, "integer"},
                            {Kind::object, "object"},
                            {Kind::array, "array"}});
}

// One field of an answer shape.
struct Field {
  Kind type = Kind::string;
  bool required = false;
  bool nullable = false;
  std::optional<std::uint64_t> min_length;  // UTF-16 code units
  std::optional<std::int64_t> minimum;
  std::optional<std::vector<std::string>> one_of;
  std::optional<std::string> shape;  // objects: the shape the value must match
  std::optional<std::string> items;  // arrays: the shape every element must match
};

// Field name to rule, ordered by field name.
using Shape = std::map<std::string, Field, std::less<>>;

struct AnswerShape {
  Shape suggestion;
  Shape preview;
  Shape decision_option;
  std::vector<std::string> targeted_actions;

  // The shape of this name ("suggestion", "preview", "decisionOption"), or none.
  const Shape* named(std::string_view name) const;
};

struct BuilderUser {
  std::string focused;
  std::string step_number_separator;
};

struct DraftContext {
  std::vector<std::string> lines;
  std::string step;
  std::string guide_kind;
  std::string step_type;
};

struct DraftPolish {
  std::string rules;
  std::string system;
  DraftContext context;
};

struct Prompts {
  std::string improve_steps_system;
  BuilderUser builder_user;
  DraftPolish draft_polish;
  std::string json_suffix;
  AnswerShape answer;
};

struct Caps {
  std::uint64_t steps = 0;        // the most steps sent in one polish
  std::uint64_t title = 0;        // UTF-16 code units of a step title
  std::uint64_t description = 0;  // UTF-16 code units of a step description
};

// The process-wide contract values; a broken compiled-in text stops the process.
const Prompts& PROMPTS();
const Caps& CAPS();

// Beneath them: the parse of a given text.
struct ParseError {
  std::string message;
};
std::expected<Prompts, ParseError> parse_prompts(std::string_view text);

enum class CapsFailure { not_json, no_cap };
struct CapsError {
  CapsFailure failure;
  std::string detail;  // the parser's error, or the pointer of the missing cap
};
std::expected<Caps, CapsError> parse_caps(std::string_view text);

// Parse or stop the process with the fixed message.
Prompts prompts_or_stop(std::string_view text);
Caps caps_or_stop(std::string_view text);

}  // namespace orlumo_ai::contract
