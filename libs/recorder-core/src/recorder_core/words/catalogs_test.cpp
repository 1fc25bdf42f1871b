// Checks of the shipped word files themselves.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/testing/expected.hpp"
#include "recorder_core/capture/title/keys.hpp"
#include "recorder_core/words/words.hpp"

namespace recorder_core::words {
namespace {

using base::testing::HoldsValue;

namespace json = base::json;

// A shipped file, read refusing any repeated member.
json::Ordered strictly(std::string_view text, const std::string& what) {
  auto v = json::parse_ordered(text);
  EXPECT_THAT(v, HoldsValue()) << what;
  return v ? *v : json::Ordered::object();
}

std::set<std::string> placeholders(std::string_view text) {
  std::set<std::string> out;
  for (std::size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
    const std::size_t close = text.find('}', open + 1);
    if (close == std::string_view::npos) break;
    out.emplace(text.substr(open + 1, close - open - 1));
    open = close;
  }
  return out;
}

struct Entry {
  std::string key;
  std::string text;
};

// A language's five catalogs, in order.
std::vector<Entry> entries(Language l) {
  std::vector<Entry> out;
  for (std::string_view ns : NAMESPACES) {
    const std::string what = std::string(language::code(l)) + "/" + std::string(ns);
    const std::string_view text = catalog_text(l, ns);
    EXPECT_FALSE(text.empty()) << what;
    const json::Ordered v = strictly(text, what);
    EXPECT_TRUE(v.is_object()) << what;
    for (auto it = v.begin(); it != v.end(); ++it) {
      EXPECT_TRUE(it.key().starts_with(std::string(ns) + ".")) << what << " " << it.key();
      EXPECT_TRUE(it.value().is_string()) << what << " " << it.key();
      if (it.value().is_string()) out.push_back({it.key(), it.value().get<std::string>()});
    }
  }
  return out;
}

TEST(ShippedCatalogs, SameKeysInTheSameOrderWithTheSamePlaceholders) {
  const std::vector<Entry> english = entries(Language::en);
  ASSERT_EQ(english.size(), 195u);
  const std::map<std::string, std::size_t> per_namespace = {
      {"tray", 49}, {"menu", 15}, {"capture", 15}, {"steps", 100}, {"native", 16}};
  std::map<std::string, std::size_t> counted;
  for (const Entry& e : english) ++counted[e.key.substr(0, e.key.find('.'))];
  EXPECT_EQ(counted, per_namespace);

  for (Language l : language::ALL) {
    const std::vector<Entry> own = entries(l);
    ASSERT_EQ(own.size(), english.size()) << language::code(l);
    std::set<std::string> seen;
    for (std::size_t i = 0; i < own.size(); ++i) {
      EXPECT_EQ(own[i].key, english[i].key) << language::code(l) << " at " << i;
      EXPECT_EQ(placeholders(own[i].text), placeholders(english[i].text))
          << language::code(l) << " " << own[i].key;
      EXPECT_TRUE(seen.insert(own[i].key).second) << language::code(l) << " repeats " << own[i].key;
    }
    EXPECT_EQ(CATALOGS[l].size(), own.size()) << "nothing is lost in the merge";
  }
}

TEST(ShippedCatalogs, PluralKeysComeOnlyAsPairs) {
  const std::vector<Entry> english = entries(Language::en);
  std::set<std::string> keys;
  for (const Entry& e : english) keys.insert(e.key);
  std::set<std::string> stems;
  for (const std::string& k : keys) {
    const std::size_t cut = k.rfind('_');
    if (cut == std::string::npos) continue;
    const std::string stem = k.substr(0, cut), form = k.substr(cut + 1);
    EXPECT_TRUE(form == "one" || form == "other") << k;
    EXPECT_TRUE(keys.contains(stem + "_one") && keys.contains(stem + "_other")) << k;
    EXPECT_FALSE(keys.contains(stem)) << "a plural key has no entry of its own: " << stem;
    stems.insert(stem);
  }
  EXPECT_EQ(stems, (std::set<std::string>{"native.guidesFile", "tray.steps"}));
}

// Each language's own quotation marks around a quoted label.
struct Quotes {
  Language language;
  std::string open;
  std::string close;
};
const std::vector<Quotes> QUOTES = {
    {Language::en, "\"", "\""}, {Language::de, "„", "“"}, {Language::fr, "«\u00a0", "\u00a0»"},
    {Language::es, "“", "”"},   {Language::it, "“", "”"},
};

TEST(ShippedCatalogs, QuotesAndMarksOfEachLanguage) {
  for (const Quotes& q : QUOTES) {
    const std::string lang(language::code(q.language));
    for (const Entry& e : entries(q.language)) {
      if (q.language != Language::en) {
        EXPECT_EQ(e.text.find('"'), std::string::npos) << lang << " " << e.key << ": an ASCII double quote";
        EXPECT_EQ(e.text.find('\''), std::string::npos) << lang << " " << e.key << ": an ASCII apostrophe";
      }
      EXPECT_EQ(e.text.find("..."), std::string::npos) << lang << " " << e.key << ": three dots for …";
      if (q.language == Language::fr) {
        for (std::string_view bad : {"« ", " »", " :", " ;", " ?", " !"})
          EXPECT_EQ(e.text.find(bad), std::string::npos) << e.key << ": a plain space in \"" << bad << "\"";
        for (std::size_t at = e.text.find("«"); at != std::string::npos; at = e.text.find("«", at + 1))
          EXPECT_EQ(e.text.compare(at, q.open.size(), q.open), 0) << e.key;
      }
    }
  }
}

TEST(ShippedCatalogs, TheQuotedLabelIsTheLanguagesOwn) {
  for (const Quotes& q : QUOTES) {
    const std::string text = CATALOGS[q.language].at("capture.stoppedInTheWay");
    const std::size_t open = text.find(q.open);
    ASSERT_NE(open, std::string::npos) << language::code(q.language);
    const std::size_t start = open + q.open.size();
    const std::size_t close = text.find(q.close, start);
    ASSERT_NE(close, std::string::npos) << language::code(q.language);
    EXPECT_EQ(text.substr(start, close - start), CATALOGS[q.language].at("tray.discard"))
        << language::code(q.language);
  }
}

TEST(ShippedCatalogs, EveryStepKeyTheWordingSaysIsThereWithWhatItFills) {
  for (Language l : language::ALL) {
    const std::string lang(language::code(l));
    const Catalog own = [&] {
      Catalog m;
      for (const Entry& e : entries(l)) m.emplace(e.key, e.text);
      return m;
    }();
    for (const capture::title::StepKey& key : capture::title::keys::ALL) {
      const auto it = own.find(key.name);
      ASSERT_NE(it, own.end()) << lang << " lacks " << key.name;
      std::set<std::string> filled;
      for (std::size_t i = 0; i < key.count(); ++i) filled.emplace(key.fills[i]);
      std::set<std::string> wanted;
      for (const std::string& p : placeholders(it->second))
        if (!p.starts_with("os.")) wanted.insert(p);
      EXPECT_EQ(wanted, filled) << lang << " " << key.name;
    }
  }
}

TEST(ShippedSystemWords, EachLanguageHasItsShape) {
  const std::vector<std::string> names = {"thisComputer", "computer",    "computers",   "system",
                                          "trayPlace",    "trayIcon",    "trayItem",    "launcher",
                                          "launcherItem", "fileManager", "settingsApp", "credentialStore",
                                          "notRecorded"};
  struct Case {
    Language language;
    std::size_t contractions;
    std::vector<std::string> windows_keys;
  };
  const std::vector<Case> cases = {
      {Language::de, 6, {"Strg", "Alt", "Umschalt", "Win"}},
      {Language::fr, 4, {"Ctrl", "Alt", "Maj", "Win"}},
      {Language::es, 2, {"Ctrl", "Alt", "Mayús", "Win"}},
      {Language::it, 40, {"Ctrl", "Alt", "Maiusc", "Win"}},
  };
  for (const Case& c : cases) {
    const std::string lang(language::code(c.language));
    const json::Ordered v = strictly(own_os_text(c.language), lang);
    ASSERT_TRUE(v.is_object()) << lang;
    EXPECT_TRUE(v.value("$comment", json::Ordered()).is_string()) << lang;
    const json::Ordered& pairs = v.value("contractions", json::Ordered::object());
    EXPECT_EQ(pairs.size(), c.contractions) << lang;
    for (auto it = pairs.begin(); it != pairs.end(); ++it) {
      ASSERT_TRUE(it.value().is_string()) << lang << " " << it.key();
      const std::string& to = it.value().get_ref<const std::string&>();
      const char end = it.key().back();
      EXPECT_EQ(to.back(), end) << lang << " " << it.key() << ": the same ending";
    }
    for (const char* row : {"macos", "windows"}) {
      const json::Ordered& words = v.value(row, json::Ordered::object());
      for (const std::string& n : names)
        EXPECT_TRUE(words.contains(n) && words[n].is_string()) << lang << " " << row << " " << n;
    }
    EXPECT_FALSE(v["macos"].contains("keys")) << lang << ": a Mac's key glyphs are the same everywhere";
    const json::Ordered& keys = v["windows"]["keys"];
    const char* modifiers[] = {"Ctrl", "Alt", "Shift", "Cmd"};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(keys.value(modifiers[i], ""), c.windows_keys[i]) << lang;
  }
}

}  // namespace
}  // namespace recorder_core::words
