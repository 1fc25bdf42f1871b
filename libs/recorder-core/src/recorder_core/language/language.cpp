#include "recorder_core/language/language.hpp"

namespace recorder_core::language {

std::string_view code(Language language) {
  switch (language) {
    case Language::en:
      return "en";
    case Language::de:
      return "de";
    case Language::fr:
      return "fr";
    case Language::es:
      return "es";
    case Language::it:
      return "it";
  }
  return "en";
}

std::string_view code(AppLanguage choice) {
  static constexpr std::string_view codes[] = {"system", "en", "de", "fr", "es", "it"};
  const auto i = static_cast<std::size_t>(choice);
  return i < std::size(codes) ? codes[i] : "system";
}

std::optional<Language> chosen_language(AppLanguage choice) {
  if (choice == AppLanguage::system) return std::nullopt;
  return static_cast<Language>(static_cast<std::uint8_t>(choice) - 1);
}

base::json::Result<AppLanguage> read_app_language(const base::json::Value& v) {
  const std::string* name = nullptr;
  if (v.is_string()) {
    name = &v.get_ref<const std::string&>();
  } else if (v.is_object() && v.size() == 1 && v.begin().value().is_null()) {
    name = &v.begin().key();
  } else {
    return std::unexpected(
        base::json::Error{"invalid type: " + base::json::describe(v) + ", expected enum AppLanguage"});
  }
  for (std::uint8_t i = 0; i <= 5; ++i) {
    if (code(static_cast<AppLanguage>(i)) == *name) return static_cast<AppLanguage>(i);
  }
  return std::unexpected(base::json::Error{"unknown variant `" + *name +
                                           "`, expected one of `system`, `en`, `de`, `fr`, `es`, `it`"});
}

Language InUse::set(Language language) {
  std::uint8_t expected = UNSET;
  if (value_.compare_exchange_strong(expected, static_cast<std::uint8_t>(language),
                                     std::memory_order_acq_rel))
    return language;
  return static_cast<Language>(expected);
}

Language InUse::get() const { return fixed().value_or(Language::en); }

std::optional<Language> InUse::fixed() const {
  const std::uint8_t v = value_.load(std::memory_order_acquire);
  if (v == UNSET) return std::nullopt;
  return static_cast<Language>(v);
}

void InUse::reset_for_tests() { value_.store(UNSET, std::memory_order_release); }

}  // namespace recorder_core::language
