#include "travoline_orlumo/ai.hpp"

#include "base/unicode.hpp"

namespace travoline_orlumo::ai {

namespace json = base::json;
using orlumo_ai::account::Account;
using orlumo_ai::account::Hosted;

namespace {

struct Row {
  std::string_view model;    // what "set_ai" picks for an empty model
  std::string_view account;  // the keychain account
  std::optional<Hosted> hosted;
};

// By provider, in the declared order.
constexpr std::array<Row, kProviders.size()> kRows = {{
    {"gpt-4o-mini", "ai-openai", Hosted::openAi},
    {"openai/gpt-oss-120b", "ai-groq", Hosted::groq},
    {"claude-haiku-5-5", "ai-anthropic", Hosted::anthropic},
    {"gemini-2.5-flash", "ai-gemini", Hosted::gemini},
    {"llama3.1:8b", "ai-local", std::nullopt},
    {"", "ai-custom", std::nullopt},
}};

const Row& row(Provider p) { return kRows.at(static_cast<std::size_t>(p)); }

}  // namespace

std::string_view default_model(Provider p) { return row(p).model; }
std::string_view account_name(Provider p) { return row(p).account; }
std::optional<Hosted> hosted(Provider p) { return row(p).hosted; }

json::Result<Provider> read_provider(const json::Value& v) {
  if (v.is_string())
    if (auto p = base::named<Provider>(v.get_ref<const std::string&>())) return *p;
  return std::unexpected(json::Error{"invalid value: " + json::describe(v) +
                                     ", expected one of `openAi`, `groq`, `anthropic`, `gemini`, `local`, `custom`"});
}

AiView Stored::view() const {
  AiView v{provider, model, baseUrl, std::nullopt};
  if (provider)
    if (auto it = keyHints.find(*provider); it != keyHints.end()) v.keyHint = it->second;
  return v;
}

const json::Fields<AiView>& json_fields(std::type_identity<AiView>) {
  static const json::Fields<AiView> kFields{"AiView",
                                            {
                                                json::field("provider", &AiView::provider),
                                                json::field("model", &AiView::model),
                                                json::field("baseUrl", &AiView::baseUrl),
                                                json::field("keyHint", &AiView::keyHint),
                                            }};
  return kFields;
}

const json::Fields<TargetView>& json_fields(std::type_identity<TargetView>) {
  static const json::Fields<TargetView> kFields{"TargetView",
                                                {
                                                    json::field("provider", &TargetView::provider),
                                                    json::field("baseUrl", &TargetView::baseUrl),
                                                    json::field("setUp", &TargetView::setUp),
                                                }};
  return kFields;
}

const json::Fields<AiModel>& json_fields(std::type_identity<AiModel>) {
  static const json::Fields<AiModel> kFields{"AiModel",
                                             {
                                                 json::field("id", &AiModel::id),
                                                 json::field("name", &AiModel::name),
                                             }};
  return kFields;
}

const json::Fields<PolishSuggestion>& json_fields(std::type_identity<PolishSuggestion>) {
  static const json::Fields<PolishSuggestion> kFields{"PolishSuggestion",
                                                      {
                                                          json::field("seq", &PolishSuggestion::seq),
                                                          json::field("title", &PolishSuggestion::title),
                                                          json::field("description", &PolishSuggestion::description),
                                                      }};
  return kFields;
}

const json::Fields<TranslateProgress>& json_fields(std::type_identity<TranslateProgress>) {
  static const json::Fields<TranslateProgress> kFields{"TranslateProgress",
                                                       {
                                                           json::field("done", &TranslateProgress::done),
                                                           json::field("total", &TranslateProgress::total),
                                                       }};
  return kFields;
}

std::string key_hint(std::string_view key) {
  const std::u32string scalars = base::unicode::decode_lossy(key);
  const std::size_t from = scalars.size() > 4 ? scalars.size() - 4 : 0;
  return base::unicode::encode(std::u32string_view(scalars).substr(from));
}

std::expected<Account, AiRefusal> account_of(const Stored& record, keychain::Keys& keys) {
  if (!record.provider) return std::unexpected(AiRefusal::notSetUp);
  const Provider p = *record.provider;
  std::optional<std::string> key;
  if (record.keyHints.contains(p)) {
    auto got = keys.get(account_name(p));
    if (!got) return std::unexpected(AiRefusal::keychain);
    if (!*got) return std::unexpected(AiRefusal::keyMissing);
    key = std::move(**got);
  }
  if (auto h = hosted(p)) {
    if (!key) return std::unexpected(AiRefusal::notSetUp);
    return Account::hosted(*h, *key, record.model);
  }
  std::string address;
  if (record.baseUrl)
    address = *record.baseUrl;
  else if (p == Provider::local)
    address = kLocalAddress;
  else
    return std::unexpected(AiRefusal::notSetUp);
  // A custom service always needs a key.
  if (p == Provider::custom && !key) return std::unexpected(AiRefusal::notSetUp);
  auto account = Account::local(address, key, record.model);
  if (!account) return std::unexpected(AiRefusal::badBaseUrl);
  return std::move(*account);
}

std::optional<std::string> language_name(std::string_view text) {
  std::string name;
  for (std::string_view word : base::unicode::split_white_space(text)) {
    if (!name.empty()) name += ' ';
    name += word;
  }
  const std::u32string scalars = base::unicode::decode_lossy(name);
  if (scalars.empty() || scalars.size() > 40) return std::nullopt;
  for (char32_t c : scalars)
    if (!base::unicode::is_alphabetic(c) && c != U' ' && c != U'(' && c != U')' && c != U'-') return std::nullopt;
  return name;
}

}  // namespace travoline_orlumo::ai
