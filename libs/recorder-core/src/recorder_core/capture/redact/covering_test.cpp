// Coverings on their own: the outward rounding of a rectangle, the merging of one kind's
// neighbours and the cut between neighbouring rows.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "recorder_core/capture/redact/covering.hpp"
#include "recorder_core/capture/redact/findings.hpp"

namespace recorder_core::capture::redact {
namespace {

using ocr::PixelRect;

TEST(Coverings, OfARectangleRoundsOutwardAndClampsToTheFrame) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* meaning;
    PixelRect rect;
    std::optional<Mark> mark;
    std::uint32_t text_top = 0;
    std::uint32_t text_bottom = 0;
  };
  const std::vector<Case> cases = {
      {"fractions round outward", {10.5, 20.5, 30.2, 10.2}, Mark{MarkKind::email, 8, 17, 35, 17}, 21, 31},
      {"clamped at the frame's edges", {-5, 90, 30, 20}, Mark{MarkKind::email, 0, 87, 27, 13}, 90, 100},
      {"wholly left of the frame", {-50, 10, 40, 10}, std::nullopt},
      {"wholly below the frame", {10, 103, 10, 10}, std::nullopt},
      {"zero width", {10, 10, 0, 10}, std::nullopt},
      {"negative height", {10, 10, 10, -1}, std::nullopt},
      {"not a number", {nan, 10, 10, 10}, std::nullopt},
      {"infinite", {10, 10, inf, 10}, std::nullopt},
  };
  for (const Case& c : cases) {
    auto covering = Covering::of(MarkKind::email, c.rect, 200, 100, 2.0, 3.0);
    ASSERT_EQ(covering.has_value(), c.mark.has_value()) << c.meaning;
    if (!covering) continue;
    EXPECT_EQ(covering->mark, *c.mark) << c.meaning;
    EXPECT_EQ(covering->text_top, c.text_top) << c.meaning;
    EXPECT_EQ(covering->text_bottom, c.text_bottom) << c.meaning;
    EXPECT_TRUE(covering->reads.empty());
  }
}

Covering covering(MarkKind kind, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
                  std::uint32_t text_top, std::uint32_t text_bottom) {
  Covering c;
  c.mark = {kind, x, y, w, h};
  c.text_top = text_top;
  c.text_bottom = text_bottom;
  c.reads.push_back({.place = std::nullopt, .text = "v" + std::to_string(x), .reading = 0});
  return c;
}

TEST(Coverings, MergeWithinAKindOnly) {
  struct Case {
    const char* meaning;
    std::vector<Covering> in;
    std::vector<Mark> out;
  };
  const std::vector<Case> cases = {
      {"two e-mails on a row that overlap",
       {covering(MarkKind::email, 10, 10, 50, 20, 14, 26), covering(MarkKind::email, 40, 12, 50, 20, 16, 28)},
       {{MarkKind::email, 10, 10, 80, 22}}},
      {"an e-mail and a phone number never",
       {covering(MarkKind::email, 10, 10, 50, 20, 14, 26), covering(MarkKind::phone, 40, 12, 50, 20, 16, 28)},
       {{MarkKind::email, 10, 10, 50, 20}, {MarkKind::phone, 40, 12, 50, 20}}},
      {"side by side without overlap",
       {covering(MarkKind::email, 10, 10, 30, 20, 14, 26), covering(MarkKind::email, 40, 10, 30, 20, 14, 26)},
       {{MarkKind::email, 10, 10, 30, 20}, {MarkKind::email, 40, 10, 30, 20}}},
      {"rows that only touch with their margins",
       {covering(MarkKind::address, 10, 96, 100, 28, 100, 120),
        covering(MarkKind::address, 10, 116, 100, 28, 120, 140)},
       {{MarkKind::address, 10, 96, 100, 28}, {MarkKind::address, 10, 116, 100, 28}}},
      {"a small mark mostly inside a tall one",
       {covering(MarkKind::secret, 0, 0, 100, 100, 2, 98), covering(MarkKind::secret, 10, 80, 20, 24, 82, 102)},
       {{MarkKind::secret, 0, 0, 100, 104}}},
      {"a chain joins into the first, whose place it keeps",
       {covering(MarkKind::phone, 200, 0, 10, 10, 2, 8), covering(MarkKind::email, 0, 0, 30, 10, 2, 8),
        covering(MarkKind::email, 50, 0, 30, 10, 2, 8), covering(MarkKind::email, 25, 1, 30, 10, 3, 9)},
       {{MarkKind::phone, 200, 0, 10, 10}, {MarkKind::email, 0, 0, 80, 11}}},
  };
  for (Case c : cases) {
    merge(c.in);
    std::vector<Mark> marks;
    for (const Covering& m : c.in) marks.push_back(m.mark);
    EXPECT_EQ(marks, c.out) << c.meaning;
  }
}

TEST(Coverings, AMergedCoveringKeepsBothReadsAndTextBands) {
  std::vector<Covering> in = {covering(MarkKind::email, 10, 10, 50, 20, 14, 26),
                              covering(MarkKind::email, 40, 12, 50, 20, 16, 28)};
  merge(in);
  ASSERT_EQ(in.size(), 1u);
  EXPECT_EQ(in[0].text_top, 14u);
  EXPECT_EQ(in[0].text_bottom, 28u);
  ASSERT_EQ(in[0].reads.size(), 2u);
  EXPECT_EQ(in[0].reads[0].text, "v10");
  EXPECT_EQ(in[0].reads[1].text, "v40");
}

TEST(Coverings, SeparateAtTheMiddleNeverInsideATextBand) {
  struct Case {
    const char* meaning;
    std::vector<Covering> in;
    std::vector<Mark> out;
  };
  const std::vector<Case> cases = {
      {"cut at the middle of the overlap",
       {covering(MarkKind::address, 10, 96, 100, 28, 100, 120),
        covering(MarkKind::phone, 10, 116, 100, 28, 120, 140)},
       {{MarkKind::address, 10, 96, 100, 24}, {MarkKind::phone, 10, 120, 100, 24}}},
      {"the lower one first in the list",
       {covering(MarkKind::phone, 10, 116, 100, 28, 120, 140),
        covering(MarkKind::address, 10, 96, 100, 28, 100, 120)},
       {{MarkKind::phone, 10, 120, 100, 24}, {MarkKind::address, 10, 96, 100, 24}}},
      {"the middle inside the upper text: cut at its band's bottom",
       {covering(MarkKind::email, 0, 96, 50, 32, 100, 124), covering(MarkKind::email, 0, 116, 50, 30, 126, 140)},
       {{MarkKind::email, 0, 96, 50, 28}, {MarkKind::email, 0, 124, 50, 22}}},
      {"the middle inside the lower text: cut at its band's top",
       {covering(MarkKind::email, 0, 90, 50, 30, 92, 100), covering(MarkKind::email, 0, 108, 50, 30, 110, 130)},
       {{MarkKind::email, 0, 90, 50, 20}, {MarkKind::email, 0, 110, 50, 28}}},
      {"bands that overlap are left as they are",
       {covering(MarkKind::email, 0, 96, 50, 28, 100, 121), covering(MarkKind::phone, 0, 116, 50, 28, 119, 140)},
       {{MarkKind::email, 0, 96, 50, 28}, {MarkKind::phone, 0, 116, 50, 28}}},
      {"marks mostly on one row are not cut",
       {covering(MarkKind::email, 0, 100, 50, 28, 104, 124), covering(MarkKind::phone, 60, 0, 50, 20, 4, 16),
        covering(MarkKind::phone, 20, 104, 50, 28, 108, 128)},
       {{MarkKind::email, 0, 100, 50, 28}, {MarkKind::phone, 60, 0, 50, 20}, {MarkKind::phone, 20, 104, 50, 28}}},
  };
  for (Case c : cases) {
    separate(c.in);
    std::vector<Mark> marks;
    for (const Covering& m : c.in) marks.push_back(m.mark);
    EXPECT_EQ(marks, c.out) << c.meaning;
  }
}

TEST(Coverings, WordAtTakesEqualCharacterWidths) {
  struct Case {
    const char* meaning;
    std::string text;
    double x;
    std::pair<double, double> word;
  };
  // Ten pixels a character from x = 100.
  const std::vector<Case> cases = {
      {"inside the second word", "ab cdef gh", 145, {130, 170}},
      {"on the first character", "ab cdef gh", 100, {100, 120}},
      {"left of the line: the first word", "ab cdef gh", 20, {100, 120}},
      {"right of the line: the last word", "ab cdef gh", 900, {180, 200}},
      {"on a space: the word before it", "ab cdef gh", 125, {100, 120}},
      {"one word", "jane.doe@example.com", 150, {100, 300}},
      {"no text: the whole line", "", 150, {100, 100}},
  };
  for (const Case& c : cases) {
    const double width = 10.0 * static_cast<double>(c.text.size());
    ocr::Line line{.text = c.text, .bounds = {100, 0, width, 20}};
    EXPECT_EQ(word_at(line, c.x), c.word) << c.meaning;
  }
}

}  // namespace
}  // namespace recorder_core::capture::redact
