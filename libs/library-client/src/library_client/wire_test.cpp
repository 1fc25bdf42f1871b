#include "library_client/wire.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/testing/expected.hpp"
#include "library_client/token.hpp"

namespace library_client::wire {
namespace {

using base::testing::HoldsValue;

const std::string kId = "0123456789abcdef0123456789abcdef";
const std::string kTag = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
const std::string kCover = "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100";
const std::string kToken = "ab" + std::string(62, '7');

// A message the reader gives, or the words of its refusal; "" takes any refusal.
template <class M>
struct Case {
  const char* meaning;
  std::string body;
  std::optional<M> want;
  std::string refusal = "";
};

template <class M>
void check(const std::vector<Case<M>>& cases) {
  for (const Case<M>& c : cases) {
    const auto got = read<M>(c.body);
    if (c.want) {
      EXPECT_THAT(got, HoldsValue(*c.want)) << c.meaning;
    } else {
      ASSERT_FALSE(got) << c.meaning;
      if (!c.refusal.empty()) {
        EXPECT_EQ(got.error().message, c.refusal) << c.meaning;
      }
    }
  }
}

// The JSON text of each key of a summary; an empty text leaves the key out.
struct Keys {
  std::string id = "\"" + kId + "\"";
  std::string title = R"("Pay a bill")";
  std::string steps = "3";
  std::string updatedAt = R"("2024-05-01T10:00:00Z")";
  std::string etag = "\"" + kTag + "\"";
  std::string more = "";  // further members, each with its comma before it
};

// The GuideList the field tables read, without the list's own event reader.
base::json::Result<GuideList> table_read(std::string_view body) {
  const base::json::ReadOptions options{
      .duplicates_of_key = base::json::repeats_of<GuideList>(base::json::Duplicates::last_wins)};
  return base::json::decode<GuideList>(body, options);
}

// The list's reader and the tables' reader come to the same outcome.
void same_as_tables(const std::string& body, const std::string& refusal, const char* meaning) {
  const auto got = read<GuideList>(body);
  const auto table = table_read(body);
  ASSERT_EQ(got.has_value(), table.has_value()) << meaning;
  if (got) {
    EXPECT_EQ(*got, *table) << meaning;
  } else if (!refusal.empty()) {
    EXPECT_EQ(got.error().message, refusal) << meaning;
    EXPECT_EQ(table.error().message, refusal) << meaning;
  }
}

std::string summary(const Keys& k = {}) {
  std::string out;
  for (const auto& [key, text] : {std::pair<const char*, const std::string&>{"id", k.id},
                                  {"title", k.title},
                                  {"steps", k.steps},
                                  {"updatedAt", k.updatedAt},
                                  {"etag", k.etag}}) {
    if (text.empty()) continue;
    out += (out.empty() ? "" : ",") + std::string("\"") + key + "\":" + text;
  }
  return "{" + out + k.more + "}";
}

std::string in_quotes(const std::string& s) { return "\"" + s + "\""; }

GuideSummary summary_of(std::optional<Etag> cover = std::nullopt, std::uint32_t steps = 3) {
  return GuideSummary{*GuideId::parse(kId),   "Pay a bill",       steps,
                      "2024-05-01T10:00:00Z", *Etag::parse(kTag), cover};
}

std::vector<Case<GuideSummary>> summary_cases() {
  const std::string upper_id = "0123456789ABCDEF0123456789abcdef";
  std::string upper_tag = kTag;
  upper_tag[63] = 'F';
  const auto refused = std::nullopt;
  return {
      {"all keys", summary({.more = R"(,"coverHash":)" + in_quotes(kCover)}),
       summary_of(Etag::parse(kCover))},
      {"no coverHash", summary(), summary_of()},
      {"a null coverHash", summary({.more = R"(,"coverHash":null)"}), summary_of()},
      {"no steps and empty texts", summary({.title = R"("")", .steps = "0", .updatedAt = R"("")"}),
       GuideSummary{*GuideId::parse(kId), "", 0, "", *Etag::parse(kTag), std::nullopt}},
      {"the most steps", summary({.steps = "4294967295"}), summary_of(std::nullopt, 4294967295u)},
      {"unknown keys of any kind, repeated and nested",
       summary({.more = R"(,"x":1,"x":{"a":[1,{"b":2,"b":3}],"a":null},"Etag":"not read")"}), summary_of()},
      {"white space around", " \n\t" + summary() + "\r\n ", summary_of()},
      {"an id of 31 digits", summary({.id = in_quotes(kId.substr(1))}), refused, "not a guide id"},
      {"an id of 33 digits", summary({.id = in_quotes(kId + "0")}), refused, "not a guide id"},
      {"an id in upper case", summary({.id = in_quotes(upper_id)}), refused, "not a guide id"},
      {"an etag in upper case", summary({.etag = in_quotes(upper_tag)}), refused, "not an etag"},
      {"an etag in quotes", summary({.etag = in_quotes("\\\"" + kTag + "\\\"")}), refused, "not an etag"},
      {"a coverHash in upper case", summary({.more = R"(,"coverHash":)" + in_quotes(upper_tag)}), refused,
       "not an etag"},
      {"an empty coverHash", summary({.more = R"(,"coverHash":"")"}), refused, "not an etag"},
      {"steps of -1", summary({.steps = "-1"}), refused},
      {"steps of 2^32", summary({.steps = "4294967296"}), refused},
      {"steps of 3.0", summary({.steps = "3.0"}), refused},
      {"steps of 3e0", summary({.steps = "3e0"}), refused},
      {"steps as text", summary({.steps = R"("3")"}), refused},
      {"the etag given twice", summary({.more = R"(,"etag":)" + in_quotes(kTag)}), refused},
      {"no title", summary({.title = ""}), refused},
      {"no updatedAt", summary({.updatedAt = ""}), refused},
      {"no etag", summary({.etag = ""}), refused},
      {"a null title", summary({.title = "null"}), refused},
      {"an id that is a number", summary({.id = "7"}), refused},
      {"the array form", "[" + in_quotes(kId) + R"(,"Pay a bill",3,"",)" + in_quotes(kTag) + "]", refused},
      {"something after the value", summary() + "{}", refused},
      {"an empty body", "", refused},
  };
}

TEST(WireAnswers, GuideSummary) {
  check<GuideSummary>(summary_cases());
  // Inside a list, each summary is read by the list's own reader as the tables read it.
  for (const auto& c : summary_cases())
    same_as_tables(R"({"guides":[)" + c.body + "]}", c.refusal, c.meaning);
}

TEST(WireAnswers, GuideList) {
  const GuideList one{{summary_of()}};
  const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  const std::vector<Case<GuideList>> cases = {
      {"no guides", R"({"guides":[]})", GuideList{}},
      {"two guides", R"({"guides":[)" + summary() + "," + summary() + "]}",
       GuideList{{summary_of(), summary_of()}}},
      {"an unknown key beside", R"({"next":null,"guides":[)" + summary() + "]}", one},
      {"one summary with a bad id refuses the whole list",
       R"({"guides":[)" + summary() + "," + summary({.id = in_quotes(kId.substr(1))}) + "]}", std::nullopt,
       "not a guide id"},
      {"one summary with a bad etag refuses the whole list",
       R"({"guides":[)" + summary({.etag = in_quotes(kTag.substr(1))}) + "," + summary() + "]}", std::nullopt,
       "not an etag"},
      {"a summary repeating a key", R"({"guides":[)" + summary({.more = R"(,"id":)" + in_quotes(kId)}) + "]}",
       std::nullopt},
      {"guides given twice", R"({"guides":[],"guides":[]})", std::nullopt},
      {"no guides key", R"({})", std::nullopt},
      {"null guides", R"({"guides":null})", std::nullopt},
      {"a list alone", R"([])", std::nullopt},
      {"a text alone", R"("guides")", std::nullopt},
      {"guides that are an object", R"({"guides":{}})", std::nullopt},
      {"a summary that is a list", R"({"guides":[[]]})", std::nullopt},
      {"a summary that is a number", R"({"guides":[1]})", std::nullopt},
      {"an unknown key nested 126 deep", R"({"x":)" + nested(126) + R"(,"guides":[]})", GuideList{}},
      {"an unknown key nested 128 deep", R"({"x":)" + nested(128) + R"(,"guides":[]})", std::nullopt},
      {"a byte-order mark",
       "\xEF\xBB\xBF"
       R"({"guides":[]})",
       std::nullopt},
      {"a list not closed", R"({"guides":[)" + summary(), std::nullopt},
      {"something after the value", R"({"guides":[]} [])", std::nullopt},
  };
  check<GuideList>(cases);
  for (const auto& c : cases) same_as_tables(c.body, c.refusal, c.meaning);
}

// Lists made at random from known and unknown keys, values of every kind and repeats, read by
// both readers: the list's own event reader must come to what the tables come to, every time.
class ListMaker {
 public:
  explicit ListMaker(unsigned seed) : rng_(seed) {}

  std::string list() {
    std::vector<std::string> members;
    const int guides = pick(10) == 0 ? 0 : pick(12) == 0 ? 2 : 1;
    for (int i = 0; i < guides; ++i) {
      std::string items;
      if (pick(8) == 0) {
        items = value(2);
      } else {
        const int n = pick(4);
        for (int j = 0; j < n; ++j) items += (j > 0 ? "," : "") + summary();
        items = "[" + items + "]";
      }
      members.push_back(R"("guides":)" + items);
    }
    unknown(members);
    return object(members);
  }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  std::string value(int depth) {
    static const std::vector<std::string> kScalars = {"null",
                                                      "true",
                                                      "-1",
                                                      "0",
                                                      "7",
                                                      "4294967295",
                                                      "4294967296",
                                                      "18446744073709551616",
                                                      "3.0",
                                                      "1e2",
                                                      "-0",
                                                      in_quotes(kId),
                                                      in_quotes(kTag),
                                                      R"("X")",
                                                      R"("")"};
    if (depth > 0 && pick(4) == 0) {
      return pick(2) == 0 ? "[" + value(depth - 1) + "," + value(depth - 1) + "]"
                          : R"({"a":)" + value(depth - 1) + R"(,"a":)" + value(depth - 1) + "}";
    }
    return kScalars[static_cast<std::size_t>(pick(static_cast<int>(kScalars.size())))];
  }

  std::string summary() {
    if (pick(15) == 0) return value(1);
    const std::vector<std::pair<std::string, std::string>> right = {
        {"id", in_quotes(kId)},    {"title", R"("t")"},
        {"steps", "12"},           {"updatedAt", R"("u")"},
        {"etag", in_quotes(kTag)}, {"coverHash", pick(2) == 0 ? "null" : in_quotes(kCover)}};
    std::vector<std::string> members;
    for (const auto& [key, good] : right) {
      const int times = pick(12) == 0 ? 0 : pick(20) == 0 ? 2 : 1;
      for (int t = 0; t < times; ++t)
        members.push_back(in_quotes(key) + ":" + (pick(6) == 0 ? value(1) : good));
    }
    unknown(members);
    return object(members);
  }

  void unknown(std::vector<std::string>& members) {
    const int n = pick(3);
    for (int i = 0; i < n; ++i) members.push_back(in_quotes(pick(2) == 0 ? "x" : "Id") + ":" + value(2));
  }

  std::string object(std::vector<std::string>& members) {
    std::shuffle(members.begin(), members.end(), rng_);
    std::string out;
    for (const auto& m : members) out += (out.empty() ? "" : ",") + m;
    return "{" + out + "}";
  }

  std::mt19937 rng_;
};

TEST(WireAnswers, GuideListReadsAsTheTablesDo) {
  ListMaker maker(20240501);
  int read_whole = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::string body = maker.list();
    const auto got = read<GuideList>(body);
    const auto table = table_read(body);
    ASSERT_EQ(got.has_value(), table.has_value()) << body;
    if (got) {
      EXPECT_EQ(*got, *table) << body;
      ++read_whole;
    }
  }
  // The maker must reach both outcomes often enough to say something.
  EXPECT_GT(read_whole, 300);
  EXPECT_LT(read_whole, 2700);
}

TEST(WireAnswers, PairResponse) {
  check<PairResponse>({
      {"a token and a server name", R"({"token":"t","serverName":"Office"})", PairResponse{"t", "Office"}},
      {"no server name", R"({"token":"t"})", PairResponse{"t", std::nullopt}},
      {"a null server name", R"({"token":"t","serverName":null})", PairResponse{"t", std::nullopt}},
      {"an unknown key", R"({"token":"t","expires":[1,2]})", PairResponse{"t", std::nullopt}},
      {"no token", R"({"serverName":"Office"})", std::nullopt},
      {"the token twice", R"({"token":"t","token":"t"})", std::nullopt},
      {"a null token", R"({"token":null})", std::nullopt},
      {"a server name that is a number", R"({"token":"t","serverName":5})", std::nullopt},
  });
}

TEST(WireAnswers, JoinStarted) {
  check<JoinStarted>({
      {"all three", R"({"request":"r","serverName":"s","serverNonce":"n"})", JoinStarted{"r", "s", "n"}},
      {"no server name", R"({"request":"r","serverNonce":"n"})", std::nullopt},
      {"no nonce", R"({"request":"r","serverName":"s"})", std::nullopt},
      {"a null request", R"({"request":null,"serverName":"s","serverNonce":"n"})", std::nullopt},
  });
}

TEST(WireAnswers, JoinAnswer) {
  const JoinAnswer waiting{JoinAnswer::Waiting{}};
  check<JoinAnswer>({
      {"waiting", R"({"state":"waiting"})", waiting},
      {"waiting, whatever other keys it has",
       R"({"token":1,"state":"waiting","token":{"x":2},"deviceName":null,"deviceName":[]})", waiting},
      {"let in", R"({"state":"letIn","token":"t","deviceName":"Desk"})",
       JoinAnswer{JoinAnswer::LetIn{"t", "Desk"}}},
      {"let in, an unknown key", R"({"deviceName":"Desk","extra":true,"token":"t","state":"letIn"})",
       JoinAnswer{JoinAnswer::LetIn{"t", "Desk"}}},
      {"let in without a device name", R"({"state":"letIn","token":"t"})", std::nullopt},
      {"let in without a token", R"({"state":"letIn","deviceName":"Desk"})", std::nullopt},
      {"let in with the token twice", R"({"state":"letIn","token":"t","token":"t","deviceName":"Desk"})",
       std::nullopt},
      {"the state twice", R"({"state":"waiting","state":"waiting"})", std::nullopt},
      {"another state", R"({"state":"denied"})", std::nullopt},
      {"a state in another case", R"({"state":"Waiting"})", std::nullopt},
      {"a null state", R"({"state":null})", std::nullopt},
      {"an empty object", R"({})", std::nullopt},
      {"a bare text", R"("waiting")", std::nullopt},
      {"something after the value", R"({"state":"waiting"} x)", std::nullopt},
  });
}

TEST(WireAnswers, InvitationResponse) {
  check<InvitationResponse>({
      {"no time left", R"({"code":"c","expiresIn":0})", InvitationResponse{"c", 0}},
      {"the largest time", R"({"code":"c","expiresIn":18446744073709551615})",
       InvitationResponse{"c", 18446744073709551615u}},
      {"2^64", R"({"code":"c","expiresIn":18446744073709551616})", std::nullopt},
      {"-1", R"({"code":"c","expiresIn":-1})", std::nullopt},
      {"a fraction", R"({"code":"c","expiresIn":1.5})", std::nullopt},
      {"no expiresIn", R"({"code":"c"})", std::nullopt},
      {"a null expiresIn", R"({"code":"c","expiresIn":null})", std::nullopt},
  });
}

TEST(WireAnswers, InvitationProofAndErrorBody) {
  check<InvitationProof>({
      {"a proof", R"({"proof":"p"})", InvitationProof{"p"}},
      {"no proof", R"({"detail":"p"})", std::nullopt},
  });
  check<ErrorBody>({
      {"a code and a detail", R"({"code":"rate-limited","detail":"Try later."})",
       ErrorBody{"rate-limited", "Try later."}},
      {"a null detail", R"({"code":"join-denied","detail":null})", ErrorBody{"join-denied", std::nullopt}},
      {"no code", R"({"detail":"x"})", std::nullopt},
      {"the code twice", R"({"code":"a","code":"b"})", std::nullopt},
  });
}

TEST(WireRequests, WrittenCompactInKeyOrder) {
  EXPECT_THAT(written(PairRequest{"ABCDEFGHJKMN", "Desk"}),
              HoldsValue(std::string(R"({"code":"ABCDEFGHJKMN","deviceName":"Desk"})")));
  EXPECT_THAT(written(JoinRequest{"Ren\xC3\xA9's \"Mac\"", kTag}),
              HoldsValue(R"({"deviceName":"Ren)"
                         "\xC3\xA9"
                         R"('s \"Mac\"","commitment":")" +
                         kTag + "\"}"));
  EXPECT_THAT(written(JoinWait{kTag}), HoldsValue(R"({"nonce":")" + kTag + "\"}"));
  EXPECT_THAT(written(InvitationProofRequest{kTag, kCover}),
              HoldsValue(R"({"lookup":")" + kTag + R"(","nonce":")" + kCover + "\"}"));
  EXPECT_EQ(written(PairRequest{"ABCDEFGHJKMN", "bad \xFF"}),
            std::unexpected(error::Error{error::Error::Malformed{}}));
  // A server reads them back with the same tables.
  EXPECT_THAT(read<JoinRequest>(*written(JoinRequest{"Desk", kTag})), HoldsValue(JoinRequest{"Desk", kTag}));
}

TEST(WireRules, Names) {
  struct Case {
    const char* meaning;
    std::string name;
    bool device;
    bool server;
  };
  const std::string sixty_four = std::string(63, 'a') + "\xC3\xA9";  // 64 code points, 65 bytes
  const std::vector<Case> cases = {
      {"a plain name", "Front Desk", true, true},
      {"spaces around", "  Front Desk \t", true, true},
      {"no-break spaces around",
       "\xC2\xA0"
       "Desk\xE2\x80\x83",
       true, true},
      {"64 code points", sixty_four, true, true},
      {"65 code points", sixty_four + "b", false, false},
      {"64 code points and spaces around", "  " + sixty_four + "  ", true, true},
      {"a bell character", "Desk\a", false, false},
      {"a DEL", "Desk\x7F", false, false},
      {"a C1 control", "Desk\xC2\x85x", false, false},
      {"U+00A0 inside",
       "Front\xC2\xA0"
       "Desk",
       true, true},
      {"empty", "", false, false},
      {"spaces only", "   ", false, false},
      {"a full stop", "desk.local", true, false},
      {"bytes that are not UTF-8", "Desk\xFF", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_device_name(c.name), c.device) << c.meaning;
    EXPECT_EQ(is_server_name(c.name), c.server) << c.meaning;
  }
}

TEST(WireRules, ErrorCodesAndRequestIds) {
  struct Case {
    std::string code;
    bool passes;
  };
  const std::vector<Case> codes = {
      {"device-name-taken", true},
      {"a", true},
      {std::string(40, 'z'), true},
      {std::string(41, 'z'), false},
      {"", false},
      {"-rate", false},
      {"rate-Limited", false},
      {"rate2", false},
      {"rate_limited", false},
      {"r\xC3\xA9", false},
      {"rate limited", false},
      {"rate-", true},
  };
  for (const Case& c : codes) EXPECT_EQ(is_error_code(c.code), c.passes) << '"' << c.code << '"';

  EXPECT_TRUE(is_join_request(kId));
  EXPECT_FALSE(is_join_request("0123456789ABCDEF0123456789ABCDEF"));
  EXPECT_FALSE(is_join_request(kId.substr(1)));
  EXPECT_FALSE(is_join_request(kId + "0"));
}

TEST(WireRules, SixtyFourLowerCaseDigits) {
  struct Case {
    const char* meaning;
    std::string text;
    bool passes;
  };
  std::string one_upper = kTag;
  one_upper[20] = 'A';
  const std::vector<Case> cases = {
      {"64 lower-case digits", kTag, true},
      {"one upper-case digit", one_upper, false},
      {"63 digits", kTag.substr(1), false},
      {"65 digits", kTag + "0", false},
      {"a g", kTag.substr(1) + "g", false},
      {"a space", kTag.substr(1) + " ", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bytes_32(c.text).has_value(), c.passes) << c.meaning;
    EXPECT_EQ(token::DeviceToken::make(c.text).has_value(), c.passes) << c.meaning;
    EXPECT_EQ(Etag::parse(c.text).has_value(), c.passes) << c.meaning;
  }
  const Bytes32 read = *bytes_32(kTag);
  EXPECT_EQ(read[0], 0x00);
  EXPECT_EQ(read[1], 0x11);
  EXPECT_EQ(read[31], 0xff);
  EXPECT_EQ(hex(read), kTag);
  EXPECT_EQ(Etag::of_digest(read).text(), kTag);
  EXPECT_EQ(token::DeviceToken::make(kToken)->text(), kToken);
}

TEST(WireRules, IdsAndPaths) {
  EXPECT_EQ(GuideId::parse(kId)->text(), kId);
  for (const std::string& bad :
       {kId.substr(1), kId + "a", std::string("0123456789ABCDEF0123456789abcdef"), std::string()}) {
    EXPECT_EQ(GuideId::parse(bad), std::nullopt) << bad;
  }
  EXPECT_EQ(guide_path(*GuideId::parse(kId)), "/v1/guides/" + kId);
  EXPECT_EQ(join_path(kId), "/v1/join/" + kId);
  EXPECT_EQ(Etag::parse(kTag)->header(), "\"" + kTag + "\"");
  EXPECT_EQ(pqz_media_type(), "application/vnd.travoline.pqz+zip");
  EXPECT_EQ(hex(std::vector<std::uint8_t>{0x0a, 0xf0, 0x00}), "0af000");
  EXPECT_EQ(hex(std::vector<std::uint8_t>{}), "");
}

}  // namespace
}  // namespace library_client::wire
