#pragma once
// Stand-in until the application language lands: English is the language in use.
#include <string>
#include <string_view>

#include "shell/app.hpp"

namespace recorder_core::language {

enum class Language { en, de, fr, es, it };

inline std::string_view code(Language l) {
  constexpr std::string_view codes[] = {"en", "de", "fr", "es", "it"};
  return codes[static_cast<int>(l)];
}

// Fixes the language in use once (always English until the choice is read).
inline Language start(std::string_view identifier) {
  (void)identifier;
  return Language::en;
}

// Tells every page the language in use before its own scripts run.
inline shell::Plugin plugin(Language l) {
  std::string c(code(l));
  return shell::Plugin{
      "language",
      "window.__TRAVOLINE_LANGUAGE__ = \"" + c + "\"; document.documentElement.lang = \"" + c + "\";",
      {},
      {}};
}

}  // namespace recorder_core::language
