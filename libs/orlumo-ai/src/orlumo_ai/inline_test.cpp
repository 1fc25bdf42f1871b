#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/unicode.hpp"
#include "orlumo_ai/plain.hpp"

namespace orlumo_ai::plain {
namespace {

std::string inl(std::string_view text, const Labels& labels = {}) {
  return base::unicode::encode(inline_text(base::unicode::decode_lossy(text), labels));
}

struct Case {
  const char* meaning;
  std::string in;
  std::string out;
};

TEST(Inline, Text) {
  const std::vector<Case> cases = {
      {"strong and emphasis", "**bold** and *it*", "bold and it"},
      {"'_' between letters", "snake_case_word", "snake_case_word"},
      {"spaced stars", "2 * 3 * 4", "2 * 3 * 4"},
      {"two used, one left", "***x**", "*x"},
      {"strikethrough", "~~gone~~", "gone"},
      {"single tilde", "~one~", "one"},
      {"three tildes take no part", "~~~x~~~", "~~~x~~~"},
      {"tilde lengths differ", "~~x~", "~~x~"},
      {"rule of three keeps the inner run", "*a**b*", "a**b"},
      {"underscore after punctuation opens", "(_x_)", "(x)"},
      {"escaped stars", "\\*not\\*", "*not*"},
      {"backslash before a letter stays", "\\q", "\\q"},
      {"backslash at the end", "a\\", "a\\"},
      {"backslash before a line break", "a\\\nb", "a b"},
      {"&amp;", "&amp;", "&"},
      {"&copy;", "&copy;", "\u00A9"},
      {"decimal reference", "&#65;", "A"},
      {"hex reference", "&#x41;", "A"},
      {"a '+' before the digits", "&#+65;&#x+41;", "AA"},
      {"zero", "&#0;", "\uFFFD"},
      {"above U+10FFFF", "&#x110000;", "\uFFFD"},
      {"a surrogate", "&#xD800;", "\uFFFD"},
      {"unknown name", "&bogus;", "&bogus;"},
      {"names are case-sensitive", "&AMP;", "&AMP;"},
      {"too big for 32 bits", "&#99999999999;", "&#99999999999;"},
      {"no digits", "&#;&#x;", "&#;&#x;"},
      {"';' beyond 33 characters", "&" + std::string(33, 'a') + ";", "&" + std::string(33, 'a') + ";"},
      {"link with nested parentheses", "[text](a (b) c)", "text"},
      {"unclosed destination", "[text](unclosed", "[text](unclosed"},
      {"link text keeps its inline layer", "[**b** `c`](u)", "b c"},
      {"nested links", "[a [b](c) d](e)", "a b d"},
      {"an escaped bracket does not close", "[a\\]b](u)", "a]b"},
      {"no label set: shortcut stays", "[Ref]", "[Ref]"},
      {"image and its text vanish", "![alt](pic) after", " after"},
      {"'!' without a link", "wow! [x", "wow! [x"},
      {"autolink with scheme", "<ab:cd>", "ab:cd"},
      {"autolink with at sign", "<me@x.test>", "me@x.test"},
      {"a one-letter scheme is none", "<a:b>", ""},
      {"tag with a space", "line<br>next", "line next"},
      {"tag without a space", "<b>x</b>", "x"},
      {"closing block tag", "a</p>b", "a b"},
      {"spaced angle brackets stay", "a < b > c", "a < b > c"},
      {"'<' with another '<' before '>'", "<<b>", "<"},
      {"empty angle brackets", "<>", "<>"},
      {"a line break inside", "<a\nb>", "<a\nb>"},
      {"code span over a line break", "`a\nb`", "a b"},
      {"a lone backtick", "a ` b", "a ` b"},
      {"code span keeps its content", "`` *a* &amp; \\q ``", " *a* &amp; \\q "},
      {"code span passes over other runs", "`a``b`", "a``b"},
      {"an escaped backtick opens a shorter run", "\\```a``", "`a"},
      {"delimiters inside a code span do not match", "*a `*` b*", "a * b"},
  };
  for (const Case& c : cases) EXPECT_EQ(inl(c.in), c.out) << c.meaning;
}

TEST(Inline, ReferenceLinks) {
  const Labels labels = {"ref", "two words"};
  const std::vector<Case> cases = {
      {"shortcut", "[Ref]", "Ref"},
      {"full reference", "[see][ref]", "see"},
      {"collapsed label", "[Ref][]", "Ref"},
      {"blank label uses the text", "[ref][ ]", "ref"},
      {"label spaces collapse", "[Two \t words]", "Two \t words"},
      {"unknown full reference", "[see][nope]", "[see][nope]"},
  };
  for (const Case& c : cases) EXPECT_EQ(inl(c.in, labels), c.out) << c.meaning;
  EXPECT_EQ(inl("[see][ref]"), "[see][ref]");
}

TEST(Inline, LinkFindsItsEnd) {
  struct Row {
    const char* meaning;
    std::u32string text;
    std::size_t open;
    std::optional<std::size_t> end;
  };
  const Labels labels = {"x"};
  const std::vector<Row> rows = {
      {"inline link", U"a[b](c)d", 1, 7},
      {"shortcut", U"[x] y", 0, 3},
      {"not a bracket", U"ab", 0, std::nullopt},
      {"unclosed", U"[a", 0, std::nullopt},
      {"escaped paren inside", U"[a](b\\)c)", 0, 9},
  };
  for (const Row& r : rows) {
    auto l = link(r.text, r.open, labels);
    EXPECT_EQ(l ? std::optional(l->end) : std::nullopt, r.end) << r.meaning;
  }
  EXPECT_EQ(link(U"[ab](c)", 0, {})->text, U"ab");
}

// Without delimiters, entities or tags the scan composes: a text opening with "[" reads as its
// link's text and then the rest, or as "[" and then the rest. This holds the table-driven
// look-ahead of the scan to the one-off walk of `link`.
TEST(Inline, ScanAgreesWithTheLinkWalk) {
  const Labels labels = {"x", "x]("};
  const std::u32string alphabet = U"[]()\\`x ";
  std::uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
  for (int n = 0; n < 20000; ++n) {
    std::u32string s = U"[";
    std::size_t len = next() % 12;
    for (std::size_t i = 0; i < len; ++i) s += alphabet[next() % alphabet.size()];
    std::u32string expected;
    std::size_t rest = 1;
    if (auto l = link(s, 0, labels)) {
      expected = inline_text(l->text, labels);
      rest = l->end;
    } else {
      expected = U"[";
    }
    expected += inline_text(Chars(s).substr(rest), labels);
    EXPECT_EQ(inline_text(s, labels), expected) << base::unicode::encode(s);
  }
}

TEST(Inline, Flanking) {
  struct Row {
    const char* meaning;
    char32_t delimiter;
    std::optional<char32_t> before, after;
    bool open, close;
  };
  const std::vector<Row> rows = {
      {"start of text, then a letter", '*', std::nullopt, 'a', true, false},
      {"letter, then end", '*', 'a', std::nullopt, false, true},
      {"between letters, star", '*', 'a', 'b', true, true},
      {"between letters, underscore", '_', 'a', 'b', false, false},
      {"spaces around", '*', ' ', ' ', false, false},
      {"punctuation before an underscore", '_', '(', 'a', true, false},
      {"U+0085 is white space here", '*', 0x85, 'a', true, false},
      {"a symbol counts as punctuation", '*', 'a', 0x20AC, false, true},
  };
  for (const Row& r : rows) {
    Flanks f = flanking(r.delimiter, r.before, r.after);
    EXPECT_EQ(f.can_open, r.open) << r.meaning;
    EXPECT_EQ(f.can_close, r.close) << r.meaning;
  }
}

TEST(Inline, AngleGoesOnAfterTheConstruct) {
  Angle a = angle(U"x<br>y", 1);
  EXPECT_EQ(a.output, U" ");
  EXPECT_EQ(a.next, 5u);
  Angle b = angle(U"x< y", 1);
  EXPECT_EQ(b.output, U"<");
  EXPECT_EQ(b.next, 2u);
}

TEST(Inline, NormalizesLabels) {
  EXPECT_EQ(normalize_label("  Foo\u3000\uFEFF BAR "), "foo bar");
  EXPECT_EQ(normalize_label("STRASSE \u1E9E"), "strasse \u00DF");
  EXPECT_EQ(normalize_label("a\u0085B"), "a\u0085b");
}

// However deep links nest, each level gives its text and matches its own delimiters; the
// depth costs neither call stack nor a copy of the inner text per level.
TEST(Inline, LinksNestWithoutLimit) {
  // `around` is what stands before and after each level's link, split at "|".
  auto nested = [](std::size_t depth, std::string_view inner, std::string_view around) {
    const std::string before(around.substr(0, around.find('|')));
    const std::string after(around.substr(around.find('|') + 1));
    std::string s;
    for (std::size_t i = 0; i < depth; ++i) s += before + "[";
    s += inner;
    for (std::size_t i = 0; i < depth; ++i) s += "](u)" + after;
    return s;
  };
  const std::vector<Case> cases = {
      {"34 levels", nested(34, "x", "|"), "x"},
      {"100,000 levels", nested(100000, "x", "|"), "x"},
      {"emphasis on every level", nested(1000, "x", "*|*"), "x"},
      {"an opener on every level, no closer", nested(1000, "x", "*|"), std::string(1000, '*') + "x"},
      {"delimiters do not pair across levels", "*a [b* c](u)", "*a b* c"},
      {"a closer inside a link leaves the opener outside", "[*a](u)*", "*a*"},
      {"emphasis around a link", "*a [b *c* d](u) e*", "a b c d e"},
      {"an unclosed inner bracket is text", "[a [b](u)", "[a b"},
  };
  // The inputs run to hundreds of kilobytes: a failure shows the start of the answer only.
  auto shown = [](const std::string& s) { return s.size() <= 80 ? s : s.substr(0, 80) + "..."; };
  for (const Case& c : cases) {
    const std::string got = inl(c.in);
    EXPECT_TRUE(got == c.out) << c.meaning << ": " << shown(got);
  }

  // A long text at the bottom of a deep nest comes back once, not once per level.
  const std::string long_inner(200000, 'y');
  const std::string got = inl(nested(100000, long_inner, "|"));
  EXPECT_TRUE(got == long_inner) << shown(got);
}

TEST(Inline, PathologicalTextsComeBack) {
  const std::size_t mib = 1 << 20;
  EXPECT_EQ(inl(std::string(mib, '[')), std::string(mib, '['));

  std::string runs;
  for (std::size_t n = 1; runs.size() < mib; ++n) runs += std::string(n, '`') + "a";
  EXPECT_EQ(inl(runs), runs);  // no two runs of one length: nothing matches

  std::string stars;
  while (stars.size() < mib) stars += "*a_";
  EXPECT_EQ(inl(stars).size(), stars.size());

  std::string angles(mib, '<');
  EXPECT_EQ(inl(angles), angles);
}

}  // namespace
}  // namespace orlumo_ai::plain
