// The redactor end to end over the in-memory recogniser, and what a redacted frame becomes:
// its taken text, its padding, its encoding and its re-covering in review.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "recorder_core/capture/ocr/given.hpp"
#include "recorder_core/capture/ocr/internal/drawn.hpp"
#include "recorder_core/capture/redact/redacted.hpp"

namespace recorder_core::capture::redact {
namespace {

using ocr::PixelRect;
using ocr::Shown;
using ocr::Unread;

// The in-memory recogniser, noting the size of the picture it was given.
class Noting final : public ocr::TextRecognizer {
 public:
  explicit Noting(std::vector<Shown> shown) : given_(std::move(shown)) {}
  explicit Noting(Unread refusal) : given_(refusal) {}
  ocr::Answer read(ocr::Image image, ocr::Ranges ranges) const override {
    seen = frame::PixelSize{image.width, image.height};
    return given_.read(image, ranges);
  }
  mutable std::optional<frame::PixelSize> seen;

 private:
  ocr::Given given_;
};

// A checkerboard of 4 px squares, so that a blur shows.
frame::Grabbed picture(std::uint32_t width, std::uint32_t height, double scale = 1) {
  frame::Grabbed g;
  g.width = width;
  g.height = height;
  g.scale = scale;
  g.bounds = {0, 0, width / scale, height / scale};
  g.pixels.resize(std::size_t{width} * height * 4);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      auto* p = &g.pixels[(std::size_t{y} * width + x) * 4];
      p[0] = p[1] = p[2] = ((x / 4 + y / 4) % 2 == 0) ? 20 : 235;
      p[3] = 255;
    }
  return g;
}

Shown shown(std::string text, PixelRect bounds, PixelRect tile) { return {std::move(text), bounds, tile, {}}; }

const std::string kMail = "Mail jane.doe@example.com";

TEST(Redact, FailsClosed) {
  const PixelRect tile{0, 0, 400, 200};
  struct Case {
    const char* meaning;
    std::function<std::expected<Redacted, Unread>()> run;
    Unread error;
  };
  const std::vector<Case> cases = {
      {"the recogniser timed out",
       [] { return redact(picture(400, 200), {}, {}, std::nullopt, Noting(Unread::TimedOut)); }, Unread::TimedOut},
      {"the recogniser is out of reach",
       [] { return redact(picture(400, 200), {}, {}, std::nullopt, Noting(Unread::Unreachable)); },
       Unread::Unreachable},
      {"a pixel buffer shorter than the frame",
       [&] {
         frame::Grabbed g = picture(400, 200);
         g.pixels.resize(g.pixels.size() - 1);
         return redact(std::move(g), {}, {}, std::nullopt, Noting({shown(kMail, {10, 10, 250, 20}, tile)}));
       },
       Unread::Failed},
      {"a line whose search is withheld",
       [&] {
         return redact(picture(400, 200), {}, {}, std::nullopt,
                       Noting({shown(kMail, {10, 10, 250, 20}, tile), shown("\xFF\xFE jane", {10, 40, 80, 20}, tile)}));
       },
       Unread::Failed},
      {"a hit whose covering is empty",
       [&] {
         return redact(picture(400, 200), {}, {}, std::nullopt,
                       Noting({shown(kMail, {10, 10, 250, 20}, tile), shown(kMail, {-600, 40, 250, 20}, tile)}));
       },
       Unread::Failed},
  };
  for (const Case& c : cases) {
    auto got = c.run();
    ASSERT_FALSE(got) << c.meaning;
    EXPECT_EQ(got.error(), c.error) << c.meaning;
  }
}

TEST(Redact, ReadsAtOnePixelAPointAndMapsTheLinesBack) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::uint32_t width, height;
    double scale;
    frame::PixelSize read;
  };
  const std::vector<Case> cases = {
      {2880, 1800, 2.0, {1440, 900}},
      {1, 1, 2.0, {1, 1}},  // half a pixel rounds to one: the frame itself
      {300, 200, 1.5, {200, 133}},
      {300, 200, 1.0, {300, 200}},
      {300, 200, 0.5, {300, 200}},
      {300, 200, nan, {300, 200}},
  };
  for (const Case& c : cases) {
    const PixelRect bounds{1, 1, 40, 10};
    Noting reader({shown("hello", bounds, {0, 0, 1e9, 1e9})});
    auto got = redact(picture(c.width, c.height, c.scale), {}, {}, std::nullopt, reader);
    ASSERT_TRUE(got) << c.width;
    ASSERT_TRUE(reader.seen);
    EXPECT_EQ(*reader.seen, c.read) << c.width << " at " << c.scale;
    ASSERT_EQ(got->lines.size(), 1u);
    const double sx = double(c.width) / c.read.width, sy = double(c.height) / c.read.height;
    EXPECT_EQ(got->lines[0].bounds, (PixelRect{sx, sy, 40 * sx, 10 * sy})) << c.width << " at " << c.scale;
  }
}

TEST(Redact, CoversPasswordFieldsInsideTheFrame) {
  // 200 × 100 pixels at scale 2 showing the points from (50, 20).
  struct Case {
    const char* meaning;
    element::Rect field;
    std::vector<Mark> marks;
  };
  const std::vector<Case> cases = {
      {"inside", {60, 30, 20, 10}, {{MarkKind::password, 19, 19, 42, 22}}},
      {"across the right edge", {140, 30, 20, 10}, {{MarkKind::password, 179, 19, 21, 22}}},
      {"off the frame", {500, 30, 20, 10}, {}},
      {"of zero width", {60, 30, 0, 10}, {}},
  };
  for (const Case& c : cases) {
    frame::Grabbed g = picture(200, 100, 2);
    g.bounds = {50, 20, 100, 50};
    const std::vector<element::Rect> fields = {c.field};
    auto got = redact(std::move(g), fields, {}, std::nullopt, Noting(std::vector<Shown>{}));
    ASSERT_TRUE(got) << c.meaning;
    EXPECT_EQ(got->marks, c.marks) << c.meaning;
  }
}

TEST(Redact, AFrameWithoutTextIsLeftAsItWas) {
  const frame::Grabbed before = picture(64, 48);
  auto got = redact(picture(64, 48), {}, unblurred::Unblurred{3}, std::nullopt, Noting(std::vector<Shown>{}));
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->marks.empty());
  EXPECT_TRUE(got->lines.empty());
  EXPECT_EQ(got->frame.pixels, before.pixels);
  EXPECT_EQ(got->unblurred, unblurred::Unblurred{3});
}

double difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, std::uint32_t width,
                  const Mark& area) {
  double sum = 0;
  for (std::uint32_t y = area.y; y < area.y + area.height; ++y)
    for (std::uint32_t x = area.x; x < area.x + area.width; ++x)
      for (int c = 0; c < 3; ++c) {
        const std::size_t i = (std::size_t{y} * width + x) * 4 + c;
        sum += std::abs(int(a[i]) - int(b[i]));
      }
  return sum / (3.0 * area.width * area.height);
}

TEST(Redact, BlursTheFindingsAndKeepsTheLines) {
  const frame::Grabbed before = picture(400, 200);
  const PixelRect tile{0, 0, 400, 200};
  Noting reader({shown(kMail, {10, 10, 250, 20}, tile), shown("Nothing to see", {10, 100, 140, 20}, tile)});
  auto samples = std::make_shared<sample::LockedBook>();
  auto got = redact(picture(400, 200), {}, {}, samples, reader);
  ASSERT_TRUE(got);
  ASSERT_EQ(got->marks.size(), 1u);
  const Mark& mark = got->marks[0];
  EXPECT_EQ(mark.kind, MarkKind::email);
  // The address's own box, ten pixels a character from the sixth, with its margins.
  EXPECT_LE(mark.x, 60u);
  EXPECT_GE(mark.x + mark.width, 260u);
  EXPECT_LE(mark.y, 10u);
  EXPECT_GE(mark.y + mark.height, 30u);
  EXPECT_GT(difference(before.pixels, got->frame.pixels, 400, mark), 40);
  EXPECT_EQ(difference(before.pixels, got->frame.pixels, 400, {MarkKind::other, 0, 100, 400, 100}), 0);
  EXPECT_EQ(got->lines.size(), 2u);
  // The book's lock was let go.
  EXPECT_TRUE(samples->lock.try_lock());
  samples->lock.unlock();
}

TEST(Redact, BlursAnAddressThatOnlyARunnerUpReadingHolds) {
  // The recogniser's best reading of a line can miss an address its runners-up hold.
  const PixelRect tile{0, 0, 400, 200}, bounds{10, 10, 250, 20};
  struct Case {
    const char* meaning;
    std::vector<std::string> alternatives;
    bool covered;
  };
  const std::vector<Case> cases = {
      {"the second reading", {kMail}, true},
      {"the third reading", {"Mail jane dae", kMail}, true},
      {"no reading", {"Mail jane dae", "Mai1 jane doe"}, false},
  };
  for (const Case& c : cases) {
    const frame::Grabbed before = picture(400, 200);
    Noting reader({{"Mail jane doe", bounds, tile, c.alternatives}});
    auto got = redact(picture(400, 200), {}, {}, std::nullopt, reader);
    ASSERT_TRUE(got) << c.meaning;
    if (!c.covered) {
      EXPECT_TRUE(got->marks.empty()) << c.meaning;
      continue;
    }
    ASSERT_EQ(got->marks.size(), 1u) << c.meaning;
    EXPECT_EQ(got->marks[0].kind, MarkKind::email) << c.meaning;
    EXPECT_GT(difference(before.pixels, got->frame.pixels, 400, got->marks[0]), 40) << c.meaning;
  }
}

TEST(Redact, DrawsSamplesOnlyWhenMaskingIsOn) {
  ocr::drawn::Canvas canvas(400, 100);
  const PixelRect ink = canvas.write(kMail, 10, 40, 18);
  const PixelRect bounds{ink.x - 1, ink.y - 2, ink.width + 2, ink.height + 4};
  const auto frame = [&] {
    frame::Grabbed g;
    g.pixels = canvas.rgba();
    g.width = 400;
    g.height = 100;
    g.bounds = {0, 0, 400, 100};
    return g;
  };
  const Noting reader({shown(kMail, bounds, {0, 0, 400, 100})});
  auto samples = std::make_shared<sample::LockedBook>();
  auto masked = redact(frame(), {}, {}, samples, reader);
  auto plain = redact(frame(), {}, {}, std::nullopt, reader);
  ASSERT_TRUE(masked && plain);
  ASSERT_EQ(plain->marks.size(), 1u);
  ASSERT_EQ(masked->marks.size(), 1u);
  EXPECT_EQ(samples->book.count(sample::SampleKind::Email), 1u);
  EXPECT_NE(masked->frame.pixels, plain->frame.pixels);
}

Redacted redacted_frame() {
  Redacted r{picture(100, 50), {{MarkKind::email, 5, 6, 10, 12}, {MarkKind::phone, 50, 20, 30, 10}}, {}, {}};
  r.lines.push_back({.text = "jane.doe@example.com", .bounds = {5, 6, 10, 12}});
  r.unblurred = unblurred::Unblurred{1};
  return r;
}

TEST(Redacted, TakeTextMovesTheLinesOut) {
  Redacted r = redacted_frame();
  r.frame.bounds = {3, 4, 100, 50};
  r.frame.scale = 1;
  r.frame.shown = {windows::Listed{}};
  const Text text = r.take_text();
  EXPECT_TRUE(r.lines.empty());
  ASSERT_EQ(text.lines.size(), 1u);
  EXPECT_EQ(text.lines[0].text, "jane.doe@example.com");
  EXPECT_EQ(text.marks, r.marks);
  EXPECT_EQ(text.bounds, r.frame.bounds);
  EXPECT_EQ(text.shown.size(), 1u);
  EXPECT_EQ(text.unblurred, unblurred::Unblurred{1});
}

TEST(Redacted, PaddingMovesTheMarksWithThePictureAndDropsTheLines) {
  struct Case {
    const char* meaning;
    std::optional<frame::PixelSize> target;
    std::uint32_t dx, dy;
  };
  const std::vector<Case> cases = {
      {"a wider canvas", frame::PixelSize{240, 100}, 10, 0},
      {"a taller canvas", frame::PixelSize{100, 70}, 0, 10},
      {"no target", std::nullopt, 0, 0},
  };
  for (const Case& c : cases) {
    const Redacted before = redacted_frame();
    Redacted after = redacted_frame().padded_to(c.target);
    EXPECT_TRUE(after.lines.empty()) << c.meaning;
    ASSERT_EQ(after.marks.size(), before.marks.size()) << c.meaning;
    for (std::size_t i = 0; i < after.marks.size(); ++i) {
      EXPECT_EQ(after.marks[i].x, before.marks[i].x + c.dx) << c.meaning;
      EXPECT_EQ(after.marks[i].y, before.marks[i].y + c.dy) << c.meaning;
      EXPECT_EQ(after.marks[i].width, before.marks[i].width) << c.meaning;
    }
    EXPECT_EQ(after.frame.pad_left, c.dx) << c.meaning;
    EXPECT_EQ(after.unblurred, before.unblurred) << c.meaning;
  }
}

TEST(Redacted, EncodingCarriesTheMarksAsBoxes) {
  const Redacted r = redacted_frame();
  auto encoded = redacted_frame().encode();
  ASSERT_TRUE(encoded);
  EXPECT_FALSE(encoded->webp.empty());
  EXPECT_EQ(encoded->boxes, std::optional(r.marks));
  EXPECT_EQ(encoded->width, 100u);

  Redacted short_frame = redacted_frame();
  short_frame.frame.pixels.resize(10);
  auto refused = std::move(short_frame).encode();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "the frame is smaller than the size given with it");
}

// A stored picture and its reference, as the review has them.
struct Stored {
  std::vector<std::uint8_t> webp;
  step::FrameRef ref;
};
Stored stored() {
  auto encoded = std::move(redacted_frame().frame).encode();
  EXPECT_TRUE(encoded);
  Stored s;
  s.webp = encoded->webp;
  s.ref.url = "qxframe://localhost/old";
  s.ref.pixel_width = 100;
  s.ref.pixel_height = 50;
  s.ref.area = {0, 0, 100, 50};
  s.ref.boxes = std::vector<Mark>{{MarkKind::email, 5, 6, 10, 12}, {MarkKind::byHand, 60, 0, 5, 5}};
  return s;
}

TEST(Cover, RecoversTheHandBoxesOnTheStoredPicture) {
  const Stored s = stored();
  const std::vector<Mark> hand = {{MarkKind::other, 40, 10, 100, 20}, {MarkKind::byHand, 200, 10, 5, 5}};
  auto covered = cover(s.webp, s.ref, hand, "qxframe://localhost/new");
  ASSERT_TRUE(covered) << covered.error().message;
  EXPECT_EQ(covered->frame.url, "qxframe://localhost/new");
  // The old hand box is replaced; the new one is cut at the frame's edge; one off the frame is dropped.
  EXPECT_EQ(covered->frame.boxes,
            (std::optional<std::vector<Mark>>{{{MarkKind::email, 5, 6, 10, 12}, {MarkKind::byHand, 40, 10, 60, 20}}}));
  EXPECT_EQ(covered->frame.pixel_width, 100u);
  EXPECT_EQ(covered->frame.area, s.ref.area);
  ASSERT_TRUE(covered->picture);

  auto old_pixels = frame::Grabbed::decoded(s.webp, 100, 50, {0, 0, 100, 50}, 1);
  auto new_pixels = frame::Grabbed::decoded(*covered->picture, 100, 50, {0, 0, 100, 50}, 1);
  ASSERT_TRUE(old_pixels && new_pixels);
  EXPECT_GT(difference(old_pixels->pixels, new_pixels->pixels, 100, {MarkKind::byHand, 42, 12, 56, 16}), 40);
  // The e-mail box is not drawn again: the stored picture already shows it.
  EXPECT_LT(difference(old_pixels->pixels, new_pixels->pixels, 100, {MarkKind::email, 0, 30, 30, 20}), 20);
}

TEST(Cover, WithoutHandBoxesOnlyTheListChanges) {
  const Stored s = stored();
  auto covered = cover(s.webp, s.ref, {}, "qxframe://localhost/new");
  ASSERT_TRUE(covered);
  EXPECT_FALSE(covered->picture);
  EXPECT_EQ(covered->frame.url, "qxframe://localhost/new");
  EXPECT_EQ(covered->frame.boxes, (std::optional<std::vector<Mark>>{{{MarkKind::email, 5, 6, 10, 12}}}));
}

TEST(Cover, Refusals) {
  const Stored s = stored();
  const std::vector<Mark> hand = {{MarkKind::byHand, 40, 10, 20, 20}};
  step::FrameRef unboxed = s.ref;
  unboxed.boxes.reset();
  auto no_boxes = cover(s.webp, unboxed, hand, "u");
  ASSERT_FALSE(no_boxes);
  EXPECT_EQ(no_boxes.error(), (frame::CaptureError{frame::CaptureError::Kind::NotRedacted, {}}));

  const std::vector<std::uint8_t> garbage = {1, 2, 3, 4};
  auto unreadable = cover(garbage, s.ref, hand, "u");
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().message, "the kept frame could not be read");

  step::FrameRef other_size = s.ref;
  other_size.pixel_width = 99;
  EXPECT_FALSE(cover(s.webp, other_size, hand, "u"));
}

}  // namespace
}  // namespace recorder_core::capture::redact
