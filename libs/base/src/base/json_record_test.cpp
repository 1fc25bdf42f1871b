#include <gtest/gtest.h>

#include <string>

#include "base/json.hpp"

namespace {

namespace j = base::json;

j::Value parse(std::string_view text) { return j::parse(text).value(); }

enum class Channel { email, phone };

struct Guide {
  std::string title;
  std::optional<std::uint32_t> count;
  bool pinned = false;
  std::uint8_t level = 1;
  Channel channel = Channel::email;
};

const j::Reader<Channel> kChannel = j::enum_of<Channel>({{"email", Channel::email}, {"phone", Channel::phone}});

j::Result<Guide> read_guide(const j::Value& v, j::Unknown unknown = j::Unknown::skip, std::size_t least = 0) {
  j::RecordShape shape{"Guide", {"title", "count", "pinned", "level", "channel"}, unknown, true, least};
  auto r = j::Record::open(v, shape);
  if (!r) return std::unexpected(r.error());
  Guide g;
  auto title = r->required<std::string>("title", j::as_string);
  if (!title) return std::unexpected(title.error());
  g.title = *title;
  auto count = r->optional<std::uint32_t>("count", j::as_u32);
  if (!count) return std::unexpected(count.error());
  g.count = *count;
  auto pinned = r->defaulted<bool>("pinned", j::as_bool, false);
  if (!pinned) return std::unexpected(pinned.error());
  g.pinned = *pinned;
  auto level = r->or_default<std::uint8_t>("level", j::as_u8, 1);
  if (!level) return std::unexpected(level.error());
  g.level = *level;
  auto channel = r->defaulted<Channel>("channel", kChannel, Channel::email);
  if (!channel) return std::unexpected(channel.error());
  g.channel = *channel;
  return g;
}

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
      {"array too short", R"(["t",5])", "invalid length 2, expected struct Guide with 5 elements"},
      {"array too long", R"(["t",5,true,3,"phone",1])", "invalid length 6, expected struct Guide with 5 elements"},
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

TEST(JsonRecord, ArrayFormWithLeast) {
  auto g = read_guide(parse(R"(["t"])"), j::Unknown::skip, 1);
  ASSERT_TRUE(g) << g.error().message;
  EXPECT_EQ(g->level, 1);
  auto none = read_guide(parse(R"([])"), j::Unknown::skip, 1);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "invalid length 0, expected struct Guide with 1 to 5 elements");
}

TEST(JsonRecord, ArrayFormCanBeOff) {
  j::RecordShape shape{"Point", {"x", "y"}, j::Unknown::skip, false};
  auto r = j::Record::open(parse("[1,2]"), shape);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "invalid type: sequence, expected struct Point");
}

TEST(JsonRecord, UnknownPolicies) {
  const j::Value v = parse(R"({"x":1,"zed":{"a":[1]},"y":2})");
  j::RecordShape refuse{"Point", {"x", "y"}, j::Unknown::refuse};
  auto r = j::Record::open(v, refuse);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "unknown field `zed`, expected one of `x`, `y`");

  j::RecordShape carry{"Point", {"x", "y"}, j::Unknown::carry};
  auto c = j::Record::open(v, carry);
  ASSERT_TRUE(c);
  EXPECT_EQ(j::write(c->carried()).value(), R"({"zed":{"a":[1]}})");
  EXPECT_EQ(c->required<std::uint64_t>("y", j::as_u64).value(), 2u);

  j::RecordShape skip{"Point", {"x", "y"}};
  auto s = j::Record::open(v, skip);
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->carried().empty());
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

TEST(JsonRecord, ReadTextParsesStrictlyThenReads) {
  const base::json::Reader<std::uint32_t> n = [](const base::json::Value& v) { return base::json::as_u32(v); };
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
  for (const auto& c : cases) EXPECT_EQ(base::json::read_text(c.text, n).has_value(), c.ok) << c.why;

  const base::json::Reader<base::json::Value> any = base::json::as_object;
  EXPECT_FALSE(base::json::read_text(R"({"a":1,"a":2})", any)) << "a repeated key, refused by default";
  base::json::ReadOptions last;
  last.duplicates = base::json::Duplicates::last_wins;
  EXPECT_EQ(base::json::read_text(R"({"a":1,"a":2})", any, last).value().at("a"), 2);
}

TEST(JsonReadText, AsTheCallersErrorKeepsTheMessage) {
  struct Failure {
    std::string message;
  };
  const base::json::Reader<std::uint32_t> n = base::json::as_u32;
  EXPECT_EQ(base::json::read_text_as<Failure>("7", n).value(), 7u);
  for (const char* text : {"7.0", "7 8"}) {
    const auto plain = base::json::read_text(text, n);
    const auto as = base::json::read_text_as<Failure>(text, n);
    ASSERT_FALSE(plain);
    ASSERT_FALSE(as);
    EXPECT_EQ(as.error().message, plain.error().message) << text;
  }
}

}  // namespace
