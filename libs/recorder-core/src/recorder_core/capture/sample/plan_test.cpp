// Planning and drawing samples with the compiled-in typeface, on frames whose real text is
// drawn with the same typeface.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/unicode.hpp"
#include "recorder_core/capture/sample/plan.hpp"

namespace recorder_core::capture::sample {
namespace {

using redact::Mark;
using redact::MarkKind;

const Font& font() {
  const Font* f = FONT();
  EXPECT_NE(f, nullptr);
  return *f;
}

struct Frame {
  std::uint32_t width;
  std::uint32_t height;
  std::vector<std::uint8_t> rgba;

  Frame(std::uint32_t w, std::uint32_t h) : width(w), height(h), rgba(std::size_t{w} * h * 4, 255) {
    for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 0;
  }
  // Dark text with its pen at (x, baseline) and `scale` pixels per font unit; its ink's place.
  ocr::PixelRect write(std::string_view text, float x, float baseline, float scale) {
    const auto laid = lay_out(font(), text);
    EXPECT_TRUE(laid);
    double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
    for (const auto& [glyph, caret] : laid->glyphs) {
      const Coverage c =
          font().rasterised(glyph, x + static_cast<float>(caret) * scale, baseline, scale, scale);
      for (std::int64_t gy = 0; gy < c.height; ++gy)
        for (std::int64_t gx = 0; gx < c.width; ++gx) {
          const float v = c.cells[static_cast<std::size_t>(gy * c.width + gx)];
          const std::size_t at =
              (static_cast<std::size_t>(c.top + gy) * width + static_cast<std::size_t>(c.left + gx)) * 4;
          const auto shade = static_cast<std::uint8_t>(std::lround(255.0f * (1.0f - v)));
          for (int i = 0; i < 3; ++i) rgba[at + i] = std::min(rgba[at + i], shade);
        }
      if (c.width > 0) {
        left = std::min(left, double(c.left)), top = std::min(top, double(c.top));
        right = std::max(right, double(c.left + c.width)),
        bottom = std::max(bottom, double(c.top + c.height));
      }
    }
    return {left, top, right - left, bottom - top};
  }
  redact::Pixels pixels() const { return {rgba, width, height}; }
  redact::MutablePixels mutable_pixels() { return {rgba, width, height}; }
};

Mark around(const ocr::PixelRect& r, MarkKind kind, std::uint32_t mx, std::uint32_t my) {
  return {kind, static_cast<std::uint32_t>(r.x) - mx, static_cast<std::uint32_t>(r.y) - my,
          static_cast<std::uint32_t>(r.width) + 2 * mx, static_cast<std::uint32_t>(r.height) + 2 * my};
}

TEST(Font, TheCompiledInTypefaceHasItsGlyphsAndNoKerning) {
  const Font& f = font();
  for (char32_t c : {U'a', U'Z', U'@', U'0', U'ß', U'Д', U' '}) EXPECT_NE(f.glyph_of(c), 0u) << unsigned(c);
  EXPECT_EQ(f.glyph_of(U'内'), 0u);
  EXPECT_FALSE(f.outline_box(f.glyph_of(U' '))) << "a space has no outline";
  EXPECT_GT(f.outline_box(f.glyph_of(U'H'))->y_max, 0);
  EXPECT_EQ(f.kerning(f.glyph_of(U'A'), f.glyph_of(U'V')), 0.0) << "no legacy pair table";
  EXPECT_EQ(Font::from("not a font"), nullptr);
}

TEST(LayOut, TheWidthIsTheSumOfTheAdvances) {
  const Font& f = font();
  const std::string text = "AVAWAY To jane.doe@example.com";
  const auto laid = lay_out(f, text);
  ASSERT_TRUE(laid);
  double sum = 0;
  for (char32_t c : base::unicode::decode_lossy(text)) sum += f.advance(f.glyph_of(c));
  EXPECT_EQ(laid->caret, sum);
  EXPECT_EQ(laid->glyphs.size(), text.size());
  EXPECT_EQ(laid->glyphs[1].second, f.advance(f.glyph_of(U'A')));
  EXPECT_FALSE(lay_out(f, "Tel 内線"));
}

TEST(Rasterised, CoverageIsTheCoveredFraction) {
  const Font& f = font();
  // The bar of "l" (or any glyph) at a large size: whole pixels inside, nothing outside.
  const Coverage c = f.rasterised(f.glyph_of(U'I'), 10.25f, 100.0f, 0.05f, 0.05f);
  ASSERT_GT(c.width, 2);
  ASSERT_GT(c.height, 2);
  const float middle = c.cells[static_cast<std::size_t>(c.height / 2 * c.width + c.width / 2)];
  EXPECT_NEAR(middle, 1.0f, 1e-4f);
  float sum = 0;
  for (float v : c.cells) {
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 1.0f);
    sum += v;
  }
  const auto box = f.outline_box(f.glyph_of(U'I'));
  const double area = (box->x_max - box->x_min) * (box->y_max - box->y_min) * 0.05 * 0.05;
  EXPECT_NEAR(sum, area, area * 0.02) << "a rectangle's coverage adds up to its area";
}

TEST(ValuesOf, OneRowGroupedByPlaceWithTheLongestReading) {
  const ocr::PixelRect a{10, 10, 100, 20}, a_again{12, 11, 96, 19}, b{150, 10, 80, 20};
  const std::vector<Read> reads = {{b, "b@mail.test", 0},
                                   {a, "a@mail.test", 0},
                                   {a_again, "aa@mail.test", 1},
                                   {std::nullopt, "nowhere@mail.test", 0}};
  const auto values = values_of(reads);
  ASSERT_TRUE(values);
  ASSERT_EQ(values->size(), 2u);
  EXPECT_EQ((*values)[0].read->text, "aa@mail.test") << "the reading with more characters";
  EXPECT_EQ((*values)[1].read->text, "b@mail.test") << "left to right";

  const std::vector<Read> tie = {{a_again, "xx@mail.test", 1}, {a, "yy@mail.test", 0}};
  EXPECT_EQ(values_of(tie)->front().read->text, "yy@mail.test") << "the main reading on a tie";

  const std::vector<Read> two_rows = {{a, "Baker Street", 0}, {ocr::PixelRect{10, 40, 100, 20}, "London", 0}};
  EXPECT_FALSE(values_of(two_rows));
  const std::vector<Read> placeless = {{std::nullopt, "a@mail.test", 0}};
  EXPECT_FALSE(values_of(placeless));
}

// A real value 20 px from its top to its baseline; the sample is the same text, so its natural
// width at the real size is known.
struct Fit {
  Inked inked;
  Area box;
  double s0;
  double natural;  // the sample's ink width at s0
  double space;    // one space at s0
};
Fit fit_for(std::string_view text, double ink_width) {
  const Font& f = font();
  double tallest = 0;
  for (char32_t c : base::unicode::decode_lossy(text))
    if (auto b = f.outline_box(f.glyph_of(c))) tallest = std::max(tallest, b->y_max);
  const double s0 = 20.0 / tallest;
  const auto laid = lay_out(f, text);
  double xmin = 1e9, xmax = -1e9;
  for (const auto& [g, caret] : laid->glyphs)
    if (auto b = f.outline_box(g))
      xmin = std::min(xmin, caret + b->x_min), xmax = std::max(xmax, caret + b->x_max);
  const double natural = (xmax - xmin) * s0;
  const auto right = static_cast<std::size_t>(100 + std::lround(ink_width * natural));
  return {
      {{100, 40, right, 66}, 100, 40, 60}, {90, 30, 2000, 80}, s0, natural, s0 * f.advance(f.glyph_of(U' '))};
}

double ink_right(const std::vector<Placed>& glyphs) {
  double right = -1e9;
  for (const Placed& p : glyphs)
    if (auto b = font().outline_box(p.glyph)) right = std::max(right, p.x + b->x_max * p.sx);
  return right;
}

TEST(Planned, TheSampleReachesOneSpacePastTheInkUnlessTextIsCloser) {
  const std::string text = "jane.doe@example.com";
  struct Case {
    const char* meaning;
    double neighbour_in_spaces;  // past the real ink's right; negative for none
    double room_in_spaces;
  };
  for (const Case& c : std::vector<Case>{{"no neighbour", -1, 1.0},
                                         {"within one space", 0.5, 0.0},
                                         {"at one and a half", 1.5, 0.5},
                                         {"at two", 2.0, 1.0},
                                         {"far away", 6.0, 1.0}}) {
    const Fit fit = fit_for(text, 0.6);  // too narrow: the sample fills exactly the room
    std::optional<std::size_t> neighbour;
    double right = static_cast<double>(fit.inked.ink_box.right);
    if (c.neighbour_in_spaces >= 0) {
      neighbour = static_cast<std::size_t>(std::lround(right + c.neighbour_in_spaces * fit.space));
    }
    const double n = neighbour ? static_cast<double>(*neighbour) : 0;
    const double room = neighbour ? std::min(fit.space, std::max(0.0, n - right - fit.space)) : fit.space;
    const auto placed = planned(font(), fit.inked, neighbour, text, text, fit.box);
    ASSERT_TRUE(placed) << c.meaning;
    EXPECT_NEAR(ink_right(*placed), right + room, 1e-3) << c.meaning;
    EXPECT_NEAR(room, c.room_in_spaces * fit.space, 0.5) << c.meaning;
  }
}

TEST(Planned, SqueezedToEightyEightPercentThenShrunkAndRefusedBelowFiftyFive) {
  const std::string text = "jane.doe@example.com";
  struct Case {
    const char* meaning;
    double width;  // the real ink's width as a share of the sample's natural width
    bool drawn;
    double squeeze;  // horizontal scale over vertical
  };
  for (const Case& c : std::vector<Case>{{"ample room", 2.0, true, 1.0},
                                         {"a little narrow", 0.9, true, 0.0},
                                         {"narrow", 0.6, true, 0.88},
                                         {"too narrow", 0.4, false, 0}}) {
    const Fit fit = fit_for(text, c.width);
    const auto placed = planned(font(), fit.inked, std::nullopt, text, text, fit.box);
    ASSERT_EQ(placed.has_value(), c.drawn) << c.meaning;
    if (!placed) continue;
    const Placed& p = placed->front();
    const double squeeze = p.sx / p.sy;
    EXPECT_GE(squeeze, 0.88 - 1e-6) << c.meaning;
    EXPECT_LE(squeeze, 1.0 + 1e-6) << c.meaning;
    if (c.squeeze > 0) {
      EXPECT_NEAR(squeeze, c.squeeze, 1e-4) << c.meaning;
    }
    if (squeeze > 0.88 + 1e-4) {
      EXPECT_NEAR(p.sy, fit.s0, 1e-6) << c.meaning << ": squeezed before it shrinks";
    }
    EXPECT_LE(ink_right(*placed), static_cast<double>(fit.inked.ink_box.right) + fit.space + 1e-3)
        << c.meaning;
    const auto first = font().outline_box(p.glyph);
    EXPECT_NEAR(p.x + first->x_min * p.sx, 100.0, 1e-3) << c.meaning << ": the ink starts at the real text's";
  }
  // Letters 3 px tall would give a sample under 5 px, descenders included.
  Fit tiny = fit_for(text, 2.0);
  tiny.inked.baseline = tiny.inked.body_top + 3;
  EXPECT_FALSE(planned(font(), tiny.inked, std::nullopt, text, text, tiny.box));
  EXPECT_FALSE(planned(font(), tiny.inked, std::nullopt, "内", text, tiny.box))
      << "a real text without glyphs";
}

TEST(Planned, ABoxBarelyTallerThanTheTextMovesTheBaselineInside) {
  const std::string text = "gjpqy";
  Fit fit = fit_for(text, 2.0);
  fit.box = {90, 38, 2000, 64};  // the descenders would reach row 66
  const auto placed = planned(font(), fit.inked, std::nullopt, text, text, fit.box);
  ASSERT_TRUE(placed);
  double top = 1e9, bottom = -1e9;
  for (const Placed& p : *placed)
    if (auto b = font().outline_box(p.glyph))
      top = std::min(top, p.y - b->y_max * p.sy), bottom = std::max(bottom, p.y - b->y_min * p.sy);
  EXPECT_GE(top, 39.0 - 1e-3);
  EXPECT_LE(bottom, 63.0 + 1e-3);
}

struct Scene {
  Frame frame{400, 80};
  ocr::PixelRect ink;
  Mark mark;
  std::vector<Read> reads;
};
Scene email_scene(std::string_view text = "someone.else@mail.test") {
  Scene s;
  s.ink = s.frame.write(text, 40.0f, 50.0f, 0.012f);
  s.mark = around(s.ink, MarkKind::email, 0, 4);
  s.reads = {{s.ink, std::string(text), 0}};
  return s;
}

TEST(Plan, AFrameDrawnWithTheFontGetsAPatchWithinANewMarkThatHoldsTheOldBox) {
  Scene s = email_scene();
  Book book;
  const auto planned_here = plan(s.frame.pixels(), s.mark, s.reads, book, 1.0);
  ASSERT_TRUE(planned_here);
  const auto& [patch, mark] = *planned_here;
  EXPECT_EQ(mark.kind, MarkKind::email);
  EXPECT_LE(mark.x, s.mark.x);
  EXPECT_LE(mark.y, s.mark.y);
  EXPECT_GE(mark.x + mark.width, s.mark.x + s.mark.width);
  EXPECT_GE(mark.y + mark.height, s.mark.y + s.mark.height);
  EXPECT_GE(patch.left, mark.x);
  EXPECT_GE(patch.top, mark.y);
  EXPECT_LE(patch.left + patch.width, std::size_t{mark.x} + mark.width);
  EXPECT_LE(patch.top + patch.height, std::size_t{mark.y} + mark.height);
  EXPECT_EQ(patch.coverage.size(), patch.width * patch.height);
  EXPECT_EQ(patch.background, (Rgb{255, 255, 255}));
  EXPECT_LT(patch.ink[0], 40);
  EXPECT_EQ(book.count(SampleKind::Email), 1u) << "the number stays";

  // Drawing it paints the whole rectangle: the background where no glyph covers.
  Frame drawn = s.frame;
  draw(drawn.mutable_pixels(), std::vector{patch});
  std::size_t dark = 0;
  for (std::size_t y = patch.top; y < patch.top + patch.height; ++y)
    for (std::size_t x = patch.left; x < patch.left + patch.width; ++x) {
      const std::size_t at = (y * drawn.width + x) * 4;
      EXPECT_EQ(drawn.rgba[at + 3], 255);
      dark += drawn.rgba[at] < 128;
    }
  EXPECT_GT(dark, 20u);
  EXPECT_EQ(drawn.rgba[3], 0) << "outside the patch nothing is written";
}

TEST(Plan, TheMarginAroundThePatchFollowsTheScale) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (auto [scale, pad] :
       std::vector<std::pair<double, std::size_t>>{{2.0, 3}, {1.0, 2}, {0.2, 1}, {nan, 2}, {-1.0, 2}}) {
    Scene s = email_scene();
    Book book;
    const auto planned_here = plan(s.frame.pixels(), s.mark, s.reads, book, scale);
    ASSERT_TRUE(planned_here) << scale;
    const auto& [patch, mark] = *planned_here;
    ASSERT_GE(s.mark.x, patch.left) << "the old box starts inside the patch";
    EXPECT_EQ(mark.x, patch.left - pad) << scale;
  }
}

TEST(Plan, FailuresWithdrawTheirNumbersAndLeaveNoPatch) {
  struct Case {
    const char* meaning;
    MarkKind kind;
    std::string text;
    bool second_row;
  };
  for (const Case& c : std::vector<Case>{
           {"values on two rows", MarkKind::email, "someone.else@mail.test", true},
           {"a sample with a character the font lacks", MarkKind::phone, "030 1234 内線", false},
           {"a kind without samples", MarkKind::secret, "someone.else@mail.test", false}}) {
    Scene s = email_scene("030 1234 5678");
    s.mark.kind = c.kind;
    s.reads = {{s.ink, c.text, 0}};
    if (c.second_row)
      s.reads.push_back({ocr::PixelRect{s.ink.x, s.ink.y + 40, 50, s.ink.height}, "wrapped@x.test", 0});
    Book book;
    book.numbered(SampleKind::Phone, "+1 555 0100");
    EXPECT_FALSE(plan(s.frame.pixels(), s.mark, s.reads, book, 1.0)) << c.meaning;
    EXPECT_EQ(book.count(SampleKind::Phone), 1u)
        << c.meaning << ": numbers given while planning are withdrawn";
    EXPECT_EQ(book.numbered(SampleKind::Phone, "030 1234 内線"), 1u) << c.meaning;
  }
  Scene whole = email_scene();
  Book unused;
  const redact::Pixels short_frame{std::span(whole.frame.rgba).first(whole.frame.rgba.size() - 1),
                                   whole.frame.width, whole.frame.height};
  EXPECT_FALSE(plan(short_frame, whole.mark, whole.reads, unused, 1.0)) << "a short pixel buffer";
  EXPECT_EQ(unused.count(SampleKind::Email), 0u);

  Scene blank;
  blank.mark = {MarkKind::email, 40, 20, 200, 30};
  blank.reads = {{ocr::PixelRect{45, 25, 150, 20}, "someone@mail.test", 0}};
  Book book;
  EXPECT_FALSE(plan(blank.frame.pixels(), blank.mark, blank.reads, book, 1.0)) << "no ink under the covering";
  EXPECT_EQ(book.count(SampleKind::Email), 0u);
}

TEST(Draw, BlendsEachPatchThatFitsAndSkipsOneReachingPastTheEdge) {
  Frame f(10, 4);
  const Patch fits{{0.0f, 0.5f, 1.0f, 0.25f}, 1, 1, 4, 1, {200, 100, 0}, {0, 0, 100}};
  const Patch past{{1.0f, 1.0f}, 9, 0, 2, 1, {0, 0, 0}, {0, 0, 0}};
  const Patch wrong_size{{1.0f}, 0, 0, 2, 1, {0, 0, 0}, {0, 0, 0}};
  draw(f.mutable_pixels(), std::vector{past, fits, wrong_size});
  const auto at = [&](std::size_t x, std::size_t y) {
    const std::size_t i = (y * f.width + x) * 4;
    return std::vector<int>{f.rgba[i], f.rgba[i + 1], f.rgba[i + 2], f.rgba[i + 3]};
  };
  EXPECT_EQ(at(1, 1), (std::vector<int>{200, 100, 0, 255}));
  EXPECT_EQ(at(2, 1), (std::vector<int>{100, 50, 50, 255}));
  EXPECT_EQ(at(3, 1), (std::vector<int>{0, 0, 100, 255}));
  EXPECT_EQ(at(4, 1), (std::vector<int>{150, 75, 25, 255}));
  EXPECT_EQ(at(9, 0), (std::vector<int>{255, 255, 255, 0})) << "past the edge";
  EXPECT_EQ(at(0, 0), (std::vector<int>{255, 255, 255, 0})) << "coverage of the wrong size";
  std::vector<std::uint8_t> short_buffer(10);
  draw({short_buffer, 10, 4}, std::vector{fits});
  EXPECT_EQ(short_buffer, std::vector<std::uint8_t>(10));
}

}  // namespace
}  // namespace recorder_core::capture::sample
