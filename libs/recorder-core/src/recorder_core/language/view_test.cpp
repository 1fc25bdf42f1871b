#include "recorder_core/language/view.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/ids.hpp"
#include "recorder_core/preferences/preferences.hpp"
#include "recorder_core/upload/environment/platform/fake.hpp"

namespace recorder_core::language {
namespace {

namespace env = upload::environment::platform;

struct Languages {
  std::shared_ptr<env::FakeSystemFacts> fake = std::make_shared<env::FakeSystemFacts>();
  env::FakeSystemFacts* facts = fake.get();
  base::Seam<env::SystemFacts>::Scoped scoped = env::facts_seam().scoped(fake);
  explicit Languages(std::vector<std::string> preferred) {
    facts->preferred = std::move(preferred);
    preferences::reset_for_tests();
    IN_USE.reset_for_tests();
  }
  ~Languages() {
    preferences::reset_for_tests();
    IN_USE.reset_for_tests();
  }
};

// The view as the pages get it: compact, in the table's order.
std::string compact(const LanguageView& v) { return base::json::write(base::json::to_ordered(v)).value(); }

TEST(AppLanguage, ReadsItsSixNamesAndNamesTheOthers) {
  struct Case {
    const char* meaning;
    base::json::Value v;
    std::optional<AppLanguage> read;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"system", "system", AppLanguage::system, ""},
      {"italian", "it", AppLanguage::it, ""},
      {"one-key object", base::json::Value{{"de", nullptr}}, AppLanguage::de, ""},
      {"unknown name", "pt", std::nullopt,
       "unknown variant `pt`, expected one of `system`, `en`, `de`, `fr`, `es`, `it`"},
      {"case counts", "EN", std::nullopt,
       "unknown variant `EN`, expected one of `system`, `en`, `de`, `fr`, `es`, `it`"},
      {"object with a value", base::json::Value{{"de", 1}}, std::nullopt,
       "invalid type: map, expected enum AppLanguage"},
      {"number", 1, std::nullopt, "invalid type: integer `1`, expected enum AppLanguage"},
  };
  for (const Case& c : cases) {
    auto r = read_app_language(c.v);
    EXPECT_EQ(r.has_value(), c.read.has_value()) << c.meaning;
    if (r && c.read) {
      EXPECT_EQ(*r, *c.read) << c.meaning;
    }
    if (!r) {
      EXPECT_EQ(r.error().message, c.error) << c.meaning;
    }
  }
}

TEST(AppLanguage, WrittenInAndSystem) {
  struct Case {
    const char* meaning;
    std::vector<std::string> preferred;
    std::optional<Language> first_written_in;  // written_in of the first tag
    Language system;
  };
  const std::vector<Case> cases = {
      {"first supported one wins", {"pt-BR", "de-CH", "en-US"}, std::nullopt, Language::de},
      {"letter case and underscore", {"EN_gb"}, Language::en, Language::en},
      {"french", {"fr"}, Language::fr, Language::fr},
      {"script subtag", {"zh-Hans"}, std::nullopt, Language::en},
      {"three letters", {"gsw"}, std::nullopt, Language::en},
      {"three-letter english", {"eng"}, std::nullopt, Language::en},
      {"empty list", {}, std::nullopt, Language::en},
      {"italian after an unknown one", {"ja", "it-CH"}, std::nullopt, Language::it},
  };
  for (const Case& c : cases) {
    Languages l(c.preferred);
    if (!c.preferred.empty()) {
      EXPECT_EQ(written_in(c.preferred.front()), c.first_written_in) << c.meaning;
    }
    EXPECT_EQ(system(), c.system) << c.meaning;
  }
  EXPECT_EQ(written_in("e"), std::nullopt);
  EXPECT_EQ(written_in("\xc3\xa9s"), std::nullopt) << "two characters, three bytes";
  EXPECT_EQ(written_in("Es_419"), Language::es);
}

TEST(AppLanguage, StartReadsTheFileOnce) {
  Languages l({"fr-FR"});
  const auto dir = std::filesystem::temp_directory_path() / ("lang-" + base::ids::random_id());
  const auto file = dir / "com.example.orlumo" / "preferences.json";
  std::filesystem::create_directories(file.parent_path());
  ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
  std::ofstream(file) << R"({"language": "de"})";
  EXPECT_EQ(start("com.example.orlumo"), Language::de);
  std::ofstream(file) << R"({"language": "it"})";
  EXPECT_EQ(start("com.example.orlumo"), Language::de) << "fixed once";
  IN_USE.reset_for_tests();
  std::ofstream(file) << R"({"language": "system"})";
  EXPECT_EQ(start("com.example.orlumo"), Language::fr) << "system follows the system";
  ::unsetenv("XDG_DATA_HOME");
  std::filesystem::remove_all(dir);
}

TEST(AppLanguage, ViewFollowsTheChoiceAndKeepsTheLanguageInUse) {
  Languages l({"de-DE"});
  IN_USE.set(Language::de);
  EXPECT_EQ(compact(view()), R"({"chosen":"system","inUse":"de","system":"de","next":"de"})");
  IN_USE.reset_for_tests();
  IN_USE.set(Language::en);
  preferences::load_from(std::nullopt);
  preferences::change_at(std::nullopt, [](preferences::Preferences& p) { p.language = AppLanguage::it; });
  EXPECT_EQ(compact(view()), R"({"chosen":"it","inUse":"en","system":"de","next":"it"})");
}

TEST(AppLanguage, ThePluginScriptIsExact) {
  EXPECT_EQ(plugin_script(Language::de),
            "globalThis.__TRAVOLINE_LANGUAGE__ = 'de';if (document.documentElement) "
            "document.documentElement.lang = 'de';");
  auto p = plugin(Language::it);
  EXPECT_EQ(p.name, "language");
  EXPECT_EQ(p.init_script, plugin_script(Language::it));
}

}  // namespace
}  // namespace recorder_core::language
