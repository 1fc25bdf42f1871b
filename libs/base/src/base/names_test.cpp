#include "base/names.hpp"

#include <gtest/gtest.h>

#include "base/ascii.hpp"

namespace fixture {
enum class Kind { not_found, busy };
constexpr auto names_of(Kind) { return base::names<Kind>({{Kind::not_found, "notFound"}, {Kind::busy, "busy"}}); }
}  // namespace fixture

namespace {

using fixture::Kind;

TEST(Names, OneTableGivesCodesAndReadsThemBack) {
  static_assert(base::code_of(Kind::not_found) == "notFound");
  EXPECT_EQ(base::named<Kind>("busy"), Kind::busy);
  EXPECT_EQ(base::named<Kind>("Busy"), std::nullopt) << "names are exact";
  EXPECT_EQ(base::code_of(static_cast<Kind>(9)), "") << "a value the table does not name";
}

TEST(Ascii, ClassesAndCaseIgnoreEverythingPastAscii) {
  EXPECT_TRUE(base::ascii::is_hex_digit('F'));
  EXPECT_FALSE(base::ascii::is_lower_hex_digit('F'));
  EXPECT_FALSE(base::ascii::is_alpha('\xC3'));
  EXPECT_TRUE(base::ascii::is_space('\v'));
  EXPECT_EQ(base::ascii::lower("DARK Ä"), "dark Ä");
  EXPECT_TRUE(base::ascii::equals_ignoring_case("Dark", "dARK"));
  EXPECT_FALSE(base::ascii::equals_ignoring_case("dark", "darker"));
  EXPECT_TRUE(base::ascii::starts_with_ignoring_case("HTTPS://x", "https://"));
}

}  // namespace
