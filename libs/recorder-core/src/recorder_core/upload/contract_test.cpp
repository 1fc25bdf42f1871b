#include "recorder_core/upload/contract.hpp"

#include <gtest/gtest.h>

#include "recorder_core/upload/app.hpp"
#include "recorder_core/upload/environment.hpp"
#include "recorder_core/upload/outcome.hpp"

namespace recorder_core::upload {
namespace {

TEST(Contracts, CapsAreTheCaptureApiNumbers) {
  struct Case {
    std::string_view path;
    std::uint64_t value;
  };
  const std::vector<Case> cases = {
      {"createStep/request/fields/metadata/caps/targetLabel", 160},
      {"createStep/request/fields/metadata/caps/typedText", 255},
      {"createStep/request/fields/metadata/caps/targetRole", 64},
      {"createStep/request/fields/metadata/caps/targetIdentifier", 128},
      {"writeGuideMetadata/request/fields/metadata/caps/captureAgent", 120},
      {"recordStepChecks/request/fields/checks/maxItems", 30},
      // the recapture endpoint states the same caps
      {"recaptureStep/request/fields/metadata/caps/targetLabel", 160},
      {"recaptureStep/request/fields/metadata/caps/targetIdentifier", 128},
      // what the AI client reads
      {"polishSteps/request/fields/steps/maxItems", 500},
      {"polishSteps/request/fields/steps/caps/title", 120},
      {"polishSteps/request/fields/steps/caps/description", 2000},
  };
  for (const Case& c : cases) EXPECT_EQ(contract::cap(c.path), c.value) << c.path;
}

TEST(Contracts, EndpointsAreWhereTheWorkspaceServesThem) {
  const auto& endpoints = contract::API().at("endpoints");
  EXPECT_EQ(endpoints.at("createStep").at("method"), "POST");
  EXPECT_EQ(endpoints.at("createStep").at("path"), "/api/guides/{guideId}/steps");
  EXPECT_EQ(endpoints.at("recaptureStep").at("path"), "/api/guides/{guideId}/steps/{stepId}/capture");
  EXPECT_EQ(endpoints.at("writeGuideMetadata").at("method"), "PATCH");
  EXPECT_EQ(endpoints.at("writeGuideMetadata").at("path"), "/api/guides/{guideId}");
}

TEST(ContractsDeathTest, CapOfAnythingButAWholeNumberStops) {
  EXPECT_DEATH(contract::cap("createStep/method"), "the capture API caps createStep/method");
  EXPECT_DEATH(contract::cap("createStep/request/fields/metadata/caps"),
               "the capture API caps createStep/request/fields/metadata/caps");
  EXPECT_DEATH(contract::cap("noSuchEndpoint/caps"), "the capture API caps noSuchEndpoint/caps");
  const auto api = *contract::parse_api(R"({"endpoints": {"a": -1, "b": 1.0, "c": 7}})");
  EXPECT_DEATH(contract::cap_in(api, "a"), "the capture API caps a");
  EXPECT_DEATH(contract::cap_in(api, "b"), "the capture API caps b");
  EXPECT_EQ(contract::cap_in(api, "c"), 7u);
}

TEST(Contracts, PacingContractReadsEveryMember) {
  const contract::Contract& c = contract::CONTRACT();
  EXPECT_EQ(c.max_upload_bytes, 10485760u);
  EXPECT_EQ(c.request_budget.requests, 80u);
  EXPECT_EQ(c.request_budget.window_ms, 60000u);
  EXPECT_EQ(c.retry_attempts, 3u);
  EXPECT_EQ(c.retry_base_delay_ms, 800u);
  EXPECT_EQ(c.retry_statuses.exactly, std::vector<std::uint16_t>{429});
  EXPECT_EQ(c.retry_statuses.from, 500u);
}

constexpr std::string_view kPacing = R"({"$comment": "x", "maxUploadBytes": 10485760,
  "requestBudget": {"requests": 80, "windowMs": 60000}, "retryAttempts": 3, "retryBaseDelayMs": 800,
  "retryStatuses": {"exactly": [429], "from": 500}, "later": true})";

std::string with(std::string text, std::string_view from, std::string_view to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

TEST(Contracts, PacingContractIsTypedStrictly) {
  struct Case {
    std::string meaning;
    std::string text;
    bool reads;
  };
  const std::string pacing(kPacing);
  const std::vector<Case> cases = {
      {"the document as shipped, with an unknown member", pacing, true},
      {"a byte cap written with a fraction", with(pacing, "10485760", "10485760.0"), false},
      {"a byte cap with an exponent", with(pacing, "10485760", "1e7"), false},
      {"retry attempts past 32 bits", with(pacing, "\"retryAttempts\": 3", "\"retryAttempts\": 4294967296"),
       false},
      {"a status past 16 bits", with(pacing, "[429]", "[65536]"), false},
      {"an unread member missing", with(pacing, "\"retryBaseDelayMs\": 800,", ""), false},
      {"a budget without its window", with(pacing, ", \"windowMs\": 60000", ""), false},
      {"a negative request count", with(pacing, "\"requests\": 80", "\"requests\": -80"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(contract::parse(c.text).has_value(), c.reads) << c.meaning;
}

TEST(ContractsDeathTest, PacingWithoutRetryStatusesStops) {
  const std::string text =
      with(std::string(kPacing), R"("retryStatuses": {"exactly": [429], "from": 500}, )", "");
  EXPECT_DEATH(contract::parse_or_stop(text),
               "capture-client's upload contract reads: missing field `retryStatuses`");
}

TEST(Contracts, TypedDocumentsHoldTheirValues) {
  const auto& env = environment::contract();
  EXPECT_EQ(env.systems, (std::vector<std::string>{"macos", "windows", "linux", "chromeos"}));
  EXPECT_EQ(env.themes, (std::vector<std::string>{"light", "dark"}));
  EXPECT_EQ(env.version_max, 40u);
  EXPECT_EQ(env.language_max, 35u);
  EXPECT_EQ(env.size_max, 20000u);
  const auto& app = app::contract();
  EXPECT_EQ(app.key_max, 200u);
  EXPECT_EQ(app.name_max, 80u);
  EXPECT_EQ(app.version_max, 40u);
  EXPECT_EQ(app.icon_max_chars, 24000u);
  EXPECT_EQ(app.icon_prefixes[1], "data:image/webp;base64,");
  const auto& place = outcome::contract();
  EXPECT_EQ(place.outcome_kinds, (std::vector<std::string>{"dialog", "message", "error", "menu", "window"}));
  EXPECT_EQ(place.target_states, (std::vector<std::string>{"on", "off"}));
}

TEST(Contracts, UnreadMembersMayGoOrStandAnywhere) {
  const std::string app_text = R"({"$comment": "c", "keyMax": 200, "nameMax": 80, "versionMax": 40,
    "iconMaxChars": 24000, "iconPrefixes": ["data:image/webp;base64,"]})";
  auto without = app::parse(app_text);
  auto with_kinds = app::parse(with(app_text, "\"keyMax\"", "\"kinds\": [\"site\", \"app\"], \"keyMax\""));
  ASSERT_TRUE(without && with_kinds);
  EXPECT_EQ(without->key_max, with_kinds->key_max);
  EXPECT_EQ(without->icon_prefixes, with_kinds->icon_prefixes);

  EXPECT_TRUE(outcome::parse(R"({"outcomeKinds": [], "nameMax": "anything", "targetStates": ["on"]})"));
  EXPECT_FALSE(outcome::parse(R"({"outcomeKinds": ["dialog"]})")) << "a parsed member missing";
  EXPECT_FALSE(environment::parse(R"({"systems": ["macos"], "themes": ["light"], "versionMax": 40,
    "languageMax": 35, "sizeMax": 4294967296})"))
      << "a size past 32 bits";
  EXPECT_FALSE(app::parse(with(app_text, "\"nameMax\": 80", "\"nameMax\": \"80\""))) << "a number as text";
}

TEST(Contracts, OutcomeKeepsListedWords) {
  using capture::outcome::Outcome;
  EXPECT_EQ(outcome::of(std::nullopt), std::nullopt);
  EXPECT_EQ(outcome::of(Outcome::window), outcome::Sent{"window"});
  EXPECT_EQ(base::json::to_value(*outcome::of(Outcome::menu)), (base::json::Value{{"kind", "menu"}}));
}

}  // namespace
}  // namespace recorder_core::upload
