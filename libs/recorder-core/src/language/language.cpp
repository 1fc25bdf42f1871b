#include "language/language.hpp"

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
