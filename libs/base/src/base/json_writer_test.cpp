#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "base/json.hpp"

namespace {

namespace j = base::json;

std::string dbl(double d) {
  std::string out;
  EXPECT_TRUE(j::append_double(out, d));
  return out;
}

TEST(JsonWriter, Doubles) {
  struct Case {
    double value;
    const char* bytes;
  };
  const std::vector<Case> cases = {
      {0.1, "0.1"},
      {1.0, "1.0"},
      {50.0, "50.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {-2.5, "-2.5"},
      {1e21, "1e21"},
      {1e20, "100000000000000000000.0"},
      {1e-7, "0.0000001"},
      {9.99e-8, "9.99e-8"},
      {1.5e-8, "1.5e-8"},
      {-1.5e-8, "-1.5e-8"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {-1.7976931348623157e308, "-1.7976931348623157e308"},
      {123456789.125, "123456789.125"},
      {1.25e22, "1.25e22"},
      {0.000123, "0.000123"},
  };
  for (const auto& c : cases) EXPECT_EQ(dbl(c.value), c.bytes) << c.bytes;
}

TEST(JsonWriter, NonFiniteRefused) {
  for (double d : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::quiet_NaN()}) {
    std::string out;
    EXPECT_EQ(j::append_double(out, d).error(), j::WriteError::non_finite);
    EXPECT_EQ(j::write(j::Value::array({1, d})).error(), j::WriteError::non_finite);
  }
  EXPECT_EQ(j::code(j::WriteError::non_finite), "nonFinite");
  EXPECT_EQ(j::code(j::WriteError::invalid_utf8), "invalidUtf8");
}

TEST(JsonWriter, Strings) {
  struct Case {
    const char* meaning;
    std::string text;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
      {"named controls", "\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {"other controls lowercase hex", std::string("\x00\x01\x1f\x0b", 4), R"("\u0000\u0001\u001f\u000b")"},
      {"slash as itself", "a/b", R"("a/b")"},
      {"DEL as itself", "\x7f", "\"\x7f\""},
      {"non-ASCII as itself", "\xC3\xA9\xF0\x9F\x98\x80", "\"\xC3\xA9\xF0\x9F\x98\x80\""},
      {"U+2028 as itself", "\xE2\x80\xA8", "\"\xE2\x80\xA8\""},
      {"runs between escapes",
       "ab\"c\xC3\xA9"
       "d\\\n\x01xyz",
       R"("ab\"c)"
       "\xC3\xA9"
       R"(d\\\n\u0001xyz")"},
  };
  for (const auto& c : cases) {
    std::string out = "[";
    ASSERT_TRUE(j::append_string(out, c.text)) << c.meaning;
    EXPECT_EQ(out, "[" + c.bytes) << c.meaning;
  }
  for (std::string bad :
       {"\xFF", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "a\x80", "ab\"c\xFF"}) {
    std::string out = "[";
    EXPECT_EQ(j::append_string(out, bad).error(), j::WriteError::invalid_utf8);
    EXPECT_EQ(out, "[") << "nothing of a refused string is kept";
    EXPECT_EQ(j::write(j::Value{{bad, 1}}).error(), j::WriteError::invalid_utf8);
  }
}

TEST(JsonWriter, Documents) {
  const char* text = R"({"b":[1,-2,{"z":null,"y":true}],"a":"x","e":{},"f":[],"g":2.5})";
  const j::Value sorted = j::parse(text).value();
  const j::Ordered ordered = j::parse_ordered(text).value();
  struct Case {
    const char* meaning;
    std::string written;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"compact sorted", j::write(sorted).value(), R"({"a":"x","b":[1,-2,{"y":true,"z":null}],"e":{},"f":[],"g":2.5})"},
      {"compact ordered", j::write(ordered).value(), R"({"b":[1,-2,{"z":null,"y":true}],"a":"x","e":{},"f":[],"g":2.5})"},
      {"pretty sorted", j::write(sorted, j::Style::pretty).value(),
       "{\n  \"a\": \"x\",\n  \"b\": [\n    1,\n    -2,\n    {\n      \"y\": true,\n      \"z\": null\n    }\n  ],\n"
       "  \"e\": {},\n  \"f\": [],\n  \"g\": 2.5\n}"},
      {"pretty ordered", j::write(ordered, j::Style::pretty).value(),
       "{\n  \"b\": [\n    1,\n    -2,\n    {\n      \"z\": null,\n      \"y\": true\n    }\n  ],\n  \"a\": \"x\",\n"
       "  \"e\": {},\n  \"f\": [],\n  \"g\": 2.5\n}"},
      {"pretty scalar", j::write(j::Value(3.0), j::Style::pretty).value(), "3.0"},
      {"pretty empty", j::write(j::Value::object(), j::Style::pretty).value(), "{}"},
      {"integers", j::write(j::Value::array({UINT64_MAX, INT64_MIN, 0u})).value(),
       "[18446744073709551615,-9223372036854775808,0]"},
      {"sorted by bytes", j::write(j::Value{{"\xC3\xA9", 1}, {"Z", 2}, {"a", 3}}).value(),
       "{\"Z\":2,\"a\":3,\"\xC3\xA9\":1}"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.written, c.bytes) << c.meaning;
}

TEST(JsonWriter, RandomDoublesRoundTrip) {
  std::mt19937_64 rng(20261215);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> scale(-330, 310);
  for (int i = 0; i < 600; ++i) {
    double d = i % 2 == 0 ? std::bit_cast<double>(rng()) : unit(rng) * std::pow(10.0, scale(rng));
    if (!std::isfinite(d)) continue;
    std::string text = dbl(d);
    auto back = j::parse(text);
    ASSERT_TRUE(back) << text;
    ASSERT_TRUE(back->is_number_float()) << text;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(back->get<double>()), std::bit_cast<std::uint64_t>(d)) << text;
  }
}

}  // namespace
