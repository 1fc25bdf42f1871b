#include "recorder_core/capture/element.hpp"

#include <gtest/gtest.h>

namespace recorder_core::capture::element {
namespace {

TEST(CleanTo, Table) {
  struct Case {
    const char* why;
    std::string text;
    std::size_t width;
    std::optional<std::string> want;
  };
  const std::vector<Case> cases = {
      {"fits as it is", "Save", 10, "Save"},
      {"breaks, tabs and runs of spaces become one space", "  Open\n\tthe \r\n menu  ", 40, "Open the menu"},
      {"every White_Space character separates",
       "a\u0085b\u00A0c\u1680d\u2000e\u200Af\u2028g\u2029h\u202Fi\u205Fj\u3000k\u000Bl\u000Cm", 80,
       "a b c d e f g h i j k l m"},
      {"other controls and zero-width space stay", "a\u0001b\u200Bc", 10, "a\u0001b\u200Bc"},
      {"blank gives none", " \t\u3000\n", 10, std::nullopt},
      {"empty gives none", "", 10, std::nullopt},
      {"exactly the width stays", "abcde", 5, "abcde"},
      {"one over: width - 1 and the ellipsis", "abcdef", 5, "abcd\u2026"},
      {"counts characters, not bytes", "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", 5,
       "\u00e9\u00e9\u00e9\u00e9\u2026"},
      {"astral characters count one", "\U0001F600\U0001F600\U0001F600", 2, "\U0001F600\u2026"},
      {"width 1 is the ellipsis alone", "ab", 1, "\u2026"},
      {"width 0 is the ellipsis alone", "a", 0, "\u2026"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_to(c.text, c.width), c.want) << c.why;
}

}  // namespace
}  // namespace recorder_core::capture::element
