#include <gtest/gtest.h>

#include <atomic>

#include "base/ids.hpp"
#include "base/json.hpp"
#include "base/tasks.hpp"
#include "orlumo_ai/testing/http_server.hpp"
#include "recorder_core/session/recording.hpp"
#include "recorder_core/session/manifest/reading.hpp"
#include "recorder_core/session/store/holds.hpp"
#include "recorder_core/session/store/platform/fake.hpp"
#include "recorder_core/session/testing/guides.hpp"
#include "recorder_core/session/testing/recordings.hpp"
#include "recorder_core/session/translation.hpp"
#include "travoline_orlumo/libraries.hpp"
#include "base/files.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "travoline_orlumo/testing/ai_settings.hpp"

namespace travoline_orlumo::ai {
namespace {

using orlumo_ai::testing::HttpServer;
using testing::Settings;
namespace translation = recorder_core::session::translation;

// Task bodies run on the calling thread, so each answer is there when the call returns.
struct Inline {
  base::tasks::Runtime runtime{base::tasks::Mode::inline_};
  base::Seam<base::tasks::Runtime>::Scoped scoped = base::tasks::runtime_seam().scoped(runtime);
};

// The one recording session, fresh for one test, with the store's backup flag in memory.
struct FreshSession {
  FreshSession() { recorder_core::session::recording::reset_for_tests(); }
  ~FreshSession() { recorder_core::session::recording::reset_for_tests(); }
  recorder_core::session::store::platform::FakeBackupFlag flag;
  base::Seam<recorder_core::session::store::platform::BackupFlag>::Scoped scoped =
      recorder_core::session::store::platform::backup_flag_seam().scoped(flag);
};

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
  FreshSession session;
  EXPECT_EQ(s.call("polish_draft", shell::Json::object(), "main"), R"(!"nothingToPolish")");
  ASSERT_TRUE(recorder_core::session::testing::stopped_recording(*s.app, {}));
  EXPECT_EQ(s.call("polish_draft", shell::Json::object(), "main"), R"(!"nothingToPolish")") << "no steps";
  recorder_core::session::recording::reset_for_tests();
  ASSERT_TRUE(recorder_core::session::testing::started_recording(*s.app, {"a"}));
  EXPECT_EQ(s.call("polish_draft", shell::Json::object(), "main"), R"(!"nothingToPolish")") << "still recording";
  recorder_core::session::recording::reset_for_tests();
  ASSERT_TRUE(recorder_core::session::testing::stopped_recording(*s.app, {"a"}));
  EXPECT_EQ(s.call("polish_draft", shell::Json::object(), "main"), R"(!"notSetUp")");
}

TEST(PolishDraft, SuggestionsCarryTheSeqOfTheirDraftStep) {
  HttpServer server({HttpServer::reply(
      "200 OK", openai_answer(R"({"suggestions": [{"action": "update", "targetStepIndex": 3, "preview": {"title": "Close it",)"
                              R"( "body": "Ends.", "stepType": "STANDARD"}, "rationale": "r", "confidence": "high"}]})"))});
  Inline tasks;
  Settings s;
  FreshSession session;
  ASSERT_FALSE(s.set_ai("local", "m", server.url("/v1")).starts_with("!"));
  ASSERT_TRUE(recorder_core::session::testing::stopped_recording(*s.app, {"Open", "Gone", "Recorded", "Quit"}));
  {
    auto r = recorder_core::session::recording::RECORDING.lock();
    auto& steps = r->draft->steps;
    // A step removed in review: the draft's seqs are no longer its positions.
    steps.erase(steps.begin() + 1);
    steps[0].wording.description = "Opens.";
    steps[1].wording.description = "Recorded caption";
    steps[1].nameOverride = "";
    steps[1].descriptionOverride = "";
  }
  EXPECT_EQ(s.call("polish_draft", shell::Json::object(), "main"),
            R"([{"seq":3,"title":"Close it","description":"Ends."}])");
  ASSERT_EQ(server.requests().size(), 1u);
  const std::string sent = server.requests()[0];
  auto body = base::json::parse(sent.substr(sent.find("\r\n\r\n") + 4)).value();
  const std::string user = body["messages"][1]["content"];
  EXPECT_NE(user.find("## Step 1: Open [STANDARD]\nOpens.\n## Step 2:  [STANDARD]\n## Step 3: Quit [STANDARD]"),
            std::string::npos)
      << user;
}

constexpr std::string_view kGuide = "0123456789abcdef0123456789abcdef";

// Counts the file calls under a folder.
struct Reads {
  explicit Reads(const std::filesystem::path& under) : under_(under.string()) {}

 private:
  std::string under_;

 public:
  std::shared_ptr<std::atomic<int>> count = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<base::files::HookedFs> fs = std::make_shared<base::files::HookedFs>(
      [count = count, under = under_](base::files::Op, std::string_view path) {
        if (path.starts_with(under)) ++*count;
        return 0;
      });
  base::Seam<base::files::Fs>::Scoped scoped = base::files::fs_seam().scoped(fs);
};

// A library guide to translate, with the AI pointed at a scripted provider.
struct Translating {
  explicit Translating(std::vector<std::optional<std::string>> replies, bool repeat = false)
      : server(std::move(replies), repeat) {
    // The folder library is chosen, and its folder is away.
    std::filesystem::create_directories(s.dir);
    EXPECT_TRUE(recorder_core::session::store::set_library_place(s.dir, s.dir / "unplugged"));
    EXPECT_FALSE(s.set_ai("local", "m", server.url("/v1")).starts_with("!"));
  }
  // The guide in the own library: titled as the first text, a step titled by each other one.
  void guide(const std::vector<std::pair<std::string, std::string>>& texts) {
    recorder_core::session::testing::Guide g{.id = std::string(kGuide), .title = texts.front().second, .texts = {}};
    g.steps.clear();
    for (std::size_t i = 1; i < texts.size(); ++i) g.steps.push_back(texts[i].second);
    recorder_core::session::testing::file_guide(root, g);
  }
  // The guides filed besides the one translated, by id.
  std::map<std::string, recorder_core::session::manifest::Loaded> copies() {
    namespace store = recorder_core::session::store;
    std::map<std::string, recorder_core::session::manifest::Loaded> out;
    for (auto& [id, held] : store::guides_in(root))
      if (auto* r = std::get_if<store::Readable>(&held); r && id != kGuide)
        out.emplace(id, recorder_core::session::manifest::Loaded{std::move(r->manifest), std::move(r->json)});
    return out;
  }
  std::string translate(std::string_view id = kGuide, std::string language = "  French ",
                        std::string library = "local", bool keep_names = true) {
    return s.call("translate_guide",
                  {{"library", library}, {"id", std::string(id)}, {"language", language}, {"keepNames", keep_names}},
                  "library");
  }
  // The payloads of one event a window heard.
  std::vector<base::json::Value> heard(std::string_view window, std::string_view event) {
    std::vector<base::json::Value> out;
    for (auto& r : s.headless->events_of(window))
      if (r.event == event) out.push_back(r.payload);
    return out;
  }
  // The texts each request sent, by key.
  std::vector<base::json::Value> sent() {
    std::vector<base::json::Value> out;
    for (const std::string& r : server.requests()) {
      auto body = base::json::parse(r.substr(r.find("\r\n\r\n") + 4)).value();
      out.push_back(base::json::parse(body["messages"][1]["content"].get<std::string>()).value());
    }
    return out;
  }

  HttpServer server;
  Inline tasks;
  Settings s;
  std::filesystem::path root = recorder_core::session::store::own_library_root(s.dir).value();
};

std::vector<std::pair<std::string, std::string>> texts(int n) {
  std::vector<std::pair<std::string, std::string>> out{{"title", "Guide"}};
  for (int i = 1; i < n; ++i) out.emplace_back("s" + std::to_string(i) + ".title", "Text " + std::to_string(i));
  return out;
}

// An answer that translates every key of `all`, whatever the chunk asked.
std::string translated(const std::vector<std::pair<std::string, std::string>>& all) {
  base::json::Value o = base::json::Value::object();
  for (const auto& [key, text] : all) o[key] = "fr " + text;
  return HttpServer::reply("200 OK", openai_answer(*base::json::write(o)));
}

TEST(TranslateGuide, TextsGoInChunksOf40WithProgressToTheLibraryWindowOnly) {
  const auto all = texts(85);
  Translating t({translated(all)}, true);
  t.guide(all);
  const std::string answer = t.translate();

  auto sent = t.sent();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].size(), 40u);
  EXPECT_EQ(sent[1].size(), 40u);
  EXPECT_EQ(sent[2].size(), 5u);
  EXPECT_TRUE(sent[0].contains("title"));
  std::vector<base::json::Value> progress;
  for (auto [done, total] : {std::pair{40, 85}, {80, 85}, {85, 85}}) progress.push_back({{"done", done}, {"total", total}});
  EXPECT_EQ(t.heard("library", "library://translate"), progress);
  EXPECT_EQ(t.heard("library", "library://translate").front().dump(), R"({"done":40,"total":85})");
  EXPECT_TRUE(t.heard("main", "library://translate").empty());
  EXPECT_TRUE(t.heard("settings", "library://translate").empty());
  for (std::string_view w : {"library", "main", "settings"})
    EXPECT_EQ(t.heard(w, "library://changed"), std::vector<base::json::Value>{nullptr}) << w;

  auto copies = t.copies();
  ASSERT_EQ(copies.size(), 1u);
  const auto& [id, copy] = *copies.begin();
  EXPECT_EQ(answer, "\"" + id + "\"");
  EXPECT_TRUE(base::ids::is_id(id));
  EXPECT_EQ(recorder_core::session::manifest::Kept::translation(copy.json),
            (recorder_core::session::manifest::Translated{"French", "Guide"}));
  EXPECT_EQ(copy.manifest.recording.title, "fr Guide");
  ASSERT_EQ(copy.manifest.steps.size(), 84u);
  EXPECT_EQ(copy.manifest.steps[83].rename, "fr Text 84");
  EXPECT_EQ(copy.manifest.steps[83].title, "Text 84");
  // The library lists the copy beside its source, marked.
  base::json::Value card;
  const auto cards = base::json::parse(t.s.call("library_guides", shell::Json::object(), "library")).value();
  for (const auto& c : cards)
    if (c["id"] == id) card = c;
  EXPECT_EQ(card["title"], "fr Guide");
  EXPECT_EQ(card["translation"], (base::json::Value{{"language", "French"}, {"from", "Guide"}}));
}

TEST(TranslateGuide, TheCleanedLanguageAndTheNamesRuleReachTheRequestAndTheCopy) {
  const auto all = texts(2);
  Translating t({translated(all)});
  t.guide(all);
  ASSERT_FALSE(t.translate(kGuide, " Chinese   (Simplified) ", "local", false).starts_with("!"));
  ASSERT_EQ(t.server.requests().size(), 1u);
  const std::string r = t.server.requests()[0];
  auto body = base::json::parse(r.substr(r.find("\r\n\r\n") + 4)).value();
  const std::string system = body["messages"][0]["content"];
  EXPECT_NE(system.find("software into Chinese (Simplified). You are given"), std::string::npos) << system;
  EXPECT_NE(system.find("Translate the names of buttons, menus and other controls too."), std::string::npos);
  EXPECT_EQ(system.find("stay exactly as written"), std::string::npos);
  auto copies = t.copies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(recorder_core::session::manifest::Kept::translation(copies.begin()->second.json)->language,
            "Chinese (Simplified)");
}

TEST(TranslateGuide, AllBlankSendsNothingAndFilesTheTextsAsTheyAre) {
  Translating t({});
  t.guide({{"title", " "}});
  const std::string answer = t.translate();
  EXPECT_TRUE(t.server.requests().empty());
  EXPECT_TRUE(t.heard("library", "library://translate").empty());
  auto copies = t.copies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(answer, "\"" + copies.begin()->first + "\"");
  EXPECT_FALSE(copies.begin()->second.manifest.recording.title) << "the blank title was put back: none";
}

TEST(TranslateGuide, AnUnreadableOrRefusedAnswerFilesNothing) {
  const auto all = texts(45);
  struct Case {
    std::string name;
    std::vector<std::optional<std::string>> replies;
    std::string answer;
    std::size_t events;
  };
  const std::vector<Case> cases = {
      {"an array", {HttpServer::reply("200 OK", openai_answer(R"(["fr Guide"])"))}, R"(!"badAnswer")", 0},
      {"not JSON", {HttpServer::reply("200 OK", "<html>busy</html>")}, R"(!"badAnswer")", 0},
      {"no object in the text", {HttpServer::reply("200 OK", openai_answer("Bonjour"))}, R"(!"badAnswer")", 0},
      {"refused in the second chunk",
       {translated(all), HttpServer::reply("429 Too Many Requests", R"({"error":{"message":"slow down"}})")},
       R"(!"rateLimited")",
       1},
  };
  for (const Case& c : cases) {
    Translating t(c.replies);
    t.guide(all);
    EXPECT_EQ(t.translate(), c.answer) << c.name;
    EXPECT_TRUE(t.copies().empty()) << c.name;
    EXPECT_EQ(t.heard("library", "library://translate").size(), c.events) << c.name;
    EXPECT_TRUE(t.heard("library", "library://changed").empty()) << c.name;
  }
}

TEST(TranslateGuide, BadInputIsRefusedBeforeAnythingIsRead) {
  struct Case {
    std::string name;
    std::string id;
    std::string language;
    std::string library;
    std::string answer;
    bool reads;  // whether any file of the data folder was looked at (the library or its place)
  };
  const std::string upper = "0123456789ABCDEF0123456789ABCDEF";
  const std::vector<Case> cases = {
      {"a digit in the language", std::string(kGuide), "French 2", "local", R"(!"badLanguage")", false},
      {"an empty language", std::string(kGuide), "   ", "local", R"(!"badLanguage")", false},
      {"a path for an id", "../../0123456789abcdef0123456789", "French", "local", R"(!"noSuchGuide")", false},
      {"upper-case digits, the store's rule, name no guide here", upper, "French", "local", R"(!"noSuchGuide")", true},
      {"31 digits", std::string(kGuide.substr(1)), "French", "local", R"(!"noSuchGuide")", false},
      {"the language before the id", "..", "French 2", "local", R"(!"badLanguage")", false},
      {"an id that names no guide", "ffffffffffffffffffffffffffffffff", "French", "local", R"(!"noSuchGuide")", true},
      {"the folder away", std::string(kGuide), "French", "folder", R"(!"noSuchGuide")", true},
  };
  for (const Case& c : cases) {
    Translating t({});
    t.guide(texts(3));
    Reads reads(t.s.dir);
    EXPECT_EQ(t.translate(c.id, c.language, c.library), c.answer) << c.name;
    EXPECT_EQ(*reads.count > 0, c.reads) << c.name;
    EXPECT_TRUE(t.server.requests().empty()) << c.name;
    EXPECT_TRUE(t.copies().empty()) << c.name;
  }
}

TEST(TranslateGuide, NotSetUpComesBeforeAnySendAndAFailedFilingIsNotSaved) {
  {
    Translating t({});
    t.guide(texts(3));
    t.s.call("turn_off_ai");
    EXPECT_EQ(t.translate(), R"(!"notSetUp")");
    EXPECT_TRUE(t.server.requests().empty());
  }
  const auto all = texts(3);
  Translating t({translated(all)});
  t.guide(all);
  // The copy's staging folder cannot be made.
  auto failing = std::make_shared<base::files::HookedFs>([](base::files::Op op, std::string_view path) {
    return op == base::files::Op::mkdir && path.find(".incoming-") != std::string_view::npos ? EIO : 0;
  });
  auto scoped = base::files::fs_seam().scoped(failing);
  EXPECT_EQ(t.translate(), R"(!"notSaved")");
  EXPECT_TRUE(t.copies().empty());
  EXPECT_EQ(t.server.requests().size(), 1u);
  EXPECT_TRUE(t.heard("library", "library://changed").empty());
}

}  // namespace
}  // namespace travoline_orlumo::ai
