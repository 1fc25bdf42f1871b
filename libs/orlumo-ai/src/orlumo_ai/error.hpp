#pragma once
// Why the AI client could not give an answer; the pages turn each code into their own words.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

#include "base/json.hpp"
#include "base/names.hpp"

namespace orlumo_ai::error {

enum class Refusal {
  rate_limited = 0,
  quota_exceeded = 1,
  invalid_key = 2,
  permission_denied = 3,
  timeout = 4,
  content_filtered = 5,
  context_length_exceeded = 6,
  unavailable = 7,
  network = 8,
  not_found = 9,
  bad_answer = 10,
  not_set_up = 11,
};

constexpr auto names_of(Refusal) {
  using R = Refusal;
  return base::names<R>({{R::rate_limited, "rateLimited"},
                         {R::quota_exceeded, "quotaExceeded"},
                         {R::invalid_key, "invalidKey"},
                         {R::permission_denied, "permissionDenied"},
                         {R::timeout, "timeout"},
                         {R::content_filtered, "contentFiltered"},
                         {R::context_length_exceeded, "contextLengthExceeded"},
                         {R::unavailable, "unavailable"},
                         {R::network, "network"},
                         {R::not_found, "notFound"},
                         {R::bad_answer, "badAnswer"},
                         {R::not_set_up, "notSetUp"}});
}
constexpr std::string_view code(Refusal r) { return base::code_of(r); }

// A provider's body as JSON, none when it is not: read with the strict reader's nesting limit,
// since a few megabytes of brackets would otherwise cost far more memory and time than a
// reply deserves. A repeated key keeps its last value and a byte-order mark is passed over.
std::optional<base::json::Value> json_of(std::string_view body);

// The kind of an answer whose status lies outside 200 to 299: the status first, then phrases
// of the provider's error code and message, first matching rule wins.
Refusal refused(std::uint16_t status, std::string_view body);

// Whether `words` occur in `text` in order, each next one starting right where the previous
// ended or one whole character later; every occurrence of the first word is tried.
bool loose(std::string_view text, std::span<const std::string_view> words);
bool loose(std::string_view text, std::initializer_list<std::string_view> words);
// The tail of `loose`: `words` (from `next` on) following from byte `at`.
bool loose_rest(std::string_view text, const std::string_view* next, const std::string_view* end,
                std::size_t at);

}  // namespace orlumo_ai::error
