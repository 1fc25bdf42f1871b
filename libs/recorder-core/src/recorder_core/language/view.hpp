#pragma once
// The application language as the user chooses it: the system's language, the language in
// use fixed at launch, the view the Settings page shows, and the plugin that tells each page.
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/json_fields.hpp"
#include "base/names.hpp"
#include "recorder_core/language/language.hpp"
#include "shell/app.hpp"

namespace recorder_core::language {

// The language a tag is written in, by its two-letter primary subtag; none for any other.
std::optional<Language> written_in(std::string_view tag);
// The first of the system's preferred languages that is one of ours; English otherwise.
Language system();

// Fixes the language in use from the saved choice, once; later calls answer it unchanged.
Language start(std::string_view identifier);

struct LanguageView {
  AppLanguage chosen = AppLanguage::system;
  Language inUse = Language::en;
  Language system = Language::en;
  Language next = Language::en;  // what the choice gives now: the next launch's language
  bool operator==(const LanguageView&) const = default;
};
// Members in the order chosen, inUse, system, next.
const base::json::Fields<LanguageView>& json_fields(std::type_identity<LanguageView>);
LanguageView view();

// The plugin "language": a script that sets `__TRAVOLINE_LANGUAGE__` and the root's lang.
std::string plugin_script(Language language);
shell::Plugin plugin(Language language);

// The body of "set_app_language": saves the choice, never touches IN_USE.
enum class SetRefused { notWritten };
constexpr auto names_of(SetRefused) {
  return base::names<SetRefused>({{SetRefused::notWritten, "notWritten"}});
}
inline std::string_view code(SetRefused refused) { return base::code_of(refused); }
std::expected<LanguageView, SetRefused> set_app_language(const shell::App& app, AppLanguage chosen);

}  // namespace recorder_core::language
