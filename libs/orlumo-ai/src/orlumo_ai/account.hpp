#pragma once
// The credentials every provider request is made with: the model, where to send it (a hosted
// provider's fixed address or an own, checked address) and the key.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/log.hpp"
#include "base/names.hpp"
#include "base/url.hpp"
#include "orlumo_ai/base_url.hpp"

namespace orlumo_ai::account {

enum class Hosted { openAi, groq, anthropic, gemini };
constexpr auto names_of(Hosted) {
  return base::names<Hosted>({{Hosted::openAi, "openAi"},
                              {Hosted::groq, "groq"},
                              {Hosted::anthropic, "anthropic"},
                              {Hosted::gemini, "gemini"}});
}
constexpr std::string_view code(Hosted h) { return base::code_of(h); }

// The provider's public API address: "https://" + its host + its version path.
const base::url::Url& hosted_base(Hosted provider);

class Account {
 public:
  using Base = std::variant<base::url::Url, Hosted>;

  // Key and model are trimmed of white space; a key empty after trimming is no key.
  static Account hosted(Hosted provider, std::string_view key, std::string_view model);
  // Runs the address check on `address`.
  static std::expected<Account, base_url::BadBaseUrl> local(std::string_view address,
                                                            std::optional<std::string_view> key,
                                                            std::string_view model);

  const std::string& model() const { return model_; }
  const Base& where() const { return base_; }
  const std::optional<std::string>& key() const { return key_; }
  // The URL requests are built on.
  base::url::Url base() const;

 private:
  Account(std::string model, Base base, std::optional<std::string_view> key);
  std::string model_;
  Base base_;
  std::optional<std::string> key_;
};

}  // namespace orlumo_ai::account

// It holds an API key.
template <>
inline constexpr bool base::log::sensitive<orlumo_ai::account::Account> = true;
