#include "orlumo_ai/error.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orlumo_ai::error {
namespace {

using R = Refusal;

struct Case {
  std::uint16_t status;
  std::string body;
  Refusal kind;
};

void expect_all(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(refused(c.status, c.body), c.kind) << c.status << " " << c.body;
}

TEST(Refused, TheStatusDecidesBeforeAnyPhrase) {
  expect_all({
      {401, R"({"error":{"message":"rate limit"}})", R::invalid_key},
      {402, "", R::quota_exceeded},
      {403, R"({"error":"overloaded"})", R::permission_denied},
      {408, "", R::timeout},
      {500, R"({"error":{"message":"invalid api key"}})", R::unavailable},
      {502, "", R::unavailable},
      {503, "", R::unavailable},
      {529, "", R::unavailable},
      {504, "", R::timeout},
      // 429 looks at the code only.
      {429, R"({"error":{"code":"insufficient_quota","message":"x"}})", R::quota_exceeded},
      {429, R"({"error":{"type":"BILLING_hard_limit"}})", R::quota_exceeded},
      {429, R"({"error":{"message":"You exceeded your current quota"}})", R::rate_limited},
      {429, "quota", R::rate_limited},
      {429, R"({"code":"Exceeded Your Current Quota"})", R::quota_exceeded},
  });
}

TEST(Refused, PhraseRulesApplyInOrder) {
  auto msg = [](std::string m) { return R"({"error":{"message":")" + m + R"("}})"; };
  expect_all({
      {400, msg("Your credit balance is too low to use rate limits"), R::quota_exceeded},
      {400, R"({"error":{"status":"RESOURCE_EXHAUSTED","message":"quota hit"}})", R::quota_exceeded},
      {400, R"({"error":{"status":"RESOURCE_EXHAUSTED","message":"slow down"}})", R::rate_limited},
      {400, msg("Rate_Limit reached"), R::rate_limited},
      {400, msg("ratelimit, quota"), R::quota_exceeded},
      {400, msg("rate  limit"), R::bad_answer},
      {400, msg("Too-Many-Requests"), R::rate_limited},
      {400, msg("5 request per minute"), R::rate_limited},
      {400, msg("5 requests per minute"), R::rate_limited},
      {400, msg("5 request per day"), R::rate_limited},
      {400, msg("5 requests per day quota"), R::quota_exceeded},
      {400, R"({"error":{"code":"UNAUTHENTICATED"}})", R::invalid_key},
      {400, msg("Incorrect API key provided"), R::invalid_key},
      {400, msg("invalid_api_key"), R::invalid_key},
      {400, msg("API key not valid. Please pass a valid API key."), R::invalid_key},
      {400, R"({"error":{"type":"authentication_error"}})", R::invalid_key},
      {404, msg("no Permission for this model"), R::permission_denied},
      {400, msg("context_length_exceeded"), R::context_length_exceeded},
      {400, msg("This model's maximum context length is 8192"), R::context_length_exceeded},
      {400, msg("Prompt Is Too Long: 300000 tokens"), R::context_length_exceeded},
      {400, msg("please reduce your prompt"), R::context_length_exceeded},
      {400, msg("content filter triggered"), R::content_filtered},
      {400, msg("SAFETY"), R::content_filtered},
      {400, msg("request blocked"), R::content_filtered},
      {400, R"({"error":{"code":"content_policy_violation"}})", R::content_filtered},
      {400, msg("Overloaded"), R::unavailable},
      {400, msg("service-unavailable"), R::unavailable},
      {400, msg("internal server error"), R::unavailable},
      {400, msg("model unavailable"), R::unavailable},
      {400, msg("fetch failed"), R::network},
      {400, msg("connect ECONNREFUSED"), R::network},
      {400, msg("getaddrinfo ENOTFOUND"), R::network},
      {400, msg("DEADLINE_EXCEEDED"), R::network},
      {400, msg("upstream timeout"), R::network},
      {400, msg("aborted"), R::network},
      {400, msg("network down"), R::network},
      {404, msg("nothing here"), R::not_found},
      {501, msg("nothing here"), R::bad_answer},
      {418, "", R::bad_answer},
  });
}

TEST(Refused, CodeAndMessageComeFromTheFirstFittingShape) {
  expect_all({
      // A string error is the message.
      {400, R"({"error":"Rate limit"})", R::rate_limited},
      // "code" that is not a string is passed over for "status".
      {400, R"({"error":{"code":400,"status":"UNAUTHENTICATED"}})", R::invalid_key},
      // Top-level fields when "error" is of another type.
      {400, R"({"error":5,"message":"overloaded"})", R::unavailable},
      {400, R"({"code":"unauthenticated"})", R::invalid_key},
      {400, R"(["permission"])", R::bad_answer},
      // The code is lower-cased with the full root mapping: "İ" becomes "i̇", not "i".
      {400, R"({"error":{"code":"PERMİSSİON"}})", R::bad_answer},
      {400, R"({"error":{"code":"PERMISSION"}})", R::permission_denied},
  });
}

TEST(Refused, ANonJsonBodyIsReadFromItsFirst4096BytesOnly) {
  std::string page(4095, 'x');
  page += "\xE2\x82";  // a sequence cut at the boundary
  page += "overloaded";
  EXPECT_EQ(refused(400, page), R::bad_answer);
  EXPECT_EQ(refused(404, "<html>Service Unavailable</html>"), R::unavailable);
  std::string early(4000, ' ');
  early += "blocked";
  EXPECT_EQ(refused(400, early), R::content_filtered);
  // Invalid bytes do not hide what follows them.
  EXPECT_EQ(refused(400, "\xFF\xFEtimeout"), R::network);
}

TEST(Refused, ABodyNestedPastTheReadersLimitIsNoJson) {
  auto nest = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  expect_all({
      // Read as text, its first 4096 bytes are only brackets.
      {400, R"({"extra":)" + nest(100000) + R"(,"error":{"message":"overloaded"}})", R::bad_answer},
      {404, std::string(8 << 20, '['), R::not_found},
      {400, R"({"extra":)" + nest(127) + R"(,"error":{"message":"overloaded"}})", R::unavailable},
  });
}

TEST(Loose, NeighboursMayBeOneWholeCharacterApart) {
  struct L {
    std::string_view text;
    std::vector<std::string_view> words;
    bool found;
  };
  for (const L& c : std::vector<L>{
           {"rate limit", {"rate", "limit"}, true},
           {"rate-limit", {"rate", "limit"}, true},
           {"ratelimit", {"rate", "limit"}, true},
           {"rate\xC3\xA9limit", {"rate", "limit"}, true},      // é is one character of two bytes
           {"rate\xE2\x80\x94limit", {"rate", "limit"}, true},  // — is one of three
           {"rate  limit", {"rate", "limit"}, false},
           {"generate limit", {"rate", "limit"}, true},  // the first word may start inside another
           {"rate x rate limit", {"rate", "limit"}, true},  // a later occurrence is tried
           {"apikey", {"api", "key"}, true},
           // Right after "too" is tried first; one character later must still be tried.
           {"toomany requests", {"too", "many", "requests"}, true},
           {"too  many requests", {"too", "many", "requests"}, false},
           {"rate", {"rate", "limit"}, false},
           {"anything", {"rate"}, false},
           {"rate", {"rate"}, true},
       })
    EXPECT_EQ(loose(c.text, std::span<const std::string_view>(c.words)), c.found) << c.text;
}

}  // namespace
}  // namespace orlumo_ai::error
