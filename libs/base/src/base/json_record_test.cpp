#include <gtest/gtest.h>

#include <string>

#include "base/json.hpp"
#include "base/json_fields.hpp"

namespace {

namespace j = base::json;

j::Value parse(std::string_view text) { return j::parse(text).value(); }

}  // namespace

namespace fixture_record {

namespace j = base::json;

enum class Channel { email, phone };
constexpr auto names_of(Channel) {
  return base::names<Channel>({{Channel::email, "email"}, {Channel::phone, "phone"}});
}

struct Guide {
  std::string title;
  std::optional<std::uint32_t> count;
  bool pinned = false;
  std::uint8_t level = 1;
  Channel channel = Channel::email;
};

const j::Fields<Guide>& json_fields(std::type_identity<Guide>) {
  static const j::Fields<Guide> kFields{
      "Guide",
      {
          j::field("title", &Guide::title),
          j::field("count", &Guide::count),
          j::field("pinned", &Guide::pinned, {.presence = j::Presence::defaulted}),
          j::field("level", &Guide::level, {.presence = j::Presence::or_default}),
          j::field("channel", &Guide::channel, {.presence = j::Presence::defaulted}),
      }};
  return kFields;
}

struct Point {
  std::uint64_t x = 0;
  std::uint64_t y = 0;
};

const j::Fields<Point>& json_fields(std::type_identity<Point>) {
  static const j::Fields<Point> kFields{"Point", {j::field("x", &Point::x), j::field("y", &Point::y)}};
  return kFields;
}

}  // namespace fixture_record

namespace {

using fixture_record::Channel;
using fixture_record::Guide;

j::Result<Guide> read_guide(const j::Value& v) { return j::read<Guide>(v); }

TEST(JsonRecord, FieldTable) {
  struct Case {
    const char* meaning;
    const char* text;
    std::string error;  // empty: reads
    std::optional<std::uint32_t> count = std::nullopt;
    bool pinned = false;
    std::uint8_t level = 1;
    Channel channel = Channel::email;
  };
  const std::vector<Case> cases = {
      {"only required", R"({"title":"t"})", ""},
      {"required missing", R"({"count":1})", "missing field `title`"},
      {"required null goes to the reader", R"({"title":null})", "invalid type: null, expected a string"},
      {"optional null is none", R"({"title":"t","count":null})", ""},
      {"optional present", R"({"title":"t","count":7})", "", 7},
      {"optional wrong type", R"({"title":"t","count":"7"})", "invalid type: string \"7\", expected u32"},
      {"float is not an integer", R"({"title":"t","count":3.0})", "invalid type: floating point `3.0`, expected u32"},
      {"u32 overflow", R"({"title":"t","count":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {"negative for unsigned", R"({"title":"t","count":-1})", "invalid value: integer `-1`, expected u32"},
      {"defaulted present", R"({"title":"t","pinned":true})", "", std::nullopt, true},
      {"defaulted null refused", R"({"title":"t","pinned":null})", "invalid type: null, expected a boolean"},
      {"or_default null", R"({"title":"t","level":null})", ""},
      {"u8 edge", R"({"title":"t","level":255})", "", std::nullopt, false, 255},
      {"u8 overflow", R"({"title":"t","level":256})", "invalid value: integer `256`, expected u8"},
      {"enum as string", R"({"title":"t","channel":"phone"})", "", std::nullopt, false, 1, Channel::phone},
      {"enum as single-key object", R"({"title":"t","channel":{"phone":null}})", "", std::nullopt, false, 1,
       Channel::phone},
      {"enum unknown name", R"({"title":"t","channel":"fax"})", "unknown variant `fax`, expected one of `email`, `phone`"},
      {"enum object with a value", R"({"title":"t","channel":{"phone":1}})",
       "invalid type: integer `1`, expected unit variant"},
      {"enum object with two keys", R"({"title":"t","channel":{"phone":null,"email":null}})",
       "invalid type: map, expected a variant name"},
      {"enum null refused", R"({"title":"t","channel":null})", "invalid type: null, expected a variant name"},
      {"unknown skipped", R"({"title":"t","extra":1})", ""},
      {"array form", R"(["t",5,true,3,"phone"])", "", 5, true, 3, Channel::phone},
      {"array form nulls", R"(["t",null,false,null,"email"])", ""},
      {"array form to the last field it must reach", R"(["t",5])", "", 5},
      {"array too short", R"(["t"])", "invalid length 1, expected struct Guide with 2 to 5 elements"},
      {"array too long", R"(["t",5,true,3,"phone",1])", "invalid length 6, expected struct Guide with 2 to 5 elements"},
      {"not a record", R"("t")", "invalid type: string \"t\", expected struct Guide"},
  };
  for (const auto& c : cases) {
    auto g = read_guide(parse(c.text));
    if (c.error.empty()) {
      ASSERT_TRUE(g) << c.meaning << ": " << g.error().message;
      EXPECT_EQ(g->title, "t") << c.meaning;
      EXPECT_EQ(g->count, c.count) << c.meaning;
      EXPECT_EQ(g->pinned, c.pinned) << c.meaning;
      EXPECT_EQ(g->level, c.level) << c.meaning;
      EXPECT_EQ(g->channel, c.channel) << c.meaning;
    } else {
      ASSERT_FALSE(g) << c.meaning;
      EXPECT_EQ(g.error().message, c.error) << c.meaning;
    }
  }
}

TEST(JsonRecord, ArrayFormCanBeOff) {
  static const j::Fields<fixture_record::Point> kNoArray{
      "Point",
      {j::field("x", &fixture_record::Point::x), j::field("y", &fixture_record::Point::y)},
      {.array_form = false}};
  auto r = kNoArray.read(parse("[1,2]"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "invalid type: sequence, expected struct Point");
}

TEST(JsonRecord, UnknownPolicies) {
  const j::Value v = parse(R"({"x":1,"zed":{"a":[1]},"y":2})");
  static const j::Fields<fixture_record::Point> kRefusing{
      "Point",
      {j::field("x", &fixture_record::Point::x), j::field("y", &fixture_record::Point::y)},
      {.unknown = j::Unknown::refuse}};
  auto r = kRefusing.read(v);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "unknown field `zed`, expected one of `x`, `y`");
  auto s = j::read<fixture_record::Point>(v);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->y, 2u);
}

TEST(JsonRecord, ListOfTable) {
  auto small = j::list_of<std::uint32_t>(j::as_u32, 1, 3);
  auto any = j::list_of<std::string>(j::as_string);
  struct Case {
    const char* meaning;
    const j::Reader<std::vector<std::uint32_t>>* reader;
    const char* text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"in bounds", &small, "[1,2]", ""},
      {"too few", &small, "[]", "invalid length 0, expected 1 to 3 elements"},
      {"too many", &small, "[1,2,3,4]", "invalid length 4, expected 1 to 3 elements"},
      {"null refused", &small, "null", "invalid type: null, expected a sequence"},
      {"bad element", &small, "[1,-2]", "invalid value: integer `-2`, expected u32"},
  };
  for (const auto& c : cases) {
    auto r = (*c.reader)(parse(c.text));
    if (c.error.empty()) {
      EXPECT_TRUE(r) << c.meaning;
    } else {
      ASSERT_FALSE(r) << c.meaning;
      EXPECT_EQ(r.error().message, c.error) << c.meaning;
    }
  }
  EXPECT_EQ(any(parse(R"(["a","b"])")).value(), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(any(parse("[]")).value().empty());
}

TEST(JsonRecord, SignedReaders) {
  EXPECT_EQ(j::as_i32(parse("-2147483648")).value(), INT32_MIN);
  EXPECT_FALSE(j::as_i32(parse("2147483648")));
  EXPECT_EQ(j::as_i32(parse("-2147483649")).error().message, "invalid value: integer `-2147483649`, expected i32");
  EXPECT_EQ(j::as_i64(parse("-0")).value(), 0);
  EXPECT_FALSE(j::as_u32(parse("-0")));
  EXPECT_EQ(j::as_bool(parse("1")).error().message, "invalid type: integer `1`, expected a boolean");
  EXPECT_EQ(j::as_object(parse("[]")).error().message, "invalid type: sequence, expected a map");
}

}  // namespace

namespace {

TEST(JsonRecord, DecodeParsesStrictlyThenReads) {
  struct Case {
    const char* why;
    const char* text;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"an integer", "7", true},
      {"a float refused by the reader", "7.0", false},
      {"not JSON", "7 8", false},
  };
  for (const auto& c : cases) EXPECT_EQ(base::json::decode<std::uint32_t>(c.text).has_value(), c.ok) << c.why;

  EXPECT_FALSE(base::json::decode<base::json::Value>(R"({"a":1,"a":2})")) << "a repeated key, refused by default";
  base::json::ReadOptions last;
  last.duplicates = base::json::Duplicates::last_wins;
  EXPECT_EQ(base::json::decode<base::json::Value>(R"({"a":1,"a":2})", last).value().at("a"), 2);
  EXPECT_EQ(base::json::decode<std::uint32_t>("7 8").error().message,
            base::json::parse("7 8").error().message) << "a parse failure in the parser's words";
}

}  // namespace
