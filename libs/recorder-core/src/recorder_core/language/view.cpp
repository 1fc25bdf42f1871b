#include "recorder_core/language/view.hpp"

#include "base/ascii.hpp"
#include "base/expected.hpp"
#include "recorder_core/preferences/preferences.hpp"
#include "recorder_core/startup.hpp"
#include "recorder_core/upload/environment.hpp"

namespace recorder_core::language {

std::optional<Language> written_in(std::string_view tag) {
  const auto cut = tag.find_first_of("-_");
  const std::string_view primary = tag.substr(0, cut);
  if (primary.size() != 2) return std::nullopt;
  const char two[2] = {base::ascii::to_lower(primary[0]), base::ascii::to_lower(primary[1])};
  for (Language l : ALL)
    if (code(l) == std::string_view(two, 2)) return l;
  return std::nullopt;
}

Language system() {
  for (const std::string& tag : upload::environment::system_languages())
    if (auto l = written_in(tag)) return *l;
  return Language::en;
}

Language start(std::string_view identifier) {
  if (auto fixed = IN_USE.fixed()) return *fixed;
  const AppLanguage choice = preferences::language_at_launch(identifier);
  auto chosen = chosen_language(choice);
  return IN_USE.set(chosen ? *chosen : system());
}

LanguageView view() {
  LanguageView v;
  v.chosen = preferences::with([](const preferences::Preferences& p) { return p.language; });
  v.system = system();
  v.inUse = IN_USE.get();
  auto chosen = chosen_language(v.chosen);
  v.next = chosen ? *chosen : v.system;
  return v;
}

const base::json::Fields<LanguageView>& json_fields(std::type_identity<LanguageView>) {
  namespace json = base::json;
  static const json::Fields<LanguageView> kFields{"LanguageView",
                                                 {
                                                     json::field("chosen", &LanguageView::chosen),
                                                     json::field("inUse", &LanguageView::inUse),
                                                     json::field("system", &LanguageView::system),
                                                     json::field("next", &LanguageView::next),
                                                 }};
  return kFields;
}

std::string plugin_script(Language language) {
  const std::string_view c = code(language);
  std::string script = "globalThis.__TRAVOLINE_LANGUAGE__ = '";
  script += c;
  script += "';if (document.documentElement) document.documentElement.lang = '";
  script += c;
  script += "';";
  return script;
}

shell::Plugin plugin(Language language) { return shell::Plugin{"language", plugin_script(language), {}, {}}; }

std::expected<LanguageView, SetRefused> set_app_language(const shell::App& app, AppLanguage chosen) {
  BASE_TRY(preferences::change_kept(app, [chosen](preferences::Preferences& p) { p.language = chosen; }),
           [](const auto&) { return SetRefused::notWritten; });
  return view();
}

}  // namespace recorder_core::language

namespace recorder_core::startup {

Callees::Language Callees::Language::standard() {
  return {
      .start = [](std::string_view id) { return language::start(id); },
      .plugin = [](language::Language l) { return language::plugin(l); },
  };
}

}  // namespace recorder_core::startup
