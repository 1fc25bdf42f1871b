#include "travoline_orlumo/ai.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "base/testing/scratch.hpp"
#include "recorder_core/testing/own_files.hpp"
#include "travoline_orlumo/keychain/platform/memory.hpp"

namespace travoline_orlumo::ai {
namespace {

using base::test_files::names_in;
using base::test_files::plant;
using base::test_files::slurp;
using keychain::platform::MemoryKeys;

class AiStore : public base::test_files::ScratchTest {
 protected:
  std::filesystem::path file() const { return dir_ / "ai.json"; }
};

const Stored kHinted = [] {
  Stored s;
  s.provider = Provider::local;
  s.model = "llama3.1:8b";
  s.baseUrl = "http://10.0.0.5:11434/v1";
  s.baseUrls = {{Provider::local, "http://10.0.0.5:11434/v1"}};
  s.keyHints = {{Provider::local, "9abc"}, {Provider::openAi, "wxyz"}};
  return s;
}();

TEST_F(AiStore, ReadsAWholeRecordOrTheDefault) {
  struct Case {
    std::optional<std::string_view> text;  // none: no file
    Stored read;
    std::string_view meaning;
  };
  Stored openai;
  openai.provider = Provider::openAi;
  openai.model = "gpt-4o-mini";
  Stored partial;
  partial.model = "m";
  const std::string hinted = to_text(kHinted);
  const std::vector<Case> cases = {
      {std::nullopt, {}, "no file"},
      {R"({"provider":"openAi","model":"gpt-4o-mini","baseUrl":null,"baseUrls":{},"keyHints":{}})", openai,
       "a whole record"},
      {hinted, kHinted, "what the writer wrote"},
      {R"({"keyHints":{},"model":"gpt-4o-mini","provider":"openAi"})", openai, "keys in any order, some missing"},
      {R"({"model":"m","extra":[1,2],"provider":null})", partial, "an unknown key is skipped"},
      {R"({"provider":"openAi","model":"gpt-4o-mini","extra":1,"extra":2})", {}, "even a repeated unknown key"},
      {"not json", {}, "not JSON"},
      {R"({"model":"m"} x)", {}, "trailing data"},
      {R"({"model":"m"}{})", {}, "a second value"},
      {R"({"model":"a","model":"b"})", {}, "a repeated key"},
      {R"({"model":"m","keyHints":{"groq":"1","groq":"2"}})", {}, "a repeated key in a map"},
      {R"({"provider":"openai","model":"m"})", {}, "a miscased provider"},
      {R"({"provider":"mistral","model":"m"})", {}, "an unknown provider"},
      {R"({"model":"m","keyHints":{"OpenAi":"1234"}})", {}, "an unknown provider in a map"},
      {R"({"model":"m","baseUrls":{"local":5}})", {}, "a map value that is not a string"},
      {R"({"model":"m","baseUrls":null})", {}, "a map that is null"},
      {R"({"model":7})", {}, "a model that is a number"},
      {R"({"model":null})", {}, "a model that is null"},
      {R"({"baseUrl":true})", {}, "an address that is not a string"},
      {R"(["openAi"])", {}, "not an object"},
      {"", {}, "an empty file"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(file());
    if (c.text) plant(file(), *c.text);
    EXPECT_EQ(read_stored(file()), c.read) << c.meaning;
  }
}

// An ai.json that cannot be used is named in the log; past its cap not a byte is read.
TEST_F(AiStore, AFileThatCannotBeUsedIsSaid) {
  recorder_core::own_files::testing::expect_said(
      file(), recorder_core::own_files::testing::unusable_files(kStoredMostBytes, R"({"model":7})", "not provider settings"),
      "no provider is set up", [&](const std::string& meaning) { EXPECT_EQ(read_stored(file()), Stored{}) << meaning; });
}

TEST_F(AiStore, WritesPinnedBytesInProviderOrder) {
  ASSERT_TRUE(write_stored(file(), kHinted));
  EXPECT_EQ(slurp(file()), R"({
  "provider": "local",
  "model": "llama3.1:8b",
  "baseUrl": "http://10.0.0.5:11434/v1",
  "baseUrls": {
    "local": "http://10.0.0.5:11434/v1"
  },
  "keyHints": {
    "openAi": "wxyz",
    "local": "9abc"
  }
})");
  ASSERT_TRUE(write_stored(file(), Stored{}));
  EXPECT_EQ(slurp(file()), R"({
  "provider": null,
  "model": "",
  "baseUrl": null,
  "baseUrls": {},
  "keyHints": {}
})");
}

TEST_F(AiStore, AnUnknownKeyIsGoneAfterTheNextWrite) {
  plant(file(), R"({"provider":"groq","model":"x","legacy":true})");
  ASSERT_TRUE(write_stored(file(), read_stored(file())));
  EXPECT_EQ(slurp(file()).find("legacy"), std::string::npos);
}

TEST_F(AiStore, WritingCreatesTheFoldersAndAFailedWriteLeavesTheOldFile) {
  const auto nested = dir_ / "a" / "b" / "ai.json";
  ASSERT_TRUE(write_stored(nested, kHinted));
  EXPECT_EQ(read_stored(nested), kHinted);

  plant(file(), "old");
  for (base::files::Op failing : {base::files::Op::rename, base::files::Op::write, base::files::Op::open}) {
    base::files::HookedFs hooked([&](base::files::Op op, std::string_view) { return op == failing ? EIO : 0; });
    auto scoped = base::files::fs_seam().scoped(hooked);
    EXPECT_EQ(write_stored(file(), kHinted), std::unexpected(AiRefusal::notSaved));
  }
  EXPECT_EQ(slurp(file()), "old");
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"a", "ai.json"})) << "no ai.json.part left";

  plant(dir_ / "blocked", "a file where the folder would go");
  EXPECT_EQ(write_stored(dir_ / "blocked" / "ai.json", kHinted), std::unexpected(AiRefusal::notSaved));
}

TEST(AiView, TheChosenProvidersHintOnly) {
  EXPECT_EQ(base::json::write(base::json::to_ordered(Stored{}.view())).value(),
            R"({"provider":null,"model":"","baseUrl":null,"keyHint":null})");
  EXPECT_EQ(kHinted.view(), (AiView{Provider::local, "llama3.1:8b", "http://10.0.0.5:11434/v1", "9abc"}));
  Stored groq = kHinted;
  groq.provider = Provider::groq;
  EXPECT_EQ(groq.view().keyHint, std::nullopt);
}

TEST(KeyHint, LastFourCharacters) {
  for (auto [key, hint] : std::vector<std::pair<std::string_view, std::string_view>>{
           {"sk-12345678", "5678"}, {"ab", "ab"}, {"abc", "abc"}, {"abcd", "abcd"}, {"xxüéñç", "üéñç"}, {"", ""}})
    EXPECT_EQ(key_hint(key), hint) << key;
}

TEST(AccountOf, FromTheRecordAndTheKeychain) {
  struct Case {
    std::optional<Provider> provider;
    std::optional<std::string> baseUrl;
    bool hinted;
    std::optional<std::string> stored_key;  // in the keychain
    bool keychain_fails;
    std::variant<std::string, AiRefusal> want;  // the base's href, or the refusal
    std::optional<std::string> key;
    std::string_view meaning;
  };
  const std::vector<Case> cases = {
      {std::nullopt, {}, false, {}, false, AiRefusal::notSetUp, {}, "AI off"},
      {Provider::local, {}, false, {}, false, "http://localhost:11434/v1", {}, "local, no key, no address"},
      {Provider::local, "http://192.168.1.2:8080/v1", true, " k ", false, "http://192.168.1.2:8080/v1", "k",
       "local with a key and an address"},
      {Provider::local, "http://203.0.113.9/v1", false, {}, false, AiRefusal::badBaseUrl, {},
       "local at a refused address"},
      {Provider::custom, {}, true, "k", false, AiRefusal::notSetUp, {}, "custom with a key but no address"},
      {Provider::custom, "https://llm.example.com/v1", false, {}, false, AiRefusal::notSetUp, {},
       "custom without a key"},
      {Provider::custom, "https://llm.example.com/v1", true, "k", false, "https://llm.example.com/v1", "k",
       "custom set up"},
      {Provider::anthropic, {}, false, "k", false, AiRefusal::notSetUp, {}, "hosted without a hint"},
      {Provider::anthropic, {}, true, {}, false, AiRefusal::keyMissing, {}, "hint but the entry was deleted"},
      {Provider::anthropic, {}, true, "k", true, AiRefusal::keychain, {}, "the keychain fails"},
      {Provider::anthropic, {}, true, "sk-ant", false, "https://api.anthropic.com/v1", "sk-ant", "hosted set up"},
      {Provider::gemini, "http://ignored.example/", true, "g", false, "https://generativelanguage.googleapis.com/v1beta",
       "g", "a hosted provider ignores any address"},
  };
  for (const Case& c : cases) {
    MemoryKeys keys;
    Stored s;
    s.provider = c.provider;
    s.model = " m ";
    s.baseUrl = c.baseUrl;
    s.baseUrls = {{Provider::local, "http://10.9.9.9/"}};  // never used for the account
    if (c.hinted && c.provider) s.keyHints[*c.provider] = "hint";
    if (c.stored_key && c.provider) keys.plant(std::string(account_name(*c.provider)), *c.stored_key);
    keys.fail({.get = c.keychain_fails});
    auto got = account_of(s, keys);
    if (auto* r = std::get_if<AiRefusal>(&c.want)) {
      EXPECT_EQ(got, std::unexpected(*r)) << c.meaning;
      continue;
    }
    ASSERT_TRUE(got) << c.meaning << ": " << code(got.error());
    EXPECT_EQ(got->base().href(), std::get<std::string>(c.want)) << c.meaning;
    EXPECT_EQ(got->key(), c.key) << c.meaning;
    EXPECT_EQ(got->model(), "m") << c.meaning;
    EXPECT_EQ(keys.calls().size(), c.hinted ? 1u : 0u) << c.meaning << ": the keychain is read only with a hint";
  }
}

TEST(LanguageName, CollapsedAndChecked) {
  const std::string forty(40, 'a');
  const std::string forty_one(41, 'a');
  struct Case {
    std::string text;
    std::optional<std::string> name;
  };
  const std::vector<Case> cases = {
      {"  Chinese   (Simplified)\t", "Chinese (Simplified)"},
      {"Português", "Português"},
      {"Serbo-Croatian", "Serbo-Croatian"},
      {"\u3000日本語\u00a0", "日本語"},
      {"Norsk\u2003bokmål", "Norsk bokmål"},
      {"", std::nullopt},
      {" \t\n ", std::nullopt},
      {"Klingon 2", std::nullopt},
      {"C++", std::nullopt},
      {"English.", std::nullopt},
      {"Fran_çais", std::nullopt},
      {forty, forty},
      {forty_one, std::nullopt},
      {"  " + forty + "  ", forty},
      {std::string(20, 'a') + "   " + std::string(19, 'b'), std::string(20, 'a') + " " + std::string(19, 'b')},
      {std::string(39, 'a') + "é", std::string(39, 'a') + "é"},
  };
  for (const Case& c : cases) EXPECT_EQ(language_name(c.text), c.name) << c.text;
}

TEST(AiRefusal, TheFirstTwelveAreTheClientsOwn) {
  for (int i = 0; i <= static_cast<int>(orlumo_ai::error::Refusal::not_set_up); ++i) {
    const auto r = static_cast<orlumo_ai::error::Refusal>(i);
    EXPECT_EQ(code(refusal_of(r)), orlumo_ai::error::code(r));
  }
  EXPECT_EQ(code(AiRefusal::badLanguage), "badLanguage");
  EXPECT_EQ(base::names_table<AiRefusal>.size(), 19u);
}

}  // namespace
}  // namespace travoline_orlumo::ai
