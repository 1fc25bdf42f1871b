#include "orlumo_ai/wire.hpp"

#include <algorithm>
#include <array>
#include <variant>

#include <nlohmann/json.hpp>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/unicode.hpp"
#include "orlumo_ai/contract.hpp"

namespace orlumo_ai::wire {
namespace {

using account::Account;
using account::Hosted;
using error::Refusal;
using nlohmann::json;

std::optional<Hosted> hosted_of(const Account& account) {
  if (auto* h = std::get_if<Hosted>(&account.where())) return *h;
  return std::nullopt;
}

bool key_ok(const Account& account) {
  if (!account.key()) return true;
  return std::ranges::all_of(*account.key(), [](char c) {
    auto b = static_cast<unsigned char>(c);
    return b >= 32 && b <= 126;
  });
}

std::string_view without_models_prefix(std::string_view name) {
  return name.starts_with("models/") ? name.substr(7) : name;
}

const json* at(const json& v, const char* key) {
  if (!v.is_object()) return nullptr;
  auto it = v.find(key);
  return it == v.end() ? nullptr : &*it;
}
const std::string* string_at(const json& v, const char* key) {
  const json* s = at(v, key);
  return s && s->is_string() ? s->get_ptr<const std::string*>() : nullptr;
}
const json* first_of(const json& v, const char* key) {
  const json* a = at(v, key);
  return a && a->is_array() && !a->empty() ? &a->front() : nullptr;
}

std::expected<json, Refusal> parsed(std::string_view body) {
  auto v = error::json_of(body);
  if (!v) return std::unexpected(Refusal::bad_answer);
  return std::move(*v);
}

std::expected<std::string, Refusal> openai_text(const json& v) {
  static const json none;
  const json* c = first_of(v, "choices");
  const json& choice = c ? *c : none;
  const std::string* finish = string_at(choice, "finish_reason");
  if (finish && *finish == "content_filter") return std::unexpected(Refusal::content_filtered);
  const json* message = at(choice, "message");
  if (message) {
    const std::string* refusal = string_at(*message, "refusal");
    if (refusal && !refusal->empty()) return std::unexpected(Refusal::content_filtered);
  }
  const std::string* content = message ? string_at(*message, "content") : nullptr;
  std::string_view t = content ? std::string_view(*content) : std::string_view();
  std::string_view text = t;
  std::string_view opened = base::unicode::trim_start(t);
  if (opened.starts_with("<think>")) {
    auto close = opened.find("</think>", 7);
    text = close == std::string_view::npos ? std::string_view() : opened.substr(close + 8);
  }
  if (base::unicode::is_white_space(text)) return std::unexpected(Refusal::bad_answer);
  return std::string(text);
}

std::expected<std::string, Refusal> anthropic_text(const json& v) {
  const std::string* stop = string_at(v, "stop_reason");
  if (stop && *stop == "refusal") return std::unexpected(Refusal::content_filtered);
  const json* blocks = at(v, "content");
  if (!blocks || !blocks->is_array()) return std::unexpected(Refusal::bad_answer);
  for (const json& block : *blocks) {
    const std::string* type = string_at(block, "type");
    if (!type || *type != "text") continue;
    const std::string* text = string_at(block, "text");
    if (!text) return std::unexpected(Refusal::bad_answer);
    return *text;
  }
  return std::unexpected(Refusal::bad_answer);
}

std::expected<std::string, Refusal> gemini_text(const json& v) {
  if (const json* feedback = at(v, "promptFeedback"); feedback && string_at(*feedback, "blockReason"))
    return std::unexpected(Refusal::content_filtered);
  static const json none;
  const json* c = first_of(v, "candidates");
  const json& candidate = c ? *c : none;
  const json* content = at(candidate, "content");
  const json* parts = content ? at(*content, "parts") : nullptr;
  if (parts && parts->is_array()) {
    for (const json& part : *parts) {
      const json* thought = at(part, "thought");
      if (thought && thought->is_boolean() && thought->get<bool>()) continue;
      const std::string* text = string_at(part, "text");
      if (text && !text->empty()) return *text;
    }
  }
  const std::string* finish = string_at(candidate, "finishReason");
  static constexpr std::array<std::string_view, 6> FILTERS = {"SAFETY",    "RECITATION",         "BLOCKLIST",
                                                              "PROHIBITED_CONTENT", "SPII", "IMAGE_SAFETY"};
  if (finish && std::ranges::find(FILTERS, *finish) != FILTERS.end())
    return std::unexpected(Refusal::content_filtered);
  return std::unexpected(Refusal::bad_answer);
}

std::string trimmed(const std::string& s) { return std::string(base::unicode::trim(s)); }

bool is_chat_model(std::string_view id) {
  static constexpr std::array<std::string_view, 16> NOT_CHAT = {
      "whisper",    "tts",   "dall-e",   "embed", "moderation", "transcribe", "audio",  "realtime",
      "image",      "guard", "orpheus",  "davinci", "babbage",  "speech",     "imagen", "aqa"};
  std::string lower = base::ascii::lower(id);
  return std::ranges::none_of(NOT_CHAT, [&](std::string_view w) { return lower.find(w) != std::string::npos; });
}

}  // namespace

Dialect dialect_of(const Account& account) {
  auto hosted = hosted_of(account);
  if (!hosted) return Dialect::openai_plain;
  switch (*hosted) {
    case Hosted::anthropic: return Dialect::anthropic;
    case Hosted::gemini: return Dialect::gemini;
    default: return Dialect::openai_json;
  }
}

base::url::Url endpoint(const base::url::Url& base, std::initializer_list<std::string_view> segments) {
  base::url::Url url = base;
  if (!url.special()) return url;
  if (!url.path.empty() && url.path.back().empty()) url.path.pop_back();
  for (std::string_view s : segments) url.path.push_back(base::url::encode_path_segment(s));
  return url;
}

std::expected<transport::HttpRequest, Refusal> request(const Account& account, const Prompt& prompt) {
  if (!key_ok(account)) return std::unexpected(Refusal::invalid_key);
  const base::url::Url base = account.base();
  const auto hosted = hosted_of(account);
  const std::string& suffix = contract::PROMPTS().json_suffix;
  transport::HttpRequest out;
  out.headers.emplace_back("content-type", "application/json");
  const auto& key = account.key();
  json body;
  if (hosted == Hosted::anthropic) {
    out.url = endpoint(base, {"messages"});
    if (key) out.headers.emplace_back("x-api-key", *key);
    out.headers.emplace_back("anthropic-version", "2023-06-01");
    body["model"] = account.model();
    body["max_tokens"] = 4096;
    body["system"] = std::string(prompt.system) + suffix;
    body["messages"] = json::array({{{"role", "user"}, {"content", prompt.user}}});
  } else if (hosted == Hosted::gemini) {
    out.url = endpoint(base, {"models", std::string(without_models_prefix(account.model())) + ":generateContent"});
    if (key) out.headers.emplace_back("x-goog-api-key", *key);
    body["contents"] = json::array({{{"role", "user"}, {"parts", json::array({{{"text", prompt.user}}})}}});
    body["systemInstruction"] = {{"role", "system"}, {"parts", json::array({{{"text", prompt.system}}})}};
    body["generationConfig"] = {{"responseMimeType", "application/json"}};
  } else {
    out.url = endpoint(base, {"chat", "completions"});
    if (key) out.headers.emplace_back("authorization", "Bearer " + *key);
    body["model"] = account.model();
    std::string system(prompt.system);
    if (hosted) body["response_format"] = {{"type", "json_object"}};
    else system += suffix;
    body["messages"] = json::array(
        {{{"role", "system"}, {"content", system}}, {{"role", "user"}, {"content", prompt.user}}});
  }
  // Prompt texts are built from valid UTF-8; a stray byte would be sent as U+FFFD.
  auto written = base::json::write(body);
  if (!written) {
    written = body.dump(-1, ' ', false, json::error_handler_t::replace);
  }
  out.body = std::move(*written);
  out.post = true;
  return out;
}

std::expected<transport::HttpRequest, Refusal> models_request(const Account& account) {
  if (!key_ok(account)) return std::unexpected(Refusal::invalid_key);
  const auto hosted = hosted_of(account);
  const auto& key = account.key();
  transport::HttpRequest out;
  out.url = endpoint(account.base(), {"models"});
  out.post = false;
  if (hosted == Hosted::anthropic) {
    out.url.query = "limit=1000";
    if (key) out.headers.emplace_back("x-api-key", *key);
    out.headers.emplace_back("anthropic-version", "2023-06-01");
  } else if (hosted == Hosted::gemini) {
    out.url.query = "pageSize=1000";
    if (key) out.headers.emplace_back("x-goog-api-key", *key);
  } else if (key) {
    out.headers.emplace_back("authorization", "Bearer " + *key);
  }
  return out;
}

std::expected<std::string, Refusal> answer_text(Dialect dialect, std::string_view body) {
  auto v = parsed(body);
  if (!v) return std::unexpected(v.error());
  switch (dialect) {
    case Dialect::anthropic: return anthropic_text(*v);
    case Dialect::gemini: return gemini_text(*v);
    default: return openai_text(*v);
  }
}

Model Model::make(std::string id, std::string name) {
  if (name.empty()) name = id;
  return Model{std::move(id), std::move(name)};
}

std::expected<std::vector<Model>, Refusal> models_from(Dialect dialect, std::string_view body) {
  auto v = parsed(body);
  if (!v) return std::unexpected(v.error());
  const bool gemini = dialect == Dialect::gemini;
  const json* list = at(*v, gemini ? "models" : "data");
  if (!list || !list->is_array()) return std::unexpected(Refusal::bad_answer);
  std::vector<Model> models;
  for (const json& entry : *list) {
    std::string id;
    const std::string* display = nullptr;
    if (gemini) {
      const json* methods = at(entry, "supportedGenerationMethods");
      if (!methods || !methods->is_array() || std::ranges::find(*methods, json("generateContent")) == methods->end())
        continue;
      const std::string* name = string_at(entry, "name");
      if (!name) continue;
      id = std::string(without_models_prefix(base::unicode::trim(*name)));
      display = string_at(entry, "displayName");
    } else {
      const std::string* raw = string_at(entry, "id");
      if (!raw) continue;
      id = trimmed(*raw);
      display = string_at(entry, "display_name");
    }
    std::string name = display ? trimmed(*display) : id;
    Model m = Model::make(std::move(id), std::move(name));
    if (!m.id.empty() && is_chat_model(m.id)) models.push_back(std::move(m));
  }
  std::vector<std::pair<std::string, Model>> keyed;
  keyed.reserve(models.size());
  for (Model& m : models) keyed.emplace_back(base::unicode::to_lower(m.name), std::move(m));
  std::ranges::stable_sort(keyed, {}, &std::pair<std::string, Model>::first);
  std::vector<Model> out;
  for (auto& [lower, m] : keyed)
    if (out.empty() || out.back().id != m.id) out.push_back(std::move(m));
  return out;
}

}  // namespace orlumo_ai::wire
