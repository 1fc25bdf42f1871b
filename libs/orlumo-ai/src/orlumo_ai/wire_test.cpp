#include "orlumo_ai/wire.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.hpp"
#include "orlumo_ai/client.hpp"
#include "orlumo_ai/contract.hpp"
#include "orlumo_ai/testing/fake_transport.hpp"

namespace orlumo_ai::wire {
namespace {

using account::Account;
using account::Hosted;
using error::Refusal;
using Headers = std::vector<std::pair<std::string, std::string>>;

Account own(std::string_view address, std::optional<std::string_view> key, std::string_view model) {
  return *Account::local(address, key, model);
}

// The contract's suffix written as a JSON string's inside.
std::string suffix() {
  std::string quoted = *base::json::write(base::json::Value(contract::PROMPTS().json_suffix));
  return quoted.substr(1, quoted.size() - 2);
}

TEST(Request, EachFamilyHasItsUrlHeadersAndExactBody) {
  struct Case {
    Account account;
    std::string url;
    Headers headers;
    std::string body;
  };
  const std::string j = suffix();
  const Prompt prompt{"S \"q\"", "U\n"};
  std::vector<Case> cases{
      {Account::hosted(Hosted::openAi, "sk-1", "gpt-4o"),
       "https://api.openai.com/v1/chat/completions",
       {{"content-type", "application/json"}, {"authorization", "Bearer sk-1"}},
       R"({"messages":[{"content":"S \"q\"","role":"system"},{"content":"U\n","role":"user"}],"model":"gpt-4o","response_format":{"type":"json_object"}})"},
      {Account::hosted(Hosted::groq, "k", "org/model"),
       "https://api.groq.com/openai/v1/chat/completions",
       {{"content-type", "application/json"}, {"authorization", "Bearer k"}},
       R"({"messages":[{"content":"S \"q\"","role":"system"},{"content":"U\n","role":"user"}],"model":"org/model","response_format":{"type":"json_object"}})"},
      {own("http://localhost:11434/v1/", std::nullopt, "llama"),
       "http://localhost:11434/v1/chat/completions",
       {{"content-type", "application/json"}},
       R"({"messages":[{"content":"S \"q\")" + j + R"(","role":"system"},{"content":"U\n","role":"user"}],"model":"llama"})"},
      {own("https://ai.example.com", "a b", "m"),
       "https://ai.example.com/chat/completions",
       {{"content-type", "application/json"}, {"authorization", "Bearer a b"}},
       R"({"messages":[{"content":"S \"q\")" + j + R"(","role":"system"},{"content":"U\n","role":"user"}],"model":"m"})"},
      {Account::hosted(Hosted::anthropic, "ak", "claude"),
       "https://api.anthropic.com/v1/messages",
       {{"content-type", "application/json"}, {"x-api-key", "ak"}, {"anthropic-version", "2023-06-01"}},
       R"({"max_tokens":4096,"messages":[{"content":"U\n","role":"user"}],"model":"claude","system":"S \"q\")" + j + R"("})"},
      {Account::hosted(Hosted::anthropic, "", "claude"),
       "https://api.anthropic.com/v1/messages",
       {{"content-type", "application/json"}, {"anthropic-version", "2023-06-01"}},
       R"({"max_tokens":4096,"messages":[{"content":"U\n","role":"user"}],"model":"claude","system":"S \"q\")" + j + R"("})"},
      {Account::hosted(Hosted::gemini, "gk", "models/gemini-2.5-flash"),
       "https://generativelanguage.googleapis.com/v1beta/models/gemini-2.5-flash:generateContent",
       {{"content-type", "application/json"}, {"x-goog-api-key", "gk"}},
       R"({"contents":[{"parts":[{"text":"U\n"}],"role":"user"}],"generationConfig":{"responseMimeType":"application/json"},"systemInstruction":{"parts":[{"text":"S \"q\""}],"role":"system"}})"},
  };
  for (Case& c : cases) {
    testing::FakeTransport fake;
    fake.answer(200, "{}");
    (void)answered(fake, c.account, prompt);
    ASSERT_EQ(fake.sent.size(), 1u) << c.url;
    const auto& sent = fake.sent[0];
    EXPECT_EQ(sent.url.href(), c.url);
    EXPECT_EQ(sent.headers, c.headers) << c.url;
    EXPECT_EQ(sent.body, c.body) << c.url;
    EXPECT_TRUE(sent.post);
  }
}

TEST(Request, GeminiModelNamesBecomeOnePathSegment) {
  struct Case {
    std::string model;
    std::string last;
  };
  for (const Case& c : std::vector<Case>{{"models/gemini-pro", "gemini-pro:generateContent"},
                                         {"models", "models:generateContent"},
                                         {"tuned/x", "tuned%2Fx:generateContent"},
                                         {"models/models/x", "models%2Fx:generateContent"}}) {
    auto r = request(Account::hosted(Hosted::gemini, "k", c.model), {"s", "u"});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->url.path.back(), c.last);
    EXPECT_EQ(r->url.path.size(), 3u);
  }
}

TEST(Request, AKeyWithAByteOutside32To126IsRefusedWithNoSend) {
  for (std::string_view key : {"a\tb", "a\nb", "a\x7f" "b", "cl\xC3\xA9"}) {
    testing::FakeTransport fake;
    EXPECT_EQ(answered(fake, own("https://ai.example.com", key, "m"), {"s", "u"}), std::unexpected(Refusal::invalid_key));
    EXPECT_EQ(list_models(fake, own("https://ai.example.com", key, "m")), std::unexpected(Refusal::invalid_key));
    EXPECT_TRUE(fake.sent.empty());
  }
}

TEST(Endpoint, SegmentsAreAppendedWithoutDoubleSlashesAndTheQueryStays) {
  struct Case {
    std::string base;
    std::string url;
  };
  for (const Case& c : std::vector<Case>{{"https://h.example/v1/", "https://h.example/v1/a%2Fb/c:d?x=1"},
                                         {"https://h.example", "https://h.example/a%2Fb/c:d?x=1"},
                                         {"https://h.example/v1", "https://h.example/v1/a%2Fb/c:d?x=1"}}) {
    auto base = *base::url::parse(c.base);
    base.query = "x=1";
    EXPECT_EQ(endpoint(base, {"a/b", "c:d"}).href(), c.url);
  }
  auto opaque = *base::url::parse("mailto:x@example.com");
  EXPECT_EQ(endpoint(opaque, {"a"}), opaque);
}

TEST(Answered, FailuresAndErrorStatusesBecomeRefusals) {
  const auto account = Account::hosted(Hosted::openAi, "k", "m");
  struct Case {
    std::function<void(testing::FakeTransport&)> script;
    std::expected<std::string, Refusal> result;
  };
  for (const Case& c : std::vector<Case>{
           {[](auto& f) { f.fail(true); }, std::unexpected(Refusal::network)},
           {[](auto& f) { f.fail(false); }, std::unexpected(Refusal::timeout)},
           {[](auto& f) { f.answer(301, ""); }, std::unexpected(Refusal::bad_answer)},
           {[](auto& f) { f.answer(401, "{}"); }, std::unexpected(Refusal::invalid_key)},
           {[](auto& f) { f.answer(200, "{"); }, std::unexpected(Refusal::bad_answer)},
           {[](auto& f) { f.answer(299, R"({"choices":[{"message":{"content":"hi"}}]})"); }, "hi"},
       }) {
    testing::FakeTransport fake;
    c.script(fake);
    EXPECT_EQ(answered(fake, account, {"s", "u"}), c.result);
    EXPECT_EQ(fake.sent.size(), 1u);
  }
}

TEST(AnswerText, EachDialectIsReadByItsOwnRules) {
  struct Case {
    Dialect dialect;
    std::string body;
    std::expected<std::string, Refusal> result;
  };
  const auto bad = std::unexpected(Refusal::bad_answer);
  const auto filtered = std::unexpected(Refusal::content_filtered);
  auto content = [](std::string c) { return R"({"choices":[{"message":{"content":)" + c + "}}]}"; };
  for (const Case& c : std::vector<Case>{
           {Dialect::openai_plain, "not json", bad},
           {Dialect::openai_plain, content(R"("  <think>x</think>\n{\"a\":1}")"), "\n{\"a\":1}"},
           {Dialect::openai_plain, content(R"("\u3000\n<think>x</think>ok")"), "ok"},
           {Dialect::openai_json, content(R"("<think>never closed {}")"), bad},
           {Dialect::openai_json, content(R"("<think></think> \n")"), bad},
           {Dialect::openai_json, content(R"("  {\"a\":1} ")"), "  {\"a\":1} "},
           {Dialect::openai_json, content(R"("")"), bad},
           {Dialect::openai_json, content("null"), bad},
           {Dialect::openai_json, R"({"choices":[{"finish_reason":"content_filter","message":{"content":"x"}}]})", filtered},
           {Dialect::openai_json, R"({"choices":[{"message":{"content":"x","refusal":"no"}}]})", filtered},
           {Dialect::openai_json, R"({"choices":[{"message":{"content":"x","refusal":""}}]})", "x"},
           {Dialect::openai_json, R"({"choices":[]})", bad},
           {Dialect::anthropic, R"({"content":[{"type":"thinking","text":"t"},{"type":"text","text":"b"}]})", "b"},
           {Dialect::anthropic, R"({"content":[{"type":"text","text":""}]})", ""},
           {Dialect::anthropic, R"({"content":[{"type":"text","text":3},{"type":"text","text":"b"}]})", bad},
           {Dialect::anthropic, R"({"stop_reason":"refusal","content":[{"type":"text","text":"b"}]})", filtered},
           {Dialect::anthropic, R"({"content":[]})", bad},
           {Dialect::anthropic, R"({"content":[{"type":"tool_use"}]})", bad},
           {Dialect::gemini,
            R"({"candidates":[{"content":{"parts":[{"thought":true,"text":"t"},{"text":""},{"text":"a"},{"text":"b"}]}}]})", "a"},
           {Dialect::gemini, R"({"candidates":[{"content":{"parts":[{"thought":"yes","text":"t"}]}}]})", "t"},
           {Dialect::gemini, R"({"candidates":[{"content":{"parts":[{"thought":true,"text":"t"}]}}]})", bad},
           {Dialect::gemini,
            R"({"candidates":[{"content":{"parts":[{"thought":true,"text":"t"}]},"finishReason":"RECITATION"}]})", filtered},
           {Dialect::gemini, R"({"candidates":[{"finishReason":"IMAGE_SAFETY"}]})", filtered},
           {Dialect::gemini, R"({"candidates":[{"finishReason":"STOP"}]})", bad},
           {Dialect::gemini, R"({"promptFeedback":{"blockReason":""},"candidates":[{"content":{"parts":[{"text":"a"}]}}]})", filtered},
       })
    EXPECT_EQ(answer_text(c.dialect, c.body), c.result) << c.body;
}

TEST(AnswerText, AnAnswerNestedPastTheReadersLimitIsABadAnswer) {
  // Brackets nest past the strict reader's limit of 128 long before the 8 MiB a reply may hold.
  auto nest = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  const std::string openai = R"({"choices":[{"message":{"content":"x"}}],"extra":)";
  const std::string anthropic = R"({"content":[{"type":"text","text":"x"}],"extra":)";
  const std::string gemini = R"({"candidates":[{"content":{"parts":[{"text":"x"}]}}],"extra":)";
  struct Case {
    const char* what;
    Dialect dialect;
    std::string body;
    std::expected<std::string, Refusal> result;
  };
  const auto bad = std::unexpected(Refusal::bad_answer);
  const std::vector<Case> cases = {
      {"eight megabytes of openings", Dialect::openai_json, std::string(8 << 20, '['), bad},
      {"a deep extra beside the text", Dialect::openai_plain, openai + nest(100000) + "}", bad},
      {"a deep extra beside the blocks", Dialect::anthropic, anthropic + nest(129) + "}", bad},
      {"a deep extra beside the candidates", Dialect::gemini, gemini + nest(5000) + "}", bad},
      {"an extra within the limit", Dialect::openai_plain, openai + nest(127) + "}", "x"},
      {"the blocks beside one within the limit", Dialect::anthropic, anthropic + nest(127) + "}", "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(answer_text(c.dialect, c.body), c.result) << c.what;
  EXPECT_EQ(models_from(Dialect::openai_json, R"({"data":[{"id":"m"}],"extra":)" + nest(100000) + "}"), bad);
}

}  // namespace

void PrintTo(const Model& m, std::ostream* out) { *out << m.id << "|" << m.name; }

namespace {

TEST(ModelsFrom, ListsAreFilteredSortedAndClearedOfRepeats) {
  struct Case {
    Dialect dialect;
    std::string body;
    std::vector<Model> models;
  };
  for (const Case& c : std::vector<Case>{
           {Dialect::openai_json,
            R"({"data":[{"id":"gpt-4o"},{"id":"whisper-1"},{"id":"text-embedding-3"},{"id":"tts-1"},{"id":"dall-e-3"}]})",
            {{"gpt-4o", "gpt-4o"}}},
           {Dialect::openai_plain,
            R"({"data":[{"id":"WHISPER-big"},{"id":"m","display_name":"Audio chat"},{"id":"  "},{"id":7},{"id":" b "},{"id":"A"}]})",
            {{"A", "A"}, {"m", "Audio chat"}, {"b", "b"}}},
           {Dialect::anthropic,
            R"({"data":[{"id":"c2","display_name":"Claude Zeta"},{"id":"c1","display_name":"Claude Alpha"},{"id":"c3","display_name":""}]})",
            {{"c3", "c3"}, {"c1", "Claude Alpha"}, {"c2", "Claude Zeta"}}},
           // Same id next to itself after sorting collapses; with another model between, both stay.
           {Dialect::openai_json,
            R"({"data":[{"id":"x","display_name":"N"},{"id":"y","display_name":"P"},{"id":"x","display_name":"n"},{"id":"z","display_name":"Q"},{"id":"y","display_name":"R"}]})",
            {{"x", "N"}, {"y", "P"}, {"z", "Q"}, {"y", "R"}}},
           // A prefix sorts first; lower-casing is Unicode's.
           {Dialect::openai_json, R"({"data":[{"id":"ab"},{"id":"\u00c9a"},{"id":"a"}]})",
            {{"a", "a"}, {"ab", "ab"}, {"\xC3\x89" "a", "\xC3\x89" "a"}}},
           {Dialect::gemini,
            R"({"models":[{"name":"models/gemini-2.5-flash","displayName":"Gemini 2.5 Flash","supportedGenerationMethods":["generateContent","countTokens"]},)"
            R"({"name":"models/embedding-001","supportedGenerationMethods":["embedContent"]},)"
            R"({"name":"models/no-methods"},{"name":5,"supportedGenerationMethods":["generateContent"]},)"
            R"({"name":" short ","supportedGenerationMethods":["generateContent"]}]})",
            {{"gemini-2.5-flash", "Gemini 2.5 Flash"}, {"short", "short"}}},
           {Dialect::openai_json, R"({"data":[]})", {}},
       }) {
    auto got = models_from(c.dialect, c.body);
    ASSERT_TRUE(got) << c.body;
    EXPECT_EQ(*got, c.models) << c.body;
  }
  for (std::string_view body : {"{}", "[]", R"({"data":{}})", "nope", R"({"data":[]})"}) {
    EXPECT_EQ(models_from(Dialect::gemini, body), std::unexpected(Refusal::bad_answer)) << body;
  }
}

TEST(ListModels, EachFamilyAsksItsOwnWayAndHostedNeedsAKey) {
  struct Case {
    Account account;
    std::string url;
    Headers headers;
  };
  for (Case& c : std::vector<Case>{
           {own("http://localhost:1234/v1", std::nullopt, "m"), "http://localhost:1234/v1/models", {}},
           {Account::hosted(Hosted::openAi, "k", "m"), "https://api.openai.com/v1/models", {{"authorization", "Bearer k"}}},
           {Account::hosted(Hosted::anthropic, "k", "m"), "https://api.anthropic.com/v1/models?limit=1000",
            {{"x-api-key", "k"}, {"anthropic-version", "2023-06-01"}}},
           {Account::hosted(Hosted::gemini, "k", "m"),
            "https://generativelanguage.googleapis.com/v1beta/models?pageSize=1000", {{"x-goog-api-key", "k"}}},
       }) {
    testing::FakeTransport fake;
    fake.answer(200, R"({"data":[{"id":"a"}],"models":[]})");
    ASSERT_TRUE(list_models(fake, c.account));
    ASSERT_EQ(fake.sent.size(), 1u);
    EXPECT_EQ(fake.sent[0].url.href(), c.url);
    EXPECT_EQ(fake.sent[0].headers, c.headers);
    EXPECT_FALSE(fake.sent[0].post);
    EXPECT_TRUE(fake.sent[0].body.empty());
  }
  testing::FakeTransport fake;
  EXPECT_EQ(list_models(fake, Account::hosted(Hosted::groq, "  ", "m")), std::unexpected(Refusal::not_set_up));
  EXPECT_TRUE(fake.sent.empty());
  fake.answer(401, "{}");
  EXPECT_EQ(list_models(fake, Account::hosted(Hosted::groq, "k", "m")), std::unexpected(Refusal::invalid_key));
}

}  // namespace
}  // namespace orlumo_ai::wire
