#pragma once
// What goes to a provider and what is read of its answers, per request family.
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/url.hpp"
#include "orlumo_ai/account.hpp"
#include "orlumo_ai/error.hpp"
#include "orlumo_ai/transport.hpp"

namespace orlumo_ai::wire {

// How an account's answers are read; the two OpenAI-style values are read alike.
enum class Dialect : std::uint8_t { openai_plain = 0, openai_json = 1, anthropic = 2, gemini = 3 };
Dialect dialect_of(const account::Account& account);

// Borrowed for one call.
struct Prompt {
  std::string_view system;
  std::string_view user;
};

// `base` with `segments` appended, one trailing empty segment of `base` dropped first.
base::url::Url endpoint(const base::url::Url& base, std::initializer_list<std::string_view> segments);

// invalidKey when a key byte lies outside 32..126; nothing else fails.
std::expected<transport::HttpRequest, error::Refusal> request(const account::Account& account, const Prompt& prompt);
std::expected<transport::HttpRequest, error::Refusal> models_request(const account::Account& account);

// The text of a 2xx answer, or contentFiltered / badAnswer.
std::expected<std::string, error::Refusal> answer_text(Dialect dialect, std::string_view body);

struct Model {
  std::string id;
  std::string name;
  // An empty name becomes the id.
  static Model make(std::string id, std::string name);
  bool operator==(const Model&) const = default;
};

// The chat models of a 2xx list answer in display order, or badAnswer.
std::expected<std::vector<Model>, error::Refusal> models_from(Dialect dialect, std::string_view body);

}  // namespace orlumo_ai::wire
