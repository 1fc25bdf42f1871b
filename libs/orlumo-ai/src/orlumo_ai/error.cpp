#include "orlumo_ai/error.hpp"

#include <string>

#include "base/unicode.hpp"

namespace orlumo_ai::error {
namespace {

constexpr std::size_t MESSAGE_BYTES = 4096;

const std::string* string_at(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

struct Said {
  std::string code;
  std::string message;
};

Said said(std::string_view body) {
  auto read = json_of(body);
  if (!read) return {"", base::unicode::lossy(body.substr(0, MESSAGE_BYTES))};
  const nlohmann::json& json = *read;
  auto text = [](const std::string* s) { return s ? *s : std::string(); };
  if (json.is_object()) {
    auto it = json.find("error");
    if (it != json.end() && it->is_string()) return {"", it->get<std::string>()};
    if (it != json.end() && it->is_object()) {
      const std::string* code = nullptr;
      for (const char* key : {"code", "status", "type"})
        if (!code) code = string_at(*it, key);
      return {text(code), text(string_at(*it, "message"))};
    }
  }
  return {text(string_at(json, "code")), text(string_at(json, "message"))};
}

bool has(std::string_view t, std::string_view part) { return t.find(part) != std::string_view::npos; }

}  // namespace

std::optional<base::json::Value> json_of(std::string_view body) {
  base::json::ReadOptions options;
  options.duplicates = base::json::Duplicates::last_wins;
  options.allow_bom = true;
  auto read = base::json::parse(body, options);
  if (!read) return std::nullopt;
  return std::move(*read);
}

bool loose_rest(std::string_view text, const std::string_view* next, const std::string_view* end,
                std::size_t at) {
  if (next == end) return true;
  auto from = [&](std::size_t start) {
    return text.substr(start).starts_with(*next) && loose_rest(text, next + 1, end, start + next->size());
  };
  if (from(at)) return true;
  if (at >= text.size()) return false;
  auto one = base::unicode::decode_at(text, at);
  return from(at + (one ? one->length : 1));
}

bool loose(std::string_view text, std::span<const std::string_view> words) {
  if (words.empty()) return true;
  const std::string_view first = words.front();
  const std::string_view* end = words.data() + words.size();
  for (auto at = text.find(first); at != std::string_view::npos; at = text.find(first, at + 1))
    if (loose_rest(text, words.data() + 1, end, at + first.size())) return true;
  return false;
}

bool loose(std::string_view text, std::initializer_list<std::string_view> words) {
  return loose(text, std::span<const std::string_view>(words.begin(), words.size()));
}

Refusal refused(std::uint16_t status, std::string_view body) {
  using R = Refusal;
  Said s = said(body);
  std::string c = base::unicode::to_lower(s.code);
  switch (status) {
    case 401: return R::invalid_key;
    case 402: return R::quota_exceeded;
    case 403: return R::permission_denied;
    case 408: return R::timeout;
    case 429:
      return has(c, "quota") || has(c, "insufficient") || has(c, "exceeded your current quota") || has(c, "billing")
                 ? R::quota_exceeded
                 : R::rate_limited;
    case 500:
    case 502:
    case 503:
    case 529: return R::unavailable;
    case 504: return R::timeout;
    default: break;
  }
  std::string t = c + " " + base::unicode::to_lower(s.message);
  const R q = has(t, "quota") ? R::quota_exceeded : R::rate_limited;
  if (has(t, "credit balance")) return R::quota_exceeded;
  if (has(t, "resource_exhausted") || loose(t, {"rate", "limit"}) || loose(t, {"too", "many", "requests"}) ||
      has(t, "request per minute") || has(t, "requests per minute") || has(t, "request per day") ||
      has(t, "requests per day"))
    return q;
  if (has(t, "unauthenticated") || loose(t, {"incorrect", "api", "key"}) || loose(t, {"invalid", "api", "key"}) ||
      loose(t, {"api", "key", "not", "valid"}) || has(t, "authentication_error"))
    return R::invalid_key;
  if (has(t, "permission")) return R::permission_denied;
  if (loose(t, {"context", "length"}) || loose(t, {"maximum", "context"}) || loose(t, {"prompt", "is", "too", "long"}) ||
      loose(t, {"reduce", "your", "prompt"}))
    return R::context_length_exceeded;
  if (loose(t, {"content", "filter"}) || has(t, "safety") || has(t, "blocked") || has(t, "content_policy"))
    return R::content_filtered;
  if (has(t, "overloaded") || loose(t, {"service", "unavailable"}) || loose(t, {"internal", "server", "error"}) ||
      has(t, "unavailable"))
    return R::unavailable;
  if (loose(t, {"fetch", "failed"}) || has(t, "econnrefused") || has(t, "enotfound") || has(t, "deadline_exceeded") ||
      has(t, "timeout") || has(t, "aborted") || has(t, "network"))
    return R::network;
  return status == 404 ? R::not_found : R::bad_answer;
}

}  // namespace orlumo_ai::error
