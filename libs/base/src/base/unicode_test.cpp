#include "base/unicode.hpp"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <string>
#include <vector>

namespace {

using namespace base::unicode;

std::string bytes(std::initializer_list<unsigned char> b) { return std::string(b.begin(), b.end()); }

const std::string FFFD = "\xEF\xBF\xBD";

TEST(Unicode, ValidationAndLossyDecodingTable) {
  struct Case {
    const char* meaning;
    std::string input;
    bool valid;
    std::string lossy;
    std::size_t code_points;
  };
  const std::vector<Case> cases = {
      {"empty", "", true, "", 0},
      {"ascii", "abc", true, "abc", 3},
      {"all widths", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       4},
      {"max scalar U+10FFFF", "\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF", 1},
      {"overlong C0 AF: two subparts", bytes({0xC0, 0xAF}), false, FFFD + FFFD, 2},
      {"overlong E0 80 80", bytes({0xE0, 0x80, 0x80}), false, FFFD + FFFD + FFFD, 3},
      {"overlong F0 80 80 80", bytes({0xF0, 0x80, 0x80, 0x80}), false, FFFD + FFFD + FFFD + FFFD, 4},
      {"surrogate ED A0 80", bytes({0xED, 0xA0, 0x80}), false, FFFD + FFFD + FFFD, 3},
      {"beyond max F4 90 80 80", bytes({0xF4, 0x90, 0x80, 0x80}), false, FFFD + FFFD + FFFD + FFFD, 4},
      {"F5 lead", bytes({0xF5, 0x80}), false, FFFD + FFFD, 2},
      {"truncated E2 82: one subpart", bytes({0xE2, 0x82}), false, FFFD, 1},
      {"truncated 4-byte then ascii", bytes({0xF0, 0x9F, 0x98, 'x'}), false, FFFD + "x", 2},
      {"truncated lead at end", bytes({'a', 0xC3}), false, "a" + FFFD, 2},
      {"stray continuation", bytes({'a', 0x80, 'b'}), false, "a" + FFFD + "b", 3},
      {"two stray continuations", bytes({0x80, 0xBF}), false, FFFD + FFFD, 2},
      {"lead broken by a new lead", bytes({0xE2, 0xC3, 0xA9}), false, FFFD + "\xC3\xA9", 2},
      {"mixed valid and invalid", bytes({'h', 0xC3, 0xA9, 0xFF, 'l', 0xE2, 0x82, 0xAC, 0xED, 0xBF}), false,
       "h\xC3\xA9" + FFFD + "l\xE2\x82\xAC" + FFFD + FFFD, 7},
      {"NUL is valid", std::string("a\0b", 3), true, std::string("a\0b", 3), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    EXPECT_EQ(is_valid_utf8(c.input), c.valid);
    EXPECT_EQ(lossy(c.input), c.lossy);
    EXPECT_TRUE(is_valid_utf8(lossy(c.input)));
    EXPECT_EQ(count_code_points(c.input), c.code_points);
    const std::u32string scalars = decode_lossy(c.input);
    EXPECT_EQ(scalars.size(), c.code_points);
    EXPECT_EQ(encode(scalars), c.lossy);
  }
}

TEST(Unicode, DecodeAt) {
  const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80" + bytes({0x80});
  ASSERT_TRUE(decode_at(text, 0));
  EXPECT_EQ(decode_at(text, 0)->scalar, U'a');
  EXPECT_EQ(decode_at(text, 0)->length, 1u);
  EXPECT_EQ(decode_at(text, 1)->scalar, U'\u00E9');
  EXPECT_EQ(decode_at(text, 1)->length, 2u);
  EXPECT_FALSE(decode_at(text, 2));  // inside é
  EXPECT_EQ(decode_at(text, 3)->scalar, U'\U0001F600');
  EXPECT_EQ(decode_at(text, 3)->length, 4u);
  EXPECT_FALSE(decode_at(text, 7));  // stray continuation
  EXPECT_FALSE(decode_at(text, 8));  // end
  EXPECT_FALSE(decode_at(text, 100));
  EXPECT_FALSE(decode_at(bytes({0xE2, 0x82}), 0));  // truncated
}

TEST(Unicode, EncodeReplacesNonScalars) {
  EXPECT_EQ(encode(U"a\u00E9\u20AC\U0001F600"), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  std::string out;
  append_utf8(out, 0xD800);
  append_utf8(out, 0x110000);
  append_utf8(out, 0x7F);
  append_utf8(out, 0x80);
  append_utf8(out, 0x7FF);
  append_utf8(out, 0x800);
  append_utf8(out, 0xFFFF);
  append_utf8(out, 0x10000);
  EXPECT_EQ(out, FFFD + FFFD + "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80");
}

TEST(Unicode, CountsTable) {
  struct Case {
    const char* meaning;
    std::string text;
    std::size_t code_points;
    std::size_t utf16;
  };
  const std::vector<Case> cases = {
      {"empty", "", 0, 0},
      {"ascii", "hello", 5, 5},
      {"precomposed é", "\xC3\xA9", 1, 1},
      {"euro sign", "\xE2\x82\xAC", 1, 1},
      {"astral emoji is a surrogate pair", "\xF0\x9F\x98\x80", 1, 2},
      {"e + combining acute", "e\xCC\x81", 2, 2},
      {"flag: two regional indicators", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", 2, 4},
      {"invalid byte counts as one U+FFFD", bytes({'a', 0xFF, 'b'}), 3, 3},
      {"truncated astral counts as one U+FFFD", bytes({0xF0, 0x9F, 0x98}), 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    EXPECT_EQ(count_code_points(c.text), c.code_points);
    EXPECT_EQ(count_utf16(c.text), c.utf16);
    EXPECT_EQ(to_utf16(c.text).size(), c.utf16);
  }
}

TEST(Unicode, CutsTable) {
  const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80z";  // a é 😀 z
  struct Case {
    const char* meaning;
    bool utf16;
    std::size_t n;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"zero code points", false, 0, ""},
      {"one code point", false, 1, "a"},
      {"two code points keep é whole", false, 2, "a\xC3\xA9"},
      {"three take the emoji", false, 3, "a\xC3\xA9\xF0\x9F\x98\x80"},
      {"more than there are", false, 99, text},
      {"zero units", true, 0, ""},
      {"two units", true, 2, "a\xC3\xA9"},
      {"middle of the surrogate pair gives the shorter prefix", true, 3, "a\xC3\xA9"},
      {"both halves of the pair", true, 4, "a\xC3\xA9\xF0\x9F\x98\x80"},
      {"all units", true, 5, text},
      {"more units than there are", true, 50, text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    EXPECT_EQ(c.utf16 ? cut_utf16(text, c.n) : cut_code_points(text, c.n), c.expected);
  }
  EXPECT_EQ(cut_utf16("\xF0\x9F\x98\x80", 1), "");   // one unit before an astral char
  EXPECT_EQ(cut_code_points("e\xCC\x81x", 1), "e");  // combining mark is its own code point
  EXPECT_EQ(cut_code_points(bytes({0xE2, 0x82, 'x'}), 1), bytes({0xE2, 0x82}));
}

TEST(Unicode, Utf16RoundTrip) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  const std::u16string units = to_utf16(text);
  EXPECT_EQ(units, u"a\u00E9\u20AC\U0001F600");
  EXPECT_EQ(from_utf16(units), text);
  EXPECT_EQ(to_utf16(bytes({'a', 0xFF})), u"a\uFFFD");
  const std::u16string lone = {u'a', char16_t(0xD83D), u'b', char16_t(0xDE00)};
  EXPECT_EQ(from_utf16(lone), "a" + FFFD + "b" + FFFD);
}

TEST(Unicode, CaseMappingTable) {
  struct Case {
    const char* meaning;
    std::string input;
    std::string upper;
    std::string lower;
  };
  const std::vector<Case> cases = {
      {"ascii", "Hello World", "HELLO WORLD", "hello world"},
      {"sharp s expands", "\xC3\x9F", "SS", "\xC3\x9F"},
      {"straße",
       "stra\xC3\x9F"
       "e",
       "STRASSE",
       "stra\xC3\x9F"
       "e"},
      {"dotted capital I lowers to i + combining dot (root, not Turkish)", "\xC4\xB0", "\xC4\xB0",
       "i\xCC\x87"},
      {"plain I is not Turkish in root", "I", "I", "i"},
      {"Greek final sigma", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3",
       "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},
      {"titlecase digraph ǅ", "\xC7\x85", "\xC7\x84", "\xC7\x86"},
      {"astral Deseret", "\xF0\x90\x90\x80", "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},
      {"empty", "", "", ""},
      {"invalid bytes become U+FFFD first", bytes({'a', 0xFF, 0xC3}), "A" + FFFD + FFFD, "a" + FFFD + FFFD},
      {"surrogate bytes", bytes({0xED, 0xA0, 0x80, 'x'}), FFFD + FFFD + FFFD + "X", FFFD + FFFD + FFFD + "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    EXPECT_EQ(to_upper(c.input), c.upper);
    EXPECT_EQ(to_lower(c.input), c.lower);
  }
}

TEST(Unicode, PropertiesTable) {
  struct Case {
    const char* meaning;
    char32_t c;
    bool white, alphabetic, numeric, lowercase, uppercase;
  };
  const std::vector<Case> cases = {
      {"space", U' ', true, false, false, false, false},
      {"tab", U'\t', true, false, false, false, false},
      {"carriage return", U'\r', true, false, false, false, false},
      {"NEL U+0085", U'\u0085', true, false, false, false, false},
      {"NBSP U+00A0", U'\u00A0', true, false, false, false, false},
      {"ogham space U+1680", U'\u1680', true, false, false, false, false},
      {"en quad U+2000", U'\u2000', true, false, false, false, false},
      {"hair space U+200A", U'\u200A', true, false, false, false, false},
      {"line separator U+2028", U'\u2028', true, false, false, false, false},
      {"paragraph separator U+2029", U'\u2029', true, false, false, false, false},
      {"narrow NBSP U+202F", U'\u202F', true, false, false, false, false},
      {"math space U+205F", U'\u205F', true, false, false, false, false},
      {"ideographic space U+3000", U'\u3000', true, false, false, false, false},
      {"zero width space U+200B", U'\u200B', false, false, false, false, false},
      {"BOM U+FEFF", U'\uFEFF', false, false, false, false, false},
      {"Mongolian vowel separator U+180E", U'\u180E', false, false, false, false, false},
      {"a", U'a', false, true, false, true, false},
      {"Z", U'Z', false, true, false, false, true},
      {"ß", U'\u00DF', false, true, false, true, false},
      {"titlecase ǅ is neither lower nor upper", U'\u01C5', false, true, false, false, false},
      {"CJK ideograph", U'\u4E2D', false, true, false, false, false},
      {"digit 7", U'7', false, false, true, false, false},
      {"Arabic-Indic digit", U'\u0663', false, false, true, false, false},
      {"vulgar fraction ½", U'\u00BD', false, false, true, false, false},
      {"Roman numeral Ⅻ", U'\u216B', false, true, true, false, true},
      {"CJK numeral 三 has a numeric value", U'\u4E09', false, true, true, false, false},
      {"punctuation", U'!', false, false, false, false, false},
      {"emoji", U'\U0001F600', false, false, false, false, false},
      {"combining acute", U'\u0301', false, false, false, false, false},
      {"beyond U+10FFFF", char32_t(0x110000), false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    EXPECT_EQ(is_white_space(c.c), c.white);
    EXPECT_EQ(is_alphabetic(c.c), c.alphabetic);
    EXPECT_EQ(is_numeric(c.c), c.numeric);
    EXPECT_EQ(is_lowercase(c.c), c.lowercase);
    EXPECT_EQ(is_uppercase(c.c), c.uppercase);
    EXPECT_EQ(is_alphanumeric(c.c), c.alphabetic || c.numeric);
  }
}

// The ASCII answers are given without the property tables: every one must agree with them.
TEST(Unicode, AsciiPropertiesAgreeWithTheTables) {
  for (char32_t c = 0; c < 0x80; ++c) {
    SCOPED_TRACE(static_cast<unsigned>(c));
    const auto uc = static_cast<UChar32>(c);
    EXPECT_EQ(is_white_space(c), static_cast<bool>(u_hasBinaryProperty(uc, UCHAR_WHITE_SPACE)));
    EXPECT_EQ(is_alphabetic(c), static_cast<bool>(u_hasBinaryProperty(uc, UCHAR_ALPHABETIC)));
    EXPECT_EQ(is_numeric(c), u_getIntPropertyValue(uc, UCHAR_NUMERIC_TYPE) != U_NT_NONE);
  }
}

const std::string NBSP = "\xC2\xA0";
const std::string IDEO = "\xE3\x80\x80";
const std::string NEL = "\xC2\x85";
const std::string ZWSP = "\xE2\x80\x8B";
const std::string BOM = "\xEF\xBB\xBF";

TEST(Unicode, TrimTable) {
  struct Case {
    const char* meaning;
    std::string input;
    std::string start, end, both;
  };
  const std::vector<Case> cases = {
      {"empty", "", "", "", ""},
      {"only white space", " \t" + NBSP + IDEO + NEL + "\n", "", "", ""},
      {"ascii", "  a b  ", "a b  ", "  a b", "a b"},
      {"NBSP, U+3000, U+0085", NBSP + IDEO + "x" + NEL + NBSP, "x" + NEL + NBSP, NBSP + IDEO + "x", "x"},
      {"U+200B is kept", ZWSP + " x " + ZWSP, ZWSP + " x " + ZWSP, ZWSP + " x " + ZWSP, ZWSP + " x " + ZWSP},
      {"U+FEFF is kept", BOM + "x ", BOM + "x ", BOM + "x", BOM + "x"},
      {"inner white space stays", "a" + IDEO + "b", "a" + IDEO + "b", "a" + IDEO + "b", "a" + IDEO + "b"},
      {"invalid bytes are not white space", bytes({' ', 0xFF, ' '}), bytes({0xFF, ' '}), bytes({' ', 0xFF}),
       bytes({0xFF})},
      {"truncated lead before trailing space", bytes({'a', 0xE3, 0x80, ' '}), bytes({'a', 0xE3, 0x80, ' '}),
       bytes({'a', 0xE3, 0x80}), bytes({'a', 0xE3, 0x80})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    EXPECT_EQ(trim_start(c.input), c.start);
    EXPECT_EQ(trim_end(c.input), c.end);
    EXPECT_EQ(trim(c.input), c.both);
    EXPECT_EQ(is_white_space(c.input), c.both.empty());
  }
}

TEST(Unicode, SplitWhiteSpaceTable) {
  struct Case {
    const char* meaning;
    std::string input;
    std::vector<std::string> words;
  };
  const std::vector<Case> cases = {
      {"empty", "", {}},
      {"only white space", "  " + IDEO + NBSP, {}},
      {"runs separate, no empty words", "  a \t\n b   c ", {"a", "b", "c"}},
      {"NBSP separates", "a" + NBSP + "b", {"a", "b"}},
      {"U+3000 and U+0085 separate", "a" + IDEO + "b" + NEL + "c", {"a", "b", "c"}},
      {"U+200B does not separate", "a" + ZWSP + "b c", {"a" + ZWSP + "b", "c"}},
      {"U+FEFF does not separate", BOM + "a b", {BOM + "a", "b"}},
      {"multi-byte words", "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80", {"\xC3\xA9t\xC3\xA9", "\xF0\x9F\x98\x80"}},
      {"invalid bytes stay inside words", bytes({'a', 0xFF, ' ', 0x80}), {bytes({'a', 0xFF}), bytes({0x80})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    const std::vector<std::string_view> got = split_white_space(c.input);
    ASSERT_EQ(got.size(), c.words.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], c.words[i]);
  }
}

}  // namespace
