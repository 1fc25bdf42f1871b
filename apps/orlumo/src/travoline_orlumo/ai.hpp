#pragma once
// The AI settings: the provider kinds, the record "ai.json" holds, the views the pages get, the
// account a provider request is made with, and the refusals every AI command shares.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/json_fields.hpp"
#include "base/names.hpp"
#include "orlumo_ai/account.hpp"
#include "orlumo_ai/error.hpp"
#include "shell/app.hpp"
#include "travoline_orlumo/keychain.hpp"

namespace travoline_orlumo::ai {

// In this order: the order of the keys of both maps in "ai.json".
enum class Provider { openAi, groq, anthropic, gemini, local, custom };
constexpr auto names_of(Provider) {
  return base::names<Provider>({{Provider::openAi, "openAi"},
                                {Provider::groq, "groq"},
                                {Provider::anthropic, "anthropic"},
                                {Provider::gemini, "gemini"},
                                {Provider::local, "local"},
                                {Provider::custom, "custom"}});
}
constexpr std::string_view code(Provider p) { return base::code_of(p); }
inline constexpr std::array<Provider, 6> kProviders = {Provider::openAi,    Provider::groq,  Provider::anthropic,
                                                       Provider::gemini,    Provider::local, Provider::custom};

// What "set_ai" picks when asked for the default; empty for "custom".
std::string_view default_model(Provider p);
// The provider's keychain account ("ai-openai").
std::string_view account_name(Provider p);
// The hosted provider it is; none for "local" and "custom", which take an address.
std::optional<orlumo_ai::account::Hosted> hosted(Provider p);
inline constexpr std::string_view kLocalAddress = "http://localhost:11434/v1";

// A provider name exactly as written; anything else is refused.
base::json::Result<Provider> read_provider(const base::json::Value& v);

struct AiView {
  std::optional<Provider> provider;
  std::string model;
  std::optional<std::string> baseUrl;
  std::optional<std::string> keyHint;
  bool operator==(const AiView&) const = default;
};

// The content of "ai.json".
struct Stored {
  std::optional<Provider> provider;  // none: AI is off
  std::string model;
  std::optional<std::string> baseUrl;
  std::map<Provider, std::string> baseUrls;  // only "local" and "custom"
  std::map<Provider, std::string> keyHints;  // a provider has one exactly when its key is stored
  AiView view() const;
  bool operator==(const Stored&) const = default;
};

struct TargetView {
  std::optional<Provider> provider;
  std::optional<std::string> baseUrl;
  bool setUp = false;
};

struct AiModel {
  std::string id;
  std::string name;
  bool operator==(const AiModel&) const = default;
};

struct PolishSuggestion {
  std::uint64_t seq = 0;
  std::string title;
  std::string description;
  bool operator==(const PolishSuggestion&) const = default;
};

// The payload of "library://translate": texts sent and answered so far, of all to send.
struct TranslateProgress {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  bool operator==(const TranslateProgress&) const = default;
};

const base::json::Fields<AiView>& json_fields(std::type_identity<AiView>);
const base::json::Fields<TargetView>& json_fields(std::type_identity<TargetView>);
const base::json::Fields<AiModel>& json_fields(std::type_identity<AiModel>);
const base::json::Fields<PolishSuggestion>& json_fields(std::type_identity<PolishSuggestion>);
const base::json::Fields<TranslateProgress>& json_fields(std::type_identity<TranslateProgress>);

// The first twelve are the AI client's own refusals, in the same order.
enum class AiRefusal {
  rateLimited,
  quotaExceeded,
  invalidKey,
  permissionDenied,
  timeout,
  contentFiltered,
  contextLengthExceeded,
  unavailable,
  network,
  notFound,
  badAnswer,
  notSetUp,
  keyMissing,
  badBaseUrl,
  notSaved,
  keychain,
  nothingToPolish,
  noSuchGuide,
  badLanguage,
};
constexpr auto names_of(AiRefusal) {
  using R = AiRefusal;
  return base::names<R>({{R::rateLimited, "rateLimited"},
                         {R::quotaExceeded, "quotaExceeded"},
                         {R::invalidKey, "invalidKey"},
                         {R::permissionDenied, "permissionDenied"},
                         {R::timeout, "timeout"},
                         {R::contentFiltered, "contentFiltered"},
                         {R::contextLengthExceeded, "contextLengthExceeded"},
                         {R::unavailable, "unavailable"},
                         {R::network, "network"},
                         {R::notFound, "notFound"},
                         {R::badAnswer, "badAnswer"},
                         {R::notSetUp, "notSetUp"},
                         {R::keyMissing, "keyMissing"},
                         {R::badBaseUrl, "badBaseUrl"},
                         {R::notSaved, "notSaved"},
                         {R::keychain, "keychain"},
                         {R::nothingToPolish, "nothingToPolish"},
                         {R::noSuchGuide, "noSuchGuide"},
                         {R::badLanguage, "badLanguage"}});
}
constexpr std::string_view code(AiRefusal r) { return base::code_of(r); }
constexpr AiRefusal refusal_of(orlumo_ai::error::Refusal r) { return static_cast<AiRefusal>(r); }

// "ai.json" in the application's data folder; none without one.
std::optional<std::filesystem::path> settings_path(const shell::App& app);
// A few settings: a larger file is not this one and reads as unreadable.
inline constexpr std::uint64_t kStoredMostBytes = 1024 * 1024;
// The file's record; the default record when it is missing, or (said in the log) unreadable or
// not valid.
Stored read_stored(const std::filesystem::path& path);
// The file's bytes: 2-space pretty, keys in the record's order, maps in provider order.
std::string to_text(const Stored& record);
// Writes "ai.json.part" and renames it over the file; notSaved leaves the old file whole.
std::expected<void, AiRefusal> write_stored(const std::filesystem::path& path, const Stored& record);

// The last four characters of an already trimmed key, or all of it when shorter.
std::string key_hint(std::string_view key);

// The chosen provider's account from the record and the keychain.
std::expected<orlumo_ai::account::Account, AiRefusal> account_of(const Stored& record, keychain::Keys& keys);

// A target language's name with its white space collapsed, when it is 1 to 40 letters,
// spaces, "(", ")" or "-".
std::optional<std::string> language_name(std::string_view text);

}  // namespace travoline_orlumo::ai
