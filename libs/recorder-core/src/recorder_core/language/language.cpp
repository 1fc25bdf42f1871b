#include "recorder_core/language/language.hpp"

#include "base/json_fields.hpp"

namespace recorder_core::language {

std::optional<Language> chosen_language(AppLanguage choice) {
  if (choice == AppLanguage::system) return std::nullopt;
  return static_cast<Language>(static_cast<std::uint8_t>(choice) - 1);
}

base::json::Result<AppLanguage> read_app_language(const base::json::Value& v) {
  const bool named = v.is_string() || (v.is_object() && v.size() == 1 && v.begin().value().is_null());
  if (!named)
    return std::unexpected(
        base::json::Error{"invalid type: " + base::json::describe(v) + ", expected enum AppLanguage"});
  return base::json::read<AppLanguage>(v);  // a name not in the table, in the table's words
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
