#include "base/json_fields.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "base/testing/expected.hpp"

namespace fixture {

namespace json = base::json;

enum class Channel { email, phone };
constexpr auto names_of(Channel) {
  return base::names<Channel>({{Channel::email, "email"}, {Channel::phone, "phone"}});
}

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Contact {
  std::string title;
  std::optional<std::uint32_t> age;   // must be reached by the array form
  Channel channel = Channel::email;   // may end the array form
  std::optional<std::string> nick;    // may end it too
  bool quiet = false;                 // null is the default too
  std::vector<Point> points;
  std::optional<Point> pin;
  std::map<std::string, std::uint64_t> counts;
  bool operator==(const Contact&) const = default;
};

const json::Fields<Point>& json_fields(std::type_identity<Point>) {
  static const json::Fields<Point> fields{"Point",
                                          {json::field("x", &Point::x), json::field("y", &Point::y)},
                                          {.unknown = json::Unknown::refuse, .non_finite = json::NonFinite::zeroed}};
  return fields;
}

const json::Fields<Contact>& json_fields(std::type_identity<Contact>) {
  static const json::Fields<Contact> fields{
      "Contact",
      {
          json::field("title", &Contact::title),
          json::field("age", &Contact::age),
          json::field("channel", &Contact::channel, {.presence = json::Presence::defaulted}),
          json::field("nick", &Contact::nick,
                      {.presence = json::Presence::omissible, .written = json::Written::unless_default}),
          json::field("quiet", &Contact::quiet,
                      {.presence = json::Presence::or_default, .written = json::Written::unless_default}),
          json::field("points", &Contact::points, {.presence = json::Presence::defaulted}),
          json::field("pin", &Contact::pin, {.presence = json::Presence::omissible}),
          json::field("counts", &Contact::counts, {.presence = json::Presence::defaulted}),
      },
      {.repeats = json::Repeats::declared_refused, .non_finite = json::NonFinite::zeroed}};
  return fields;
}

struct Dot {
  double x = 0;
};
struct Line {
  double x1 = 0;
  double x2 = 0;
};
using Shape = std::variant<Dot, Line>;

const json::Fields<Dot>& json_fields(std::type_identity<Dot>) {
  static const json::Fields<Dot> fields{"Dot", {json::tag<Dot>("type", "dot"), json::field("x", &Dot::x)}};
  return fields;
}
const json::Fields<Line>& json_fields(std::type_identity<Line>) {
  static const json::Fields<Line> fields{
      "Line", {json::tag<Line>("type", "line"), json::field("x1", &Line::x1), json::field("x2", &Line::x2)}};
  return fields;
}

}  // namespace fixture

namespace {

using base::json::Value;
using base::testing::HoldsError;
using base::testing::HoldsValue;
using fixture::Contact;

base::json::Result<Contact> read(std::string_view text) { return base::json::decode<Contact>(text); }

TEST(JsonFields, ReadsEachPresence) {
  struct Case {
    const char* what;
    const char* text;
    Contact want;
  };
  const Case cases[] = {
      {"only what is required", R"({"title":"a"})", {.title = "a"}},
      {"null optionals and defaults", R"({"title":"a","age":null,"nick":null,"quiet":null,"pin":null})",
       {.title = "a"}},
      {"every field",
       R"({"title":"a","age":3,"channel":"phone","nick":"n","quiet":true,"points":[{"x":1,"y":2}],"pin":[5,6],"counts":{"k":7}})",
       {.title = "a",
        .age = 3,
        .channel = fixture::Channel::phone,
        .nick = "n",
        .quiet = true,
        .points = {{1, 2}},
        .pin = fixture::Point{5, 6},
        .counts = {{"k", 7}}}},
      {"array form to the last field it must reach", R"(["a",null])", {.title = "a"}},
      {"array form with more", R"(["a",4,{"phone":null}])", {.title = "a", .age = 4, .channel = fixture::Channel::phone}},
      {"unknown keys skipped", R"({"title":"a","zed":1})", {.title = "a"}},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(read(c.text), HoldsValue(c.want)) << c.what;
  }
}

TEST(JsonFields, RefusesInTheReadersWords) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {R"({})", "missing field `title`"},
      {R"({"title":"a","channel":null})", "invalid type: null, expected a variant name"},
      {R"({"title":"a","age":1,"quiet":true,"channel":"email","nick":null,"pin":null,"points":[],"counts":null})",
       "invalid type: null, expected a map"},
      {R"({"title":"a","quiet":null,"points":null})", "invalid type: null, expected a sequence"},
      {R"({"title":"a","channel":"fax"})", "unknown variant `fax`, expected one of `email`, `phone`"},
      {R"({"title":"a","age":-1})", "invalid value: integer `-1`, expected u32"},
      {R"(["a"])", "invalid length 1, expected struct Contact with 2 to 8 elements"},
      {R"("a")", "invalid type: string \"a\", expected struct Contact"},
      {R"({"title":"a","pin":{"x":1,"y":2,"z":3}})", "unknown field `z`, expected one of `x`, `y`"},
      {R"({"title":"a","counts":[]})", "invalid type: sequence, expected a map"},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(read(c.text), HoldsError(testing::Field(&base::json::Error::message, c.message))) << c.text;
  }
}

TEST(JsonFields, CountsComeFromTheTable) {
  const auto& f = base::json::fields_of<Contact>();
  EXPECT_EQ(f.least(), 2u) << "the array form must reach `age`";
  EXPECT_EQ(f.most(), 8u);
  EXPECT_EQ(base::json::fields_of<fixture::Point>().least(), 2u);
}

TEST(JsonFields, ReadsIntoAStartValue) {
  Contact start{.title = "old", .channel = fixture::Channel::phone, .quiet = true};
  auto v = base::json::parse(R"({"title":"new"})");
  ASSERT_TRUE(v);
  ASSERT_THAT(base::json::fields_of<Contact>().read_into(*v, start), HoldsValue());
  EXPECT_EQ(start.title, "new");
  EXPECT_EQ(start.channel, fixture::Channel::phone) << "a missing defaulted field keeps the start value";
  EXPECT_TRUE(start.quiet);
}

TEST(JsonFields, WritesSortedAndInTableOrder) {
  // A map's keys come out in byte order in either form, each once.
  Contact c{.title = "t", .age = 2, .points = {{1.5, 2}}, .counts = {{"b", 2}, {"B", 3}, {"a", 1}}};
  EXPECT_EQ(
      base::json::write(base::json::to_ordered(c)).value(),
      R"({"title":"t","age":2,"channel":"email","points":[{"x":1.5,"y":2.0}],"pin":null,"counts":{"B":3,"a":1,"b":2}})");
  EXPECT_EQ(
      base::json::write(base::json::to_value(c)).value(),
      R"({"age":2,"channel":"email","counts":{"B":3,"a":1,"b":2},"pin":null,"points":[{"x":1.5,"y":2.0}],"title":"t"})");
  c.nick = "n";
  c.quiet = true;
  EXPECT_TRUE(base::json::to_value(c).contains("nick")) << "written once it differs from the default";
  EXPECT_TRUE(base::json::to_value(c).contains("quiet"));
}

TEST(JsonFields, WritesWhatIsNotFiniteAsZeroOrNull) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Contact c{.title = "t", .points = {{nan, 1}}, .pin = fixture::Point{1, nan}};
  auto v = base::json::to_value(c);
  EXPECT_EQ(v["points"][0]["x"], Value(0.0)) << "a required number";
  EXPECT_TRUE(v["pin"].is_null()) << "an optional record holding one";
}

TEST(JsonFields, WritesVariantsAsTheirAlternative) {
  std::vector<fixture::Shape> shapes{fixture::Dot{1}, fixture::Line{2, 3}};
  EXPECT_EQ(base::json::write(base::json::to_ordered(shapes)).value(),
            R"([{"type":"dot","x":1.0},{"type":"line","x1":2.0,"x2":3.0}])");
}

TEST(JsonFields, RepeatedKeysFollowTheTables) {
  base::json::ReadOptions options;
  options.duplicates_of_key = base::json::repeats_of<Contact>(base::json::Duplicates::last_wins);
  struct Case {
    const char* what;
    const char* text;
    bool reads;
  };
  const Case cases[] = {
      {"a declared key", R"({"title":"a","title":"b"})", false},
      {"an undeclared key", R"({"title":"a","zed":1,"zed":2})", true},
      {"in a nested record (refused by default)", R"({"title":"a","pin":{"x":1,"x":2,"y":0}})", false},
      {"in a list's record by place", R"(["a",null,"email",null,null,[{"y":1,"y":2,"x":0}]])", false},
      {"in a map", R"({"title":"a","counts":{"k":1,"k":2}})", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::json::decode<Contact>(c.text, options).has_value(), c.reads) << c.what;
  }
}

}  // namespace

namespace fixture {

// A field whose kind has no reader or writer of its own names both.
struct Tagged {
  std::variant<std::string, std::uint64_t> value;
};
json::Result<std::variant<std::string, std::uint64_t>> read_either(const json::Value& v) {
  if (v.is_string()) return v.get<std::string>();
  auto n = json::as_u64(v);
  if (!n) return std::unexpected(n.error());
  return *n;
}
json::Value write_either(const std::variant<std::string, std::uint64_t>& v) {
  return std::visit([](const auto& x) { return json::Value(x); }, v);
}
const json::Fields<Tagged>& json_fields(std::type_identity<Tagged>) {
  static const json::Fields<Tagged> fields{
      "Tagged", {json::field("value", &Tagged::value, {.read = read_either, .write = write_either})}};
  return fields;
}

}  // namespace fixture

namespace {

TEST(JsonFields, AFieldMayNameItsOwnReaderAndWriter) {
  auto read = base::json::decode<fixture::Tagged>(R"({"value":7})");
  ASSERT_THAT(read, HoldsValue());
  EXPECT_EQ(std::get<std::uint64_t>(read->value), 7u);
  EXPECT_EQ(base::json::write(base::json::to_value(fixture::Tagged{"x"})).value(), R"({"value":"x"})");
}

}  // namespace

namespace fixture {

struct NoEquals {
  std::uint32_t n = 0;
};
struct Holder {
  std::vector<NoEquals> items;
};
const json::Fields<NoEquals>& json_fields(std::type_identity<NoEquals>) {
  static const json::Fields<NoEquals> fields{"NoEquals", {json::field("n", &NoEquals::n)}};
  return fields;
}
const json::Fields<Holder>& json_fields(std::type_identity<Holder>) {
  static const json::Fields<Holder> fields{"Holder", {json::field("items", &Holder::items)}};
  return fields;
}

}  // namespace fixture

namespace {

TEST(JsonFields, ListsOfRecordsWithoutEqualityAreWrittenAlways) {
  EXPECT_EQ(base::json::write(base::json::to_value(fixture::Holder{{{1}, {2}}})).value(), R"({"items":[{"n":1},{"n":2}]})");
}

TEST(JsonFields, AKeyWithALeadingZeroIsNoPlace) {
  base::json::ReadOptions options;
  options.duplicates_of_key = base::json::repeats_of<Contact>(base::json::Duplicates::last_wins);
  // "07" is not place 7 ("pin"), so its repeated key falls to the rule elsewhere.
  EXPECT_TRUE(base::json::decode<Contact>(R"({"title":"a","07":{"x":1,"x":2}})", options).has_value());
}

}  // namespace
