#include "orlumo_ai/account.hpp"

#include <cstdlib>
#include <map>

#include "base/expected.hpp"
#include "base/unicode.hpp"

namespace orlumo_ai::account {
namespace {

// The providers' public API hosts and version paths, compiled in.
std::string_view address_of(Hosted provider) {
  switch (provider) {
    case Hosted::openAi:
      return "https://api.openai.com/v1";
    case Hosted::groq:
      return "https://api.groq.com/openai/v1";
    case Hosted::anthropic:
      return "https://api.anthropic.com/v1";
    case Hosted::gemini:
      return "https://generativelanguage.googleapis.com/v1beta";
  }
  std::abort();
}

}  // namespace

const base::url::Url& hosted_base(Hosted provider) {
  static const std::map<Hosted, base::url::Url> kParsed = [] {
    std::map<Hosted, base::url::Url> out;
    for (const auto& entry : base::names_table<Hosted>.entries) {
      const Hosted h = entry.first;
      auto url = base::url::parse(address_of(h));
      if (!url) std::abort();  // a compiled-in address that does not parse is a build fault
      out.emplace(h, std::move(*url));
    }
    return out;
  }();
  return kParsed.at(provider);
}

Account::Account(std::string model, Base base, std::optional<std::string_view> key)
    : model_(std::move(model)), base_(std::move(base)) {
  if (key) {
    const std::string_view trimmed = base::unicode::trim(*key);
    if (!trimmed.empty()) key_ = std::string(trimmed);
  }
}

Account Account::hosted(Hosted provider, std::string_view key, std::string_view model) {
  return Account(std::string(base::unicode::trim(model)), provider, key);
}

std::expected<Account, base_url::BadBaseUrl> Account::local(std::string_view address,
                                                            std::optional<std::string_view> key,
                                                            std::string_view model) {
  BASE_TAKE(url, base_url::check_base_url(address));
  return Account(std::string(base::unicode::trim(model)), std::move(url), key);
}

base::url::Url Account::base() const {
  if (const auto* own = std::get_if<base::url::Url>(&base_)) return *own;
  return hosted_base(std::get<Hosted>(base_));
}

}  // namespace orlumo_ai::account
