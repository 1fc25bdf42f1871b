// Secrets across words and lines, on small synthetic frames: white pictures with black columns
// standing for letters, and recognised lines placed by hand. Keys are put together at run time
// from made-up bodies.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/regex.hpp"
#include "base/testing/expected.hpp"
#include "recorder_core/capture/redact/across_lines.hpp"

namespace recorder_core::capture::redact {
namespace {

using base::testing::HoldsError;
using base::testing::HoldsValue;

using ocr::Line;
using ocr::PixelRect;

constexpr std::string_view ALNUM = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view BASE64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string body(std::string_view alphabet, std::size_t n, unsigned seed) {
  std::string out;
  unsigned state = seed;
  for (std::size_t i = 0; i < n; ++i) {
    state = state * 1103515245u + 12345u;
    out += alphabet[(state >> 16) % alphabet.size()];
  }
  return out;
}

std::string marker(std::string_view keyword) {
  return std::string("-----") + std::string(keyword) + " RSA " + "PRIVATE" + " KEY-----";
}

struct Frame {
  std::uint32_t width;
  std::uint32_t height;
  std::vector<std::uint8_t> rgba;

  Frame(std::uint32_t w, std::uint32_t h) : width(w), height(h), rgba(std::size_t{w} * h * 4, 255) {}

  // Black from column x0 to x1 - 1, rows y0 to y1 - 1.
  void ink(std::uint32_t x0, std::uint32_t x1, std::uint32_t y0, std::uint32_t y1) {
    for (std::uint32_t y = y0; y < y1; ++y) {
      for (std::uint32_t x = x0; x < x1; ++x) {
        const std::size_t at = (std::size_t{y} * width + x) * 4;
        rgba[at] = rgba[at + 1] = rgba[at + 2] = 0;
      }
    }
  }
  Pixels pixels() const { return {rgba, width, height}; }
};

Line line(std::string text, double x, double y, double w, double h) {
  Line l;
  l.text = std::move(text);
  l.bounds = {x, y, w, h};
  l.tile = {0, 0, 1280, 800};
  return l;
}

TEST(AcrossLines, IsATail) {
  struct Case {
    const char* text;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"ab12", true},           // four letters and digits with a digit
      {"a1b", false},           // three characters
      {"abcdefgH", true},       // eight letters with a capital
      {"abcdefgh", false},      // eight small letters
      {"abcdefG", false},       // seven letters with a capital
      {"ab 12cd", false},       // an inner space
      {"abçd12", false},        // a letter outside ASCII
      {"ab1~%x", true},         // letters, a digit, "~" and "%"
      {"  Xy-9_+/=.  ", true},  // white space at the ends is trimmed
      {"ab:12", false},         // ":" is not a key character
  };
  for (const auto& c : cases) EXPECT_EQ(is_a_tail(c.text), c.expected) << c.text;
}

TEST(AcrossLines, WordsBeyond) {
  struct Case {
    const char* text;
    bool expected;
  };
  const std::vector<Case> cases = {
      {" next", true},       {" ...", false},           {"next", false},
      {"", false},           {"\u00A0\u00FCber", true},  // a no-break space, then a non-ASCII letter
      {" \u0663", true},                                 // an Arabic-Indic digit is numeric
      {"\u200Bnext", false},                             // a zero-width space is no white space
  };
  for (const auto& c : cases) EXPECT_EQ(words_beyond(c.text), c.expected) << c.text;
}

TEST(AcrossLines, OpenEnds) {
  struct Case {
    const char* meaning;
    std::string text;
    std::size_t start, end;
    bool left, right;
  };
  const std::vector<Case> cases = {
      {"a word on each side", "key: ABCD1234 next", 5, 13, false, false},
      {"alone on the line", "ABCD1234", 0, 8, true, true},
      {"glued to a word on the left", "key:ABCD1234", 4, 12, true, true},
      {"only white space before", "   ABCD1234 ...", 3, 11, true, true},
      {"a non-ASCII word before and after", "clé ABCD1234 über", 5, 13, false, false},
      {"off a character boundary", "a\u00E9 b\u00E9", 2, 6, true, true},
      {"past the end", "ab c", 3, 9, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(open_left(c.text, c.start), c.left) << c.meaning;
    EXPECT_EQ(open_right(c.text, c.end), c.right) << c.meaning;
  }
}

TEST(AcrossLines, TailsOnTheRowJoinWithinOneAndAHalfHeights) {
  const Frame blank(600, 100);
  const std::string key = body(ALNUM, 12, 3);
  const Line secret = line(key, 100, 50, 80, 20);
  struct Case {
    const char* meaning;
    Line other;
    PixelRect expected;
  };
  const std::vector<Case> cases = {
      {"a piece 10 px to the right", line("ab12c", 190, 50, 50, 20), {100, 50, 140, 20}},
      {"a piece 30 px to the right", line("ab12c", 210, 50, 50, 20), {100, 50, 160, 20}},
      {"a piece 31 px to the right", line("ab12c", 211, 50, 50, 20), {100, 50, 80, 20}},
      {"a piece 10 px to the left", line("ab12c", 40, 50, 50, 20), {40, 50, 140, 20}},
      {"a word that is no tail", line("hello", 190, 50, 50, 20), {100, 50, 80, 20}},
      {"a piece on another row", line("ab12c", 190, 80, 50, 20), {100, 50, 80, 20}},
  };
  for (const auto& c : cases) {
    const std::vector<Line> lines = {secret, c.other};
    const PixelRect got = across_its_row(secret.bounds, secret, lines, key, {0, key.size()}, blank.pixels());
    EXPECT_EQ(got, c.expected) << c.meaning;
  }
  // Pieces chain: the walk starts again after every join.
  const std::vector<Line> chain = {secret, line("cd34e", 250, 50, 50, 20), line("ab12c", 190, 50, 50, 20)};
  EXPECT_EQ(across_its_row(secret.bounds, secret, chain, key, {0, key.size()}, blank.pixels()),
            (PixelRect{100, 50, 200, 20}));
}

// Letters as 2 px columns with 3 px gaps from column 20 on, on white above and below (a
// column has ink only where it holds light and dark); the recognised extent ends at 80.
Frame lettered(std::uint32_t last_letter_end) {
  Frame f(200, 40);
  for (std::uint32_t c = 20; c + 2 <= last_letter_end; c += 5) f.ink(c, c + 2, 14, 24);
  return f;
}

TEST(AcrossLines, AlongItsInk) {
  const PixelRect recognised{20, 10, 60, 20};
  Frame beyond = lettered(92);  // ink goes on 12 px past the recognised end
  Frame six_blank = beyond;
  six_blank.ink(98, 99, 14, 24);  // six blank columns (92 to 97), then ink: still the same text
  Frame seven_blank = beyond;
  seven_blank.ink(99, 100, 14, 24);  // seven blank columns: another word
  Frame to_the_left = lettered(80);
  to_the_left.ink(14, 16, 14, 24);  // four blank columns before the recognised start
  const Frame blank(200, 40);
  Frame short_buffer = beyond;
  short_buffer.rgba.pop_back();

  struct Case {
    const char* meaning;
    const Frame* frame;
    PixelRect rect;
    bool left, right;
    PixelRect expected;
  };
  const std::vector<Case> cases = {
      {"open on the right: widened to the ink's end", &beyond, recognised, false, true, {20, 10, 72, 20}},
      {"another word follows: unchanged", &beyond, recognised, false, false, recognised},
      {"six blank columns are within the tolerance", &six_blank, recognised, false, true, {20, 10, 79, 20}},
      {"seven blank columns end the text", &seven_blank, recognised, false, true, {20, 10, 72, 20}},
      {"open on the left", &to_the_left, recognised, true, false, {14, 10, 66, 20}},
      {"no ink at all", &blank, recognised, true, true, recognised},
      {"a short pixel buffer", &short_buffer, recognised, true, true, recognised},
      {"not finite", &beyond, {std::nan(""), 10, 60, 20}, true, true, {std::nan(""), 10, 60, 20}},
      {"no height", &beyond, {20, 10, 60, 0}, true, true, {20, 10, 60, 0}},
      {"far outside the picture",
       &beyond,
       {1e300, -1e300, 1e300, 1e300},
       true,
       true,
       {1e300, -1e300, 1e300, 1e300}},
      {"it never narrows", &beyond, {0, 10, 150, 20}, true, true, {0, 10, 150, 20}},
  };
  for (const auto& c : cases) {
    const PixelRect got = along_its_ink(c.rect, c.frame->pixels(), c.left, c.right);
    if (std::isnan(c.expected.x)) {
      EXPECT_TRUE(std::isnan(got.x)) << c.meaning;
      continue;
    }
    EXPECT_EQ(got, c.expected) << c.meaning;
  }
}

TEST(AcrossLines, TheSpanRuleFollowsTheInkWhenNothingFollows) {
  Frame beyond = lettered(92);
  const std::string key = body(ALNUM, 12, 3);
  const Line secret = line(key, 20, 10, 60, 20);
  const std::vector<Line> lines = {secret};
  EXPECT_EQ(across_its_row(secret.bounds, secret, lines, key, {0, key.size()}, beyond.pixels()),
            (PixelRect{20, 10, 72, 20}));
  const std::string with_a_word = key + " next";
  EXPECT_EQ(across_its_row(secret.bounds, secret, lines, with_a_word, {0, key.size()}, beyond.pixels()),
            secret.bounds);
}

std::vector<PixelRect> continued(const std::vector<Line>& lines, const Frame& frame) {
  auto findings = pii::find_in_lines(lines);
  EXPECT_THAT(findings, HoldsValue());
  if (!findings) return {};
  auto rects = continuations(lines, *findings, frame.pixels());
  EXPECT_THAT(rects, HoldsValue());
  return rects ? *rects : std::vector<PixelRect>{};
}

TEST(AcrossLines, Continuations) {
  const Frame blank(600, 200);
  const std::string head = body(ALNUM, 40, 5);
  const std::string piece = body(ALNUM, 24, 6);
  const std::string own_key = std::string("gh") + "p_" + body(ALNUM, 36, 7);
  const std::string value = "aB3dE5fG7hJ9";
  struct Case {
    const char* meaning;
    std::vector<Line> lines;
    std::vector<PixelRect> expected;
  };
  const std::vector<Case> cases = {
      {"through the empty joint",
       {line(head, 10, 10, 400, 20), line(piece, 10, 40, 240, 20)},
       {{10, 40, 240, 20}}},
      {"the piece is a secret of its own line",
       {line(head, 10, 10, 400, 20), line(own_key, 10, 40, 400, 20)},
       {}},
      {"through the space joint after password:",
       {line("password:", 10, 10, 90, 20), line(value, 10, 40, 120, 20)},
       {{10, 40, 120, 20}}},
      {"the value and a word after it: its own share of the line",
       {line("password:", 10, 10, 90, 20), line(value + " next", 10, 40, 170, 20)},
       {{10, 40, 120, 20}}},
      {"the value is a secret of its own line",
       {line("password:", 10, 10, 90, 20), line(own_key, 10, 40, 400, 20)},
       {}},
      {"the line below is too far down", {line(head, 10, 10, 400, 20), line(piece, 10, 71, 240, 20)}, {}},
      {"the line below is not left-aligned", {line(head, 10, 10, 400, 20), line(piece, 31, 40, 240, 20)}, {}},
      {"a plain word ends the upper line",
       {line("Hello there", 10, 10, 110, 20), line(piece, 10, 40, 240, 20)},
       {}},
  };
  for (const auto& c : cases) EXPECT_EQ(continued(c.lines, blank), c.expected) << c.meaning;
}

// Lines of base64, 64 characters each, 20 px apart.
std::vector<Line> key_lines(std::size_t n, double top) {
  std::vector<Line> out;
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(line(body(BASE64, 64, static_cast<unsigned>(i + 11)), 10,
                       top + 20.0 * static_cast<double>(i), 400, 16));
  }
  return out;
}

TEST(AcrossLines, PrivateKeys) {
  const std::string opening = marker("BEGIN");  // 31 characters
  const std::string closing = marker("END");    // 29 characters

  std::vector<Line> full = {line(opening, 10, 10, 310, 16)};
  for (const Line& l : key_lines(25, 30)) full.push_back(l);
  full.push_back(line(closing, 10, 530, 290, 16));

  std::vector<Line> opening_above = key_lines(5, 10);
  opening_above.push_back(line(closing, 10, 110, 290, 16));

  std::vector<Line> unclosed = {line(opening, 10, 10, 310, 16)};
  for (const Line& l : key_lines(3, 30)) unclosed.push_back(l);
  unclosed.push_back(line("Thanks for reading this guide", 10, 90, 290, 16));

  struct Case {
    const char* meaning;
    std::vector<Line> lines;
    std::vector<KeyBlock> expected;
  };
  const std::vector<Case> cases = {
      // 64 characters of the opening line are 640 px wide.
      {"a full block with 25 body lines", full, {{{10, 10, 640, 536}, 16}}},
      {"the opening line is above the frame", opening_above, {{{10, 10, 640, 116}, 16}}},
      {"no closing line: up to the first line that is no key", unclosed, {{{10, 10, 640, 80}, 16}}},
      {"an opening line alone", {line(opening, 10, 10, 310, 16)}, {{{10, 10, 310, 16}, 16}}},
      {"two key lines without markers", key_lines(2, 10), {{{10, 10, 400, 36}, 16}}},
      {"one key line without markers", key_lines(1, 10), {}},
      {"two key lines too far apart", {key_lines(1, 10)[0], line(body(BASE64, 64, 12), 10, 60, 400, 16)}, {}},
  };
  for (const auto& c : cases) {
    auto blocks = private_keys(c.lines, 800);
    ASSERT_THAT(blocks, HoldsValue()) << c.meaning;
    EXPECT_EQ(*blocks, c.expected) << c.meaning;
  }
}

TEST(AcrossLines, PrivateKeyWidthFallsBackToTheLine) {
  Line empty_opening = line("", 10, 10, 310, 16);
  empty_opening.alternatives.push_back({marker("BEGIN"), {}});
  std::vector<Line> lines = {empty_opening};
  for (const Line& l : key_lines(2, 30)) lines.push_back(l);
  auto blocks = private_keys(lines, 800);
  ASSERT_THAT(blocks, HoldsValue());
  // No characters in the main text: the line's own width, widened by the bodies only.
  EXPECT_EQ(*blocks, (std::vector<KeyBlock>{{{10, 10, 400, 800 - 10}, 16}}));
}

TEST(AcrossLines, WithheldReachesContinuationsAndPrivateKeys) {
  const Frame blank(600, 200);
  std::vector<Line> lines = {line(body(ALNUM, 40, 5), 10, 10, 400, 20),
                             line(body(ALNUM, 24, 6), 10, 40, 240, 20)};
  auto findings = pii::find_in_lines(lines);
  ASSERT_THAT(findings, HoldsValue());
  base::regex::set_match_limit_for_tests(1);
  auto rects = continuations(lines, *findings, blank.pixels());
  auto blocks = private_keys(key_lines(2, 10), 800);
  auto gathered = pii::find_in_lines(lines);
  base::regex::reset_match_limit_for_tests();
  ASSERT_THAT(rects, HoldsError(testing::_));
  EXPECT_EQ(rects.error(), pii::Withheld::search_limit);
  ASSERT_THAT(blocks, HoldsError(testing::_));
  EXPECT_THAT(gathered, HoldsError(testing::_));
}

TEST(AcrossLines, FindingsPerLineAndReading) {
  Line l = line("write to jane@example.com", 0, 0, 100, 10);
  l.alternatives.push_back({"write to jane@exarnple.com", {}});
  l.alternatives.push_back({"nothing here", {}});
  const std::vector<Line> lines = {l, line("plain", 0, 20, 50, 10)};
  auto found = pii::find_in_lines(lines);
  ASSERT_THAT(found, HoldsValue());
  ASSERT_EQ(found->size(), 2u);
  ASSERT_EQ((*found)[0].size(), 3u) << "one entry per reading, the main text first";
  EXPECT_EQ((*found)[0][0], (std::vector<pii::Found>{{{9, 25}, pii::FoundKind::Email}}));
  EXPECT_EQ((*found)[0][1], (std::vector<pii::Found>{{{9, 26}, pii::FoundKind::Email}}));
  EXPECT_TRUE((*found)[0][2].empty());
  EXPECT_EQ((*found)[1], (std::vector<std::vector<pii::Found>>{{}}));
}

TEST(AcrossLines, ScaledLines) {
  Line l = line("a", 1, 2, 3, 4);
  l.boxes = {PixelRect{1, 1, 1, 1}, std::nullopt};
  l.alternatives.push_back({"b", {std::nullopt, PixelRect{2, 2, 2, 2}}});
  const Line s = l.scaled(2, 3);
  EXPECT_EQ(s.bounds, (PixelRect{2, 6, 6, 12}));
  EXPECT_EQ(s.tile, (PixelRect{0, 0, 2560, 2400}));
  EXPECT_EQ(s.boxes, (std::vector<std::optional<PixelRect>>{PixelRect{2, 3, 2, 3}, std::nullopt}));
  EXPECT_EQ(s.alternatives[0].second,
            (std::vector<std::optional<PixelRect>>{std::nullopt, PixelRect{4, 6, 4, 6}}));
  const auto readings = s.readings();
  ASSERT_EQ(readings.size(), 2u);
  EXPECT_EQ(readings[0].text, "a");
  EXPECT_EQ(readings[1].text, "b");
}

}  // namespace
}  // namespace recorder_core::capture::redact
