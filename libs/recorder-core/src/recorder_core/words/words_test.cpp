#include "recorder_core/words/words.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testing/expected.hpp"
#include "recorder_core/word_cases.hpp"

namespace recorder_core::words {
namespace {

using base::testing::HoldsError;
using base::testing::HoldsValue;

namespace json = base::json;

std::optional<Language> language_of(std::string_view code) {
  for (Language l : language::ALL)
    if (language::code(l) == code) return l;
  return std::nullopt;
}

// The case table shared with the pages' words module.
TEST(Fill, SharedCases) {
  const base::embed::File* f = embedded_test::find("words/fill-cases.json");
  ASSERT_NE(f, nullptr);
  auto doc = json::parse(f->bytes);
  ASSERT_THAT(doc, HoldsValue());
  const json::Value& cases = (*doc)["cases"];
  ASSERT_TRUE(cases.is_array());
  ASSERT_FALSE(cases.empty());
  for (const json::Value& c : cases) {
    const std::string meaning = c["meaning"].get<std::string>();
    auto language = language_of(c["language"].get<std::string>());
    ASSERT_TRUE(language.has_value()) << meaning;
    std::vector<std::string> texts;
    for (const json::Value& a : c["arguments"]) {
      texts.push_back(a[0].get<std::string>());
      texts.push_back(a[1].get<std::string>());
    }
    std::vector<Arg> args;
    for (std::size_t i = 0; i + 1 < texts.size(); i += 2) args.emplace_back(texts[i], texts[i + 1]);
    EXPECT_EQ(fill(c["template"].get<std::string>(), args, *language), c["expected"].get<std::string>())
        << meaning;
  }
}

TEST(Fill, ProductName) { EXPECT_EQ(fill("Quit {product}", {}, Language::de), "Quit " + product_name()); }

TEST(Plural, FormsByLanguage) {
  struct Case {
    const char* meaning;
    Language language;
    std::uint64_t count;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"English zero is other", Language::en, 0, "0 steps"},
      {"English one", Language::en, 1, "1 step"},
      {"English two", Language::en, 2, "2 steps"},
      {"French counts zero as one", Language::fr, 0, "0 étape"},
      {"French one", Language::fr, 1, "1 étape"},
      {"French two", Language::fr, 2, "2 étapes"},
      {"German zero is other", Language::de, 0, "0 Schritte"},
      {"German one", Language::de, 1, "1 Schritt"},
      {"digits without grouping", Language::de, 1234567, "1234567 Schritte"},
  };
  for (const Case& c : cases) EXPECT_EQ(tn_in("tray.steps", c.count, c.language), c.expected) << c.meaning;
  EXPECT_EQ(tn_in("native.guidesFile", 3, Language::it), "3 guide");
}

TEST(Lookup, FallsBackToTheKey) {
  for (Language l : language::ALL) {
    EXPECT_EQ(t_in("tray.steps", l), "tray.steps") << "a bare plural key has no entry";
    EXPECT_EQ(t_in("no.such {product}", l), "no.such " + product_name());
  }
}

TEST(Lookup, FillsTheFoundText) {
  EXPECT_EQ(t_in("tray.reveal", Language::en), "Open in Finder");
  EXPECT_EQ(t_in("tray.reveal", Language::de), "Im Finder öffnen");
  EXPECT_EQ(t_in("steps.inLauncher", Language::de), "im Dock");
  EXPECT_EQ(t_in("steps.openFromLauncher", Language::it, {{"label", "Mail"}}), "Apri Mail dal Dock");
  EXPECT_EQ(t_in("steps.click", Language::it, {{"object", t_in("steps.theButton", Language::it)}}),
            "Fai clic sul pulsante");
  EXPECT_EQ(t_in("steps.theDockItem", Language::fr), "l’icône du Dock");
}

TEST(Lookup, InTheLanguageInUse) {
  language::IN_USE.reset_for_tests();
  EXPECT_EQ(t("tray.discard"), "Discard recording") << "English before the language is fixed";
  EXPECT_EQ(tn("tray.steps", 1), "1 step");
  language::IN_USE.set(Language::de);
  EXPECT_EQ(t("tray.discard"), "Aufnahme verwerfen");
  EXPECT_EQ(tn("tray.steps", 0), "0 Schritte");
  language::IN_USE.reset_for_tests();
}

TEST(Keys, GlyphsInEveryLanguage) {
  for (Language l : language::ALL)
    EXPECT_EQ(keys(l), (os_words::ClickKeys{"⌃", "⌥", "⇧", "⌘"})) << language::code(l);
}

TEST(Contractions, PairsInByteOrder) {
  EXPECT_TRUE(contractions(Language::en).empty());
  const std::pair<Language, std::size_t> counts[] = {
      {Language::de, 6}, {Language::fr, 4}, {Language::es, 2}, {Language::it, 40}};
  for (auto [l, n] : counts) {
    const auto& pairs = contractions(l);
    EXPECT_EQ(pairs.size(), n) << language::code(l);
    for (std::size_t i = 1; i < pairs.size(); ++i) EXPECT_LT(pairs[i - 1].from, pairs[i].from);
  }
  const auto& it = contractions(Language::it);
  auto find = [&](std::string_view from) -> std::string {
    for (const Contraction& c : it)
      if (c.from == from) return c.to;
    return "";
  };
  EXPECT_EQ(find("su il "), "sul ");
  EXPECT_EQ(find("in gli "), "negli ");
  EXPECT_EQ(find("di l’"), "dell’");
  EXPECT_EQ(find("a l'"), "all'");
}

TEST(Merged, LaterTextsAndMembersWin) {
  const std::string_view texts[] = {R"({"a": "1", "b": "1", "b": "2"})", R"({"a": "3"})", " {} "};
  auto m = merged(texts);
  ASSERT_THAT(m, HoldsValue());
  EXPECT_EQ(m->at("a"), "3");
  EXPECT_EQ(m->at("b"), "2");
  EXPECT_EQ(m->size(), 2u);
}

TEST(Merged, RefusesWhatIsNotAnObjectOfStrings) {
  struct Case {
    const char* meaning;
    std::string_view text;
  };
  const std::vector<Case> cases = {
      {"not JSON", "{"},
      {"an array", "[]"},
      {"a member that is not text", R"({"a": 1})"},
      {"text after the object", R"({"a": "1"} {})"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    const std::string_view texts[] = {R"({"ok": "1"})", c.text};
    auto m = merged(texts);
    ASSERT_THAT(m, HoldsError(testing::_)) << c.meaning;
    EXPECT_EQ(m.error(), CatalogError::unreadable);
  }
}

TEST(OwnOs, ReadsUncheckedJsonOnly) {
  EXPECT_TRUE(read_own_os(R"({"macos": 3})").has_value()) << "nothing is validated";
  EXPECT_FALSE(read_own_os("{").has_value());
  EXPECT_EQ(OWN_OS[Language::en], nullptr);
  ASSERT_NE(OWN_OS[Language::de], nullptr);
  EXPECT_EQ((*OWN_OS[Language::it])["macos"]["launcher"], "il Dock");
}

}  // namespace
}  // namespace recorder_core::words
