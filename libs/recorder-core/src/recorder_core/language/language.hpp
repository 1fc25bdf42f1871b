#pragma once
// The five languages of the user-facing words, and the one the process speaks.
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/json.hpp"
#include "base/names.hpp"

namespace recorder_core::language {

// The values index the word catalogs and the per-language system words.
enum class Language : std::uint8_t { en = 0, de = 1, fr = 2, es = 3, it = 4 };

inline constexpr std::array<Language, 5> ALL = {Language::en, Language::de, Language::fr, Language::es,
                                                Language::it};

// The JSON form and the pages' language.
constexpr auto names_of(Language) {
  return base::names<Language>({{Language::en, "en"},
                                {Language::de, "de"},
                                {Language::fr, "fr"},
                                {Language::es, "es"},
                                {Language::it, "it"}});
}
inline std::string_view code(Language language) { return base::code_of(language); }

// The user's choice: system, or one of the five languages.
enum class AppLanguage : std::uint8_t { system = 0, en = 1, de = 2, fr = 3, es = 4, it = 5 };

constexpr auto names_of(AppLanguage) {
  return base::names<AppLanguage>({{AppLanguage::system, "system"},
                                   {AppLanguage::en, "en"},
                                   {AppLanguage::de, "de"},
                                   {AppLanguage::fr, "fr"},
                                   {AppLanguage::es, "es"},
                                   {AppLanguage::it, "it"}});
}
inline std::string_view code(AppLanguage choice) { return base::code_of(choice); }
// The language a choice names; none for system.
std::optional<Language> chosen_language(AppLanguage choice);
// From its string, or an object whose one key is the name and whose value is null; another
// name is "unknown variant `pt`, expected one of `system`, `en`, `de`, `fr`, `es`, `it`".
base::json::Result<AppLanguage> read_app_language(const base::json::Value& v);

// The language in use: fixed once at start-up, then read from any thread without a lock.
class InUse {
 public:
  // Fixes the language unless one is fixed already; answers the one that holds.
  Language set(Language language);
  // The fixed language, or English while none is.
  Language get() const;
  std::optional<Language> fixed() const;

  // Tests only: forget the fixed language.
  void reset_for_tests();

 private:
  static constexpr std::uint8_t UNSET = 0xff;
  std::atomic<std::uint8_t> value_{UNSET};
};

inline InUse IN_USE;

}  // namespace recorder_core::language
