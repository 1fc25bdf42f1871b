#include "orlumo_ai/text.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/unicode.hpp"

namespace orlumo_ai::text {
namespace {

TEST(Text, Trims) {
  struct Case {
    const char* meaning;
    std::string in, trimmed, trimmed_end;
  };
  const std::vector<Case> cases = {
      {"leading U+FEFF and trailing U+3000 go", "\uFEFFab\u3000", "ab", "\uFEFFab"},
      {"a leading U+0085 stays", "\u0085ab ", "\u0085ab", "\u0085ab"},
      {"U+200B is no white space", "\u200Bab\u200B", "\u200Bab\u200B", "\u200Bab\u200B"},
      {"mixed set at both ends", "\t\n\u00A0\u2028x y\u202F\u205F\r", "x y", "\t\n\u00A0\u2028x y"},
      {"only white space", " \u3000\uFEFF\t", "", ""},
      {"empty", "", "", ""},
      {"a stray byte is no white space", " \xff ", "\xff", " \xff"},
      {"a cut sequence at the end stays", "a \xe3\x80", "a \xe3\x80", "a \xe3\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(js_trim(c.in), c.trimmed) << c.meaning;
    EXPECT_EQ(js_trim_end(c.in), c.trimmed_end) << c.meaning;
  }
  std::string_view s = "  borrowed  ";
  EXPECT_EQ(js_trim(s).data(), s.data() + 2);  // a view, not a copy
}

TEST(Text, CollapsesSpaces) {
  struct Case {
    const char* meaning;
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"two spaces, a tab and a line break between words", "a  \t\nb", "a b"},
      {"only white space", " \t\n\u3000", ""},
      {"ends dropped", "\uFEFF a b \u00A0", "a b"},
      {"U+3000 and U+FEFF collapse", "a\u3000\uFEFFb", "a b"},
      {"U+0085 and U+200B are kept", "a\u0085b\u200Bc", "a\u0085b\u200Bc"},
      {"other characters copied", "\u00e9 \U0001F4A1", "\u00e9 \U0001F4A1"},
  };
  for (const Case& c : cases) EXPECT_EQ(collapse_spaces(c.in), c.out) << c.meaning;
}

TEST(Text, CapsByUtf16Length) {
  const std::string bmp119(119, 'a');
  const std::string emoji = "\U0001F600";
  struct Case {
    const char* meaning;
    std::string in;
    std::size_t limit;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"an emoji that would pass the cap goes", bmp119 + emoji, 120, bmp119},
      {"one more unit keeps it", bmp119 + emoji, 121, bmp119 + emoji},
      {"a cap of 0 gives the empty text", "abc", 0, ""},
      {"a shorter text comes back unchanged", "abc", 10, "abc"},
      {"characters below U+10000 count one", "\u00e9\u4e2d\uFFFD", 2, "\u00e9\u4e2d"},
  };
  for (const Case& c : cases) EXPECT_EQ(capped(c.in, c.limit), c.out) << c.meaning;
  EXPECT_EQ(base::unicode::count_utf16(capped(std::string(130, 'x'), 120)), 120u);
}

TEST(Text, WhiteSpaceSetsDiffer) {
  // The client's set against Unicode White_Space, on the characters where they part.
  struct Case {
    char32_t c;
    bool client, unicode;
  };
  const std::vector<Case> cases = {
      {0x0085, false, true}, {0xFEFF, true, false}, {0x3000, true, true}, {0x200B, false, false},
      {0x0020, true, true},  {0x00A0, true, true},  {0x200A, true, true}, {0x0041, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_space(c.c), c.client) << std::hex << unsigned(c.c);
    EXPECT_EQ(base::unicode::is_white_space(c.c), c.unicode) << std::hex << unsigned(c.c);
  }
}

}  // namespace
}  // namespace orlumo_ai::text
