#include "travoline_orlumo/ai_commands.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "base/ids.hpp"
#include "base/testing/scratch.hpp"
#include "recorder_core/commands/policy.hpp"
#include "shell/platform/headless.hpp"
#include "travoline_orlumo/ai.hpp"
#include "travoline_orlumo/commands.hpp"
#include "travoline_orlumo/keychain/platform/memory.hpp"
#include "travoline_orlumo/testing/ai_settings.hpp"

namespace travoline_orlumo::ai {
namespace {

using base::test_files::names_in;
using base::test_files::plant;
using base::test_files::slurp;
using shell::Json;
using testing::Settings;

std::string view(std::string_view provider, std::string_view model, std::string_view address = "null",
                 std::string_view hint = "null") {
  auto quoted = [](std::string_view s) { return s == "null" ? std::string(s) : "\"" + std::string(s) + "\""; };
  return R"({"provider":)" + quoted(provider) + R"(,"model":")" + std::string(model) + R"(","baseUrl":)" +
         quoted(address) + R"(,"keyHint":)" + quoted(hint) + "}";
}

TEST(AiCommands, SequencesOfSettingsCalls) {
  struct Step {
    std::string command;
    Json args;
    std::string answer;
  };
  struct Case {
    std::string_view meaning;
    std::vector<Step> steps;
  };
  const Json no_args = Json::object();
  const std::vector<Case> cases = {
      {"a fresh install reads as AI off", {{"ai_settings", no_args, view("null", "")}}},
      {"groq with an empty model takes its default",
       {{"set_ai", {{"provider", "groq"}, {"model", ""}}, view("groq", "openai/gpt-oss-120b")}}},
      {"a new provider sent the old model lands on its default",
       {{"set_ai", {{"provider", "openAi"}, {"model", "gpt-4o-mini"}}, view("openAi", "gpt-4o-mini")},
        {"set_ai", {{"provider", "anthropic"}, {"model", "gpt-4o-mini"}}, view("anthropic", "claude-haiku-5-5")}}},
      {"a new provider sent another model keeps it",
       {{"set_ai", {{"provider", "openAi"}, {"model", "gpt-4o-mini"}}, view("openAi", "gpt-4o-mini")},
        {"set_ai", {{"provider", "anthropic"}, {"model", " claude-x "}}, view("anthropic", "claude-x")}}},
      {"the same provider with another model keeps it",
       {{"set_ai", {{"provider", "openAi"}, {"model", ""}}, view("openAi", "gpt-4o-mini")},
        {"set_ai", {{"provider", "openAi"}, {"model", "gpt-4.1"}}, view("openAi", "gpt-4.1")},
        {"set_ai", {{"provider", "openAi"}, {"model", "gpt-4.1"}}, view("openAi", "gpt-4.1")}}},
      {"local with nothing saved takes the default address",
       {{"set_ai", {{"provider", "local"}, {"model", ""}}, view("local", "llama3.1:8b", "http://localhost:11434/v1")}}},
      {"custom with nothing saved has no address and no refusal",
       {{"set_ai", {{"provider", "custom"}, {"model", ""}, {"baseUrl", nullptr}}, view("custom", "")}}},
      {"a public plain http address is refused and nothing changes",
       {{"set_ai", {{"provider", "openAi"}, {"model", ""}}, view("openAi", "gpt-4o-mini")},
        {"set_ai", {{"provider", "local"}, {"model", ""}, {"baseUrl", "http://203.0.113.7:11434/v1"}}, R"(!"badBaseUrl")"},
        {"ai_settings", no_args, view("openAi", "gpt-4o-mini")}}},
      {"a provider's address comes back after another provider",
       {{"set_ai", {{"provider", "local"}, {"model", ""}, {"baseUrl", "http://10.1.2.3:8080/v1"}},
         view("local", "llama3.1:8b", "http://10.1.2.3:8080/v1")},
        {"set_ai", {{"provider", "openAi"}, {"model", ""}}, view("openAi", "gpt-4o-mini")},
        {"set_ai", {{"provider", "local"}, {"model", ""}}, view("local", "llama3.1:8b", "http://10.1.2.3:8080/v1")}}},
      {"an address is stored without the spaces around it, as given",
       {{"set_ai", {{"provider", "custom"}, {"model", "m"}, {"baseUrl", "  https://LLM.example.com/v1 \t"}},
         view("custom", "m", "https://LLM.example.com/v1")}}},
      {"a blank address asks for the remembered one",
       {{"set_ai", {{"provider", "custom"}, {"model", "m"}, {"baseUrl", "https://a.example/v1"}},
         view("custom", "m", "https://a.example/v1")},
        {"set_ai", {{"provider", "custom"}, {"model", "m"}, {"baseUrl", "  "}}, view("custom", "m", "https://a.example/v1")}}},
      {"a key of only spaces removes the key and its hint",
       {{"set_ai", {{"provider", "groq"}, {"model", ""}}, view("groq", "openai/gpt-oss-120b")},
        {"set_ai_key", {{"key", " gsk-abcdefgh "}}, view("groq", "openai/gpt-oss-120b", "null", "efgh")},
        {"set_ai_key", {{"key", "   "}}, view("groq", "openai/gpt-oss-120b")}}},
      {"a key with no provider chosen", {{"set_ai_key", {{"key", "k"}}, R"(!"notSetUp")"}}},
      {"a key of three characters is its own hint",
       {{"set_ai", {{"provider", "gemini"}, {"model", ""}}, view("gemini", "gemini-2.5-flash")},
        {"set_ai_key", {{"key", "abc"}}, view("gemini", "gemini-2.5-flash", "null", "abc")}}},
      {"each provider keeps its own hint",
       {{"set_ai", {{"provider", "groq"}, {"model", ""}}, view("groq", "openai/gpt-oss-120b")},
        {"set_ai_key", {{"key", "1234567"}}, view("groq", "openai/gpt-oss-120b", "null", "4567")},
        {"set_ai", {{"provider", "openAi"}, {"model", ""}}, view("openAi", "gpt-4o-mini")},
        {"set_ai", {{"provider", "groq"}, {"model", ""}}, view("groq", "openai/gpt-oss-120b", "null", "4567")}}},
      {"turning off keeps the model",
       {{"set_ai", {{"provider", "local"}, {"model", "qwen"}}, view("local", "qwen", "http://localhost:11434/v1")},
        {"turn_off_ai", no_args, view("null", "qwen")},
        {"ai_settings", no_args, view("null", "qwen")}}},
      {"translation target: local without a key is set up",
       {{"set_ai", {{"provider", "local"}, {"model", ""}}, view("local", "llama3.1:8b", "http://localhost:11434/v1")},
        {"translation_target", no_args, R"({"provider":"local","baseUrl":"http://localhost:11434/v1","setUp":true})"}}},
      {"translation target: openAi without a key is not",
       {{"set_ai", {{"provider", "openAi"}, {"model", ""}}, view("openAi", "gpt-4o-mini")},
        {"translation_target", no_args, R"({"provider":"openAi","baseUrl":null,"setUp":false})"},
        {"set_ai_key", {{"key", "sk-1"}}, view("openAi", "gpt-4o-mini", "null", "sk-1")},
        {"translation_target", no_args, R"({"provider":"openAi","baseUrl":null,"setUp":true})"}}},
      {"a hosted provider drops the address in use but remembers it",
       {{"set_ai", {{"provider", "custom"}, {"model", "m"}, {"baseUrl", "https://a.example/v1"}},
         view("custom", "m", "https://a.example/v1")},
        {"set_ai", {{"provider", "openAi"}, {"model", "m"}, {"baseUrl", "https://ignored.example/"}},
         view("openAi", "gpt-4o-mini")},
        {"set_ai", {{"provider", "custom"}, {"model", ""}}, view("custom", "", "https://a.example/v1")}}},
  };
  for (const Case& c : cases) {
    Settings s;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      const std::string window = step.command == "translation_target" ? "library" : "settings";
      EXPECT_EQ(s.call(step.command, step.args, window), step.answer) << c.meaning << ", step " << i + 1;
    }
  }
}

TEST(AiCommands, AnOlderLocalAddressIsRememberedBeforeSwitching) {
  Settings s;
  std::filesystem::create_directories(s.dir);
  plant(s.file, R"({"provider":"local","model":"m","baseUrl":"http://10.0.0.9/v1"})");
  EXPECT_EQ(s.set_ai("openAi", ""), view("openAi", "gpt-4o-mini"));
  EXPECT_EQ(s.set_ai("local", ""), view("local", "llama3.1:8b", "http://10.0.0.9/v1"));
}

TEST(AiCommands, TheKeychainChangesBeforeTheFile) {
  Settings s;
  ASSERT_EQ(s.set_ai("anthropic", ""), view("anthropic", "claude-haiku-5-5"));
  const std::string before = slurp(s.file);

  s.keys->fail({.set = true});
  EXPECT_EQ(s.set_key("sk-ant-1"), R"(!"keychain")");
  EXPECT_EQ(slurp(s.file), before) << "a keychain failure leaves ai.json byte for byte";
  EXPECT_TRUE(s.keys->entries().empty());

  s.keys->fail({});
  ASSERT_EQ(s.set_key("sk-ant-1"), view("anthropic", "claude-haiku-5-5", "null", "nt-1"));
  EXPECT_EQ(s.keys->entries().at("ai-anthropic"), "sk-ant-1");
  const std::string stored = slurp(s.file);
  EXPECT_EQ(stored.find("sk-ant-1"), std::string::npos) << "the key never reaches the file";

  s.keys->fail({.remove = true});
  EXPECT_EQ(s.set_key(""), R"(!"keychain")");
  EXPECT_EQ(slurp(s.file), stored);

  // A failed write after the keychain changed: the key is gone, the old hint stays.
  s.keys->fail({});
  {
    base::files::HookedFs hooked([](base::files::Op op, std::string_view) { return op == base::files::Op::rename ? EIO : 0; });
    auto scoped = base::files::fs_seam().scoped(hooked);
    EXPECT_EQ(s.set_key(""), R"(!"notSaved")");
  }
  EXPECT_FALSE(s.keys->entries().contains("ai-anthropic"));
  EXPECT_EQ(slurp(s.file), stored);
  EXPECT_EQ(names_in(s.dir), std::vector<std::string>{"ai.json"}) << "no ai.json.part left";
}

TEST(AiCommands, AFailingRenameSavesNothing) {
  Settings s;
  ASSERT_EQ(s.set_ai("groq", ""), view("groq", "openai/gpt-oss-120b"));
  const std::string before = slurp(s.file);
  base::files::HookedFs hooked([](base::files::Op op, std::string_view) { return op == base::files::Op::rename ? EIO : 0; });
  auto scoped = base::files::fs_seam().scoped(hooked);
  EXPECT_EQ(s.set_ai("openAi", ""), R"(!"notSaved")");
  EXPECT_EQ(s.call("turn_off_ai"), R"(!"notSaved")");
  EXPECT_EQ(slurp(s.file), before);
  EXPECT_EQ(names_in(s.dir), std::vector<std::string>{"ai.json"});
}

TEST(AiCommands, WithoutASettingsPathChangesAreRefusedAndReadersSeeTheDefault) {
  Settings s(false);
  EXPECT_EQ(s.call("ai_settings"), view("null", ""));
  EXPECT_EQ(s.call("translation_target", Json::object(), "library"), R"({"provider":null,"baseUrl":null,"setUp":false})");
  EXPECT_EQ(s.set_ai("groq", ""), R"(!"notSaved")");
  EXPECT_EQ(s.set_key("k"), R"(!"notSaved")");
  EXPECT_EQ(s.call("turn_off_ai"), R"(!"notSaved")");
  EXPECT_TRUE(s.keys->calls().empty()) << "nothing touched";
}

TEST(AiCommands, BadArgumentsAreTheCommandLayersError) {
  Settings s;
  struct Case {
    Json args;
    std::string_view meaning;
  };
  for (const Case& c : std::vector<Case>{
           {{{"provider", "mistral"}, {"model", ""}}, "an unknown provider"},
           {{{"provider", "OpenAi"}, {"model", ""}}, "a miscased provider"},
           {{{"provider", 3}, {"model", ""}}, "a provider that is not a string"},
           {{{"model", ""}}, "no provider"},
           {{{"provider", "groq"}}, "no model"},
           {{{"provider", "groq"}, {"model", ""}, {"baseUrl", 5}}, "an address that is not a string"},
       }) {
    const std::string answer = s.call("set_ai", c.args);
    EXPECT_TRUE(answer.starts_with("!\"invalid args `")) << c.meaning << ": " << answer;
  }
  EXPECT_TRUE(s.call("set_ai_key").starts_with("!\"invalid args `key`")) << s.call("set_ai_key");
  EXPECT_FALSE(std::filesystem::exists(s.file));

  // A refused address is checked before anything is written.
  ASSERT_EQ(s.set_ai("local", "", "http://192.168.0.10:11434/v1"),
            view("local", "llama3.1:8b", "http://192.168.0.10:11434/v1"));
  const std::string before = slurp(s.file);
  for (std::string address : {"http://api.example.com/v1", "ftp://192.168.0.10/", "https://u:p@h.example/",
                              "https://h.example/?q", "not an address"})
    EXPECT_EQ(s.set_ai("local", "", address), R"(!"badBaseUrl")") << address;
  EXPECT_EQ(s.set_ai("custom", "m", "http://8.8.8.8/v1"), R"(!"badBaseUrl")");
  EXPECT_EQ(slurp(s.file), before);
}

}  // namespace
}  // namespace travoline_orlumo::ai
