#include <gtest/gtest.h>

#include "base/json.hpp"
#include "base/tasks.hpp"
#include "orlumo_ai/testing/http_server.hpp"
#include "recorder_core/session/recording.hpp"
#include "travoline_orlumo/testing/ai_settings.hpp"

namespace travoline_orlumo::ai {
namespace {

using orlumo_ai::testing::HttpServer;
using recorder_core::session::draft::DraftStep;
using recorder_core::session::recording::ForUpload;
using testing::Settings;

// Task bodies run on the calling thread, so each answer is there when the call returns.
struct Inline {
  base::tasks::Runtime runtime{base::tasks::Mode::inline_};
  base::Seam<base::tasks::Runtime>::Scoped scoped = base::tasks::runtime_seam().scoped(runtime);
};

// The draft the session hands out, for one test.
struct Slot {
  explicit Slot(std::optional<ForUpload> draft) { set(std::move(draft)); }
  ~Slot() { set(std::nullopt); }
  static void set(std::optional<ForUpload> draft) {
    auto [lock, slot] = recorder_core::session::recording::for_upload_slot();
    std::lock_guard hold(lock);
    slot = std::move(draft);
  }
};

DraftStep step(std::uint64_t seq, std::string title, std::optional<std::string> description = {}) {
  recorder_core::session::state::SessionStep s;
  s.seq = seq;
  s.wording.title = std::move(title);
  s.wording.description = std::move(description);
  return DraftStep::of(std::move(s));
}

std::string openai_answer(std::string_view text) {
  base::json::Value v = {{"choices", base::json::Value::array({{{"message", {{"content", std::string(text)}}}}})}};
  return *base::json::write(v);
}

TEST(AiModels, AnswersTheProvidersChatModelsAsThePageReadsThem) {
  HttpServer server({HttpServer::reply(
      "200 OK", R"({"data":[{"id":"llama3"},{"id":"nomic-embed-text"},{"id":"Mistral","display_name":"A mistral"}]})")});
  Inline tasks;
  Settings s;
  EXPECT_EQ(s.call("ai_models"), R"(!"notSetUp")");
  ASSERT_FALSE(s.set_ai("local", "m", server.url("/v1/")).starts_with("!"));
  EXPECT_EQ(s.call("ai_models"), R"([{"id":"Mistral","name":"A mistral"},{"id":"llama3","name":"llama3"}])");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_TRUE(server.requests()[0].starts_with("GET /v1/models HTTP/1.1\r\n"));
  EXPECT_EQ(server.requests()[0].find("uthorization"), std::string::npos);
}

TEST(AiModels, AnUnreachableProviderIsNetwork) {
  Inline tasks;
  Settings s;
  s.set_ai("local", "m", "http://127.0.0.1:" + std::to_string(orlumo_ai::testing::closed_port()) + "/v1");
  EXPECT_EQ(s.call("ai_models"), R"(!"network")");
}

TEST(PolishDraft, NothingToPolishComesBeforeTheSettings) {
  Inline tasks;
  Settings s;
  EXPECT_EQ(s.call("polish_draft", shell::Json::object(), "main"), R"(!"nothingToPolish")");
  Slot empty(ForUpload{});
  EXPECT_EQ(s.call("polish_draft", shell::Json::object(), "main"), R"(!"nothingToPolish")");
  Slot::set(ForUpload{{}, {step(1, "a")}, {}});
  EXPECT_EQ(s.call("polish_draft", shell::Json::object(), "main"), R"(!"notSetUp")");
}

TEST(PolishDraft, SuggestionsCarryTheSeqOfTheirDraftStep) {
  HttpServer server({HttpServer::reply(
      "200 OK", openai_answer(R"({"suggestions": [{"action": "update", "targetStepIndex": 3, "preview": {"title": "Close it",)"
                              R"( "body": "Ends.", "stepType": "STANDARD"}, "rationale": "r", "confidence": "high"}]})"))});
  Inline tasks;
  Settings s;
  ASSERT_FALSE(s.set_ai("local", "m", server.url("/v1")).starts_with("!"));
  DraftStep renamed = step(20, "Recorded", "Recorded caption");
  renamed.nameOverride = "";
  renamed.descriptionOverride = "";
  Slot draft(ForUpload{{}, {step(10, "Open", "Opens."), renamed, step(30, "Quit")}, {}});
  EXPECT_EQ(s.call("polish_draft", shell::Json::object(), "main"),
            R"([{"seq":30,"title":"Close it","description":"Ends."}])");
  ASSERT_EQ(server.requests().size(), 1u);
  const std::string sent = server.requests()[0];
  auto body = base::json::parse(sent.substr(sent.find("\r\n\r\n") + 4)).value();
  const std::string user = body["messages"][1]["content"];
  EXPECT_NE(user.find("## Step 1: Open [STANDARD]\nOpens.\n## Step 2:  [STANDARD]\n## Step 3: Quit [STANDARD]"),
            std::string::npos)
      << user;
}

}  // namespace
}  // namespace travoline_orlumo::ai
