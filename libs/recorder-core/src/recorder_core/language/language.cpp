#include "recorder_core/language/language.hpp"

namespace recorder_core::language {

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
  if (auto chosen = base::named<AppLanguage>(*name)) return *chosen;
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
