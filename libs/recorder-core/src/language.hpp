#pragma once
// Start-up's side of the application language: English is the language in use until the
// saved choice is read.
#include <string>
#include <string_view>

#include "language/language.hpp"
#include "shell/app.hpp"

namespace recorder_core::language {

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
