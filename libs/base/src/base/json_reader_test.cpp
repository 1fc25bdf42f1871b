#include <gtest/gtest.h>

#include <string>

#include "base/json.hpp"

namespace {

using base::json::Duplicates;
using base::json::ReadOptions;

std::string nest(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonReader, PolicyTable) {
  ReadOptions refuse;
  ReadOptions last;
  last.duplicates = Duplicates::last_wins;
  ReadOptions depth3;
  depth3.max_depth = 3;
  ReadOptions bom;
  bom.allow_bom = true;
  // Free JSON under "/meta" keeps the last; the record around it refuses repeats.
  ReadOptions per_pointer;
  per_pointer.duplicates_at = [](std::string_view p) {
    return p.starts_with("/meta") || p == "/files/0" ? Duplicates::last_wins : Duplicates::refuse;
  };

  struct Case {
    const char* meaning;
    std::string text;
    const ReadOptions* options;
    bool ok;
    std::string canonical;  // compact written form when ok
  };
  const std::vector<Case> cases = {
      {"duplicate refused", R"({"a":1,"a":2})", &refuse, false, ""},
      {"duplicate last wins", R"({"a":1,"a":2})", &last, true, R"({"a":2})"},
      {"nested duplicate refused", R"({"x":{"a":1,"a":2}})", &refuse, false, ""},
      {"per pointer: free JSON keeps last", R"({"meta":{"k":{"a":1,"a":2}}})", &per_pointer, true,
       R"({"meta":{"k":{"a":2}}})"},
      {"per pointer: record refuses", R"({"id":1,"id":2,"meta":{}})", &per_pointer, false, ""},
      {"per pointer: array element pointer", R"({"files":[{"a":1,"a":3}]})", &per_pointer, true,
       R"({"files":[{"a":3}]})"},
      {"per pointer: other element refuses", R"({"files":[{},{"a":1,"a":3}]})", &per_pointer, false, ""},
      {"depth at limit reads", nest(3), &depth3, true, "[[[]]]"},
      {"depth one more fails", nest(4), &depth3, false, ""},
      {"objects count too", R"({"a":{"b":{"c":{}}}})", &depth3, false, ""},
      {"default depth 128 reads", nest(128), &refuse, true, ""},
      {"default depth 129 fails", nest(129), &refuse, false, ""},
      {"trailing white space", " \t\r\n{} \t\r\n", &refuse, true, "{}"},
      {"trailing value", "{} {}", &refuse, false, ""},
      {"trailing garbage", "1 x", &refuse, false, ""},
      {"form feed is not white space", "1\f", &refuse, false, ""},
      {"comment refused", "1 // c", &refuse, false, ""},
      {"empty text", "", &refuse, false, ""},
      {"BOM refused", "\xEF\xBB\xBF{}", &refuse, false, ""},
      {"BOM allowed", "\xEF\xBB\xBF{}", &bom, true, "{}"},
      {"second BOM refused", "\xEF\xBB\xBF\xEF\xBB\xBF{}", &bom, false, ""},
      {"invalid UTF-8 byte", "\"\xFF\"", &refuse, false, ""},
      {"overlong encoding", "\"\xC0\xAF\"", &refuse, false, ""},
      {"UTF-8 surrogate", "\"\xED\xA0\x80\"", &refuse, false, ""},
      {"truncated sequence", "\"\xC3\"", &refuse, false, ""},
      {"above U+10FFFF", "\"\xF4\x90\x80\x80\"", &refuse, false, ""},
      {"valid UTF-8", "\"\xC3\xA9\xF0\x9F\x98\x80\"", &refuse, true, "\"\xC3\xA9\xF0\x9F\x98\x80\""},
      {"escape e-acute", R"("\u00e9")", &refuse, true, "\"\xC3\xA9\""},
      {"surrogate pair", R"("\ud83d\ude00")", &refuse, true, "\"\xF0\x9F\x98\x80\""},
      {"lone high surrogate", R"("\ud83d")", &refuse, false, ""},
      {"lone low surrogate", R"("\ude00")", &refuse, false, ""},
      {"high then non-low", R"("\ud83d\u0041")", &refuse, false, ""},
      {"raw control char", "\"a\x01\"", &refuse, false, ""},
      {"leading zero", "01", &refuse, false, ""},
      {"float overflow", "1e400", &refuse, false, ""},
  };
  for (const auto& c : cases) {
    auto v = base::json::parse(c.text, *c.options);
    ASSERT_EQ(v.has_value(), c.ok) << c.meaning << (v ? "" : ": " + v.error().message);
    if (c.ok && !c.canonical.empty()) {
      EXPECT_EQ(base::json::write(*v).value(), c.canonical) << c.meaning;
    }
  }
}

TEST(JsonReader, DuplicateMessageAndOffset) {
  auto v = base::json::parse(R"({"x":1,"x":2})");
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().message, "duplicate field `x`");
  EXPECT_GE(v.error().offset, 8u);
  EXPECT_LE(v.error().offset, 11u);
  auto bad = base::json::parse("[1, x]");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().offset, 5u);
}

TEST(JsonReader, PointersGivenToTheCallback) {
  std::vector<std::string> seen;
  ReadOptions o;
  o.duplicates_at = [&](std::string_view p) {
    seen.emplace_back(p);
    return Duplicates::refuse;
  };
  ASSERT_TRUE(base::json::parse(R"({"a/b":{"c~d":[{}]}})", o));
  EXPECT_EQ(seen, (std::vector<std::string>{"", "/a~1b", "/a~1b/c~0d/0"}));
}

TEST(JsonReader, OrderedLastWinsKeepsFirstPosition) {
  ReadOptions o;
  o.duplicates = Duplicates::last_wins;
  auto v = base::json::parse_ordered(R"({"b":1,"a":2,"b":3})", o);
  ASSERT_TRUE(v);
  EXPECT_EQ(base::json::write(*v).value(), R"({"b":3,"a":2})");
}

TEST(JsonReader, NumberKinds) {
  enum Kind { U, I, F };
  struct Case {
    const char* text;
    Kind kind;
    bool u32, i64, u64;
  };
  const std::vector<Case> cases = {
      {"4294967295", U, true, true, true},
      {"4294967296", U, false, true, true},
      {"-1", I, false, true, false},
      {"-0", I, false, true, false},
      {"0", U, true, true, true},
      {"3.0", F, false, false, false},
      {"1e2", F, false, false, false},
      {"9223372036854775807", U, false, true, true},
      {"9223372036854775808", U, false, false, true},
      {"-9223372036854775808", I, false, true, false},
      {"-9223372036854775809", F, false, false, false},
      {"18446744073709551615", U, false, false, true},
      {"18446744073709551616", F, false, false, false},
  };
  for (const auto& c : cases) {
    auto v = base::json::parse(c.text);
    ASSERT_TRUE(v) << c.text;
    Kind k = v->is_number_unsigned() ? U : v->is_number_integer() ? I : F;
    EXPECT_TRUE(v->is_number()) << c.text;
    EXPECT_EQ(k, c.kind) << c.text;
    EXPECT_EQ(base::json::as_u32(*v).has_value(), c.u32) << c.text;
    EXPECT_EQ(base::json::as_i64(*v).has_value(), c.i64) << c.text;
    EXPECT_EQ(base::json::as_u64(*v).has_value(), c.u64) << c.text;
    EXPECT_TRUE(base::json::as_f64(*v).has_value()) << c.text;
  }
  EXPECT_EQ(base::json::as_u64(*base::json::parse("18446744073709551615")).value(), 18446744073709551615u);
  EXPECT_EQ(base::json::as_f64(*base::json::parse("18446744073709551616")).value(), 18446744073709551616.0);
  EXPECT_EQ(base::json::as_i64(*base::json::parse("-9223372036854775808")).value(), INT64_MIN);
}

}  // namespace

TEST(JsonReader, PerKeyDuplicateChoice) {
  ReadOptions o;
  o.duplicates = Duplicates::last_wins;
  o.duplicates_of_key = [](std::string_view pointer, std::string_view key) {
    return (pointer == "" && key == "known") || (pointer == "/list/0" && key == "id") ? Duplicates::refuse
                                                                                      : Duplicates::last_wins;
  };
  struct Case {
    const char* meaning;
    const char* text;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"a repeated chosen key is refused", R"({"known":1,"known":2})", false},
      {"another repeated key keeps the last", R"({"other":1,"other":2})", true},
      {"the chosen key nested by pointer is refused", R"({"list":[{"id":1,"id":2}]})", false},
      {"the same key elsewhere keeps the last", R"({"list":[{},{"id":1,"id":2}]})", true},
      {"no repeat, no refusal", R"({"known":1,"list":[{"id":1}]})", true},
  };
  for (const Case& c : cases) EXPECT_EQ(base::json::parse(c.text, o).has_value(), c.ok) << c.meaning;
}
