#include "recorder_core/capture/frame.hpp"

#include <gtest/gtest.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <functional>
#include <memory>

#include "recorder_core/capture/testing/webp_files.hpp"
#include "recorder_core/upload/contract.hpp"

namespace recorder_core::capture::frame {
namespace {

using Kind = CaptureError::Kind;

// A picture with some structure, so the encoder has edges and flat areas to work on.
std::vector<std::uint8_t> picture(std::uint32_t width, std::uint32_t height, std::uint8_t alpha = 255) {
  std::vector<std::uint8_t> out(std::size_t(width) * height * 4);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = out.data() + (std::size_t(y) * width + x) * 4;
      const bool panel = (x / 8 + y / 8) % 2 == 0;
      p[0] = panel ? 30 : std::uint8_t(x * 3);
      p[1] = panel ? 120 : std::uint8_t(y * 5);
      p[2] = panel ? 200 : 90;
      p[3] = alpha;
    }
  return out;
}

Grabbed grabbed_of(std::uint32_t width, std::uint32_t height) {
  Grabbed g;
  g.pixels = picture(width, height);
  g.width = width;
  g.height = height;
  g.bounds = {10, 20, double(width), double(height)};
  return g;
}

WebPBitstreamFeatures features_of(const std::vector<std::uint8_t>& webp) {
  WebPBitstreamFeatures f;
  EXPECT_EQ(WebPGetFeatures(webp.data(), webp.size(), &f), VP8_STATUS_OK);
  return f;
}

// Two different frames, so the file is animated.
std::vector<std::uint8_t> animated(int width, int height) {
  const auto first = picture(width, height);
  auto second = first;
  for (auto& b : second) b = std::uint8_t(255 - b);
  return webp_files::animated_webp(first, second, width, height);
}

TEST(FramePadding, BordersInBlackToTheTargetShapeOnlyPastOnePixel) {
  struct Case {
    const char* what;
    PixelSize frame;
    std::optional<PixelSize> target;
    PixelSize padded;  // the frame's own size: unchanged
    std::uint32_t left;
    std::uint32_t top;
  };
  const std::vector<Case> cases = {
      {"shorter than the target's shape", {1440, 800}, PixelSize{1440, 900}, {1440, 900}, 0, 50},
      {"one row of difference is tolerated", {1440, 800}, PixelSize{1440, 801}, {1440, 800}, 0, 0},
      {"one column wider", {1441, 900}, PixelSize{1440, 900}, {1441, 900}, 0, 0},
      {"narrower than the target's shape", {1000, 900}, PixelSize{1440, 900}, {1440, 900}, 220, 0},
      {"the same shape at twice the size", {2880, 1800}, PixelSize{1440, 900}, {2880, 1800}, 0, 0},
      {"an odd difference leaves the extra row below", {10, 7}, PixelSize{10, 10}, {10, 10}, 0, 1},
      {"an odd difference leaves the extra column right", {7, 10}, PixelSize{10, 10}, {10, 10}, 1, 0},
      {"no target", {10, 7}, std::nullopt, {10, 7}, 0, 0},
      {"a target without width", {10, 7}, PixelSize{0, 10}, {10, 7}, 0, 0},
      {"a frame without height", {10, 0}, PixelSize{10, 10}, {10, 0}, 0, 0},
      {"wider than a side may be", {10, 16383}, PixelSize{2, 1}, {10, 16383}, 0, 0},
      // 16383 × 1600 is past the pixels a frame may have.
      {"more pixels than a frame may have", {100, 1600}, PixelSize{16383, 1600}, {100, 1600}, 0, 0},
  };
  for (const Case& c : cases) {
    Grabbed g = grabbed_of(c.frame.width, c.frame.height);
    g.pad_left = 3;
    g.pad_top = 4;
    const auto before = g.pixels;
    Grabbed out = std::move(g).padded_to(c.target);
    EXPECT_EQ((PixelSize{out.width, out.height}), c.padded) << c.what;
    EXPECT_EQ(out.pad_left, 3 + c.left) << c.what;
    EXPECT_EQ(out.pad_top, 4 + c.top) << c.what;
    EXPECT_EQ(out.bounds, (DisplayBounds{10, 20, double(c.frame.width), double(c.frame.height)})) << c.what;
    ASSERT_EQ(out.pixels.size(), std::size_t(out.width) * out.height * 4) << c.what;
    if (c.padded == c.frame) {
      EXPECT_EQ(out.pixels, before) << c.what;
      continue;
    }
    // Every pixel outside the frame is opaque black; the frame's rows sit at (left, top).
    for (std::uint32_t y = 0; y < out.height; ++y)
      for (std::uint32_t x = 0; x < out.width; ++x) {
        const std::uint8_t* p = out.pixels.data() + (std::size_t(y) * out.width + x) * 4;
        const bool inside =
            x >= c.left && x < c.left + c.frame.width && y >= c.top && y < c.top + c.frame.height;
        const std::uint8_t* want =
            inside ? before.data() + (std::size_t(y - c.top) * c.frame.width + (x - c.left)) * 4 : nullptr;
        const std::array<std::uint8_t, 4> got = {p[0], p[1], p[2], p[3]};
        const std::array<std::uint8_t, 4> expected =
            want ? std::array<std::uint8_t, 4>{want[0], want[1], want[2], want[3]}
                 : std::array<std::uint8_t, 4>{0, 0, 0, 255};
        ASSERT_EQ(got, expected) << c.what << " at " << x << "," << y;
      }
  }
}

TEST(FramePadding, PixelsShortOfTheSizeAreLeftAsTheyCame) {
  Grabbed g = grabbed_of(10, 7);
  g.pixels.pop_back();
  Grabbed out = std::move(g).padded_to(PixelSize{10, 10});
  EXPECT_EQ(out.height, 7u);
  EXPECT_EQ(out.pixels.size(), 10u * 7 * 4 - 1);
}

TEST(FrameEncoding, StopsAtTheFirstQualityWithinTheCapInclusive) {
  const std::uint64_t cap = upload::contract::CONTRACT().max_upload_bytes;
  ASSERT_EQ(cap, 10485760u);
  struct Case {
    const char* what;
    std::uint64_t at_90;
    std::vector<float> tried;
    std::expected<std::uint64_t, CaptureError> length;
  };
  const std::vector<Case> cases = {
      {"exactly the cap stays at 90", cap, {90}, cap},
      {"one byte more goes to 75", cap + 1, {90, 75}, 1000},
      {"over the cap at every quality",
       cap + 1000,
       {90, 75, 60, 45},
       std::unexpected(
           CaptureError{Kind::Encoding, "the frame is larger than an upload may be, at every quality"})},
  };
  const auto pixels = picture(4, 4);
  for (const Case& c : cases) {
    std::vector<float> tried;
    // 90 answers its length; each lower quality a thousand bytes less than the one before,
    // or the cap and more while the case says every quality is over.
    auto pass = [&](std::span<const std::uint8_t> rgba, std::uint32_t w, std::uint32_t h,
                    float q) -> Encoded {
      EXPECT_EQ(rgba.size(), std::size_t(w) * h * 4);
      tried.push_back(q);
      std::uint64_t length = q == 90 ? c.at_90 : (c.at_90 > cap + 1 ? cap + 1 : 1000);
      return std::vector<std::uint8_t>(length);
    };
    auto got = encode_frame(pixels, 4, 4, pass);
    EXPECT_EQ(tried, c.tried) << c.what;
    if (c.length) {
      ASSERT_TRUE(got) << c.what;
      EXPECT_EQ(got->size(), *c.length) << c.what;
    } else {
      ASSERT_FALSE(got) << c.what;
      EXPECT_EQ(got.error(), c.length.error()) << c.what;
    }
  }
}

TEST(FrameEncoding, RefusalsOfTheFrameOrTheEncoder) {
  const auto pixels = picture(16, 16);
  const std::vector<std::uint8_t> one_short(pixels.begin(), pixels.end() - 1);
  EXPECT_EQ(encode_frame(one_short, 16, 16).error(),
            (CaptureError{Kind::Encoding, "the frame is smaller than the size given with it"}));
  // libwebp takes at most 16383 pixels a side.
  const auto wide = picture(16384, 1);
  EXPECT_EQ(encode_frame(wide, 16384, 1).error(),
            (CaptureError{Kind::Encoding, "the encoder refused the frame: VP8_ENC_ERROR_BAD_DIMENSION"}));
  // A pass's refusal ends the ladder.
  int passes = 0;
  auto refusing = [&](std::span<const std::uint8_t>, std::uint32_t, std::uint32_t, float) -> Encoded {
    ++passes;
    return std::unexpected(CaptureError{Kind::Encoding, "the encoder would not configure"});
  };
  EXPECT_EQ(encode_frame(pixels, 16, 16, refusing).error().message, "the encoder would not configure");
  EXPECT_EQ(passes, 1);
}

TEST(FrameEncoding, EncodesAWebpOfTheFrameAndIgnoresBytesPastIt) {
  auto pixels = picture(40, 30);
  auto webp = encode_frame(pixels, 40, 30);
  ASSERT_TRUE(webp);
  int width = 0, height = 0;
  ASSERT_TRUE(WebPGetInfo(webp->data(), webp->size(), &width, &height));
  EXPECT_EQ(width, 40);
  EXPECT_EQ(height, 30);
  EXPECT_FALSE(features_of(*webp).has_animation);
  pixels.resize(pixels.size() + 17, 0xab);
  EXPECT_EQ(encode_frame(pixels, 40, 30), webp);

  Grabbed g = grabbed_of(40, 30);
  g.scale = 2;
  g.pad_left = 5;
  g.pad_top = 6;
  auto frame = std::move(g).encode();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->webp, *webp);
  EXPECT_EQ(frame->boxes, std::nullopt);
  EXPECT_EQ(frame->bounds, (DisplayBounds{10, 20, 40, 30}));
  EXPECT_EQ(frame->scale, 2);
  EXPECT_EQ(frame->pad_left, 5u);
  EXPECT_EQ(frame->pad_top, 6u);
  EXPECT_EQ(frame->width, 40u);
  EXPECT_EQ(frame->height, 30u);
}

// libwebp's lossy encode of the pixels taken through an ARGB copy first, at the frames' method.
std::vector<std::uint8_t> through_argb(const std::vector<std::uint8_t>& rgba, int width, int height, float quality) {
  WebPConfig config;
  WebPPicture p;
  EXPECT_TRUE(WebPConfigInit(&config) && WebPPictureInit(&p));
  config.quality = quality;
  config.method = kFrameMethod;
  config.alpha_compression = 1;
  p.use_argb = 1;
  p.width = width;
  p.height = height;
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  p.writer = WebPMemoryWrite;
  p.custom_ptr = &writer;
  EXPECT_TRUE(WebPPictureImportRGBA(&p, rgba.data(), width * 4) && WebPEncode(&config, &p));
  std::vector<std::uint8_t> out(writer.mem, writer.mem + writer.size);
  WebPPictureFree(&p);
  WebPMemoryWriterClear(&writer);
  return out;
}

TEST(FrameEncoding, ImportingStraightIntoTheColourPlanesWritesTheSameBytes) {
  struct Case {
    const char* what;
    std::uint8_t alpha;
  };
  for (const Case& c : {Case{"opaque", 255}, Case{"half see-through", 128}, Case{"transparent", 0}}) {
    SCOPED_TRACE(c.what);
    const auto pixels = picture(67, 41, c.alpha);
    for (float quality : {90.0f, 45.0f}) {
      auto webp = encode_pass(pixels, 67, 41, quality);
      ASSERT_TRUE(webp);
      EXPECT_EQ(*webp, through_argb(pixels, 67, 41, quality)) << quality;
    }
  }
}

TEST(FrameDecoding, KeptBytesComeBackAsRgbaOfTheExpectedSize) {
  const DisplayBounds bounds{0, 0, 20, 10};
  auto opaque = encode_frame(picture(40, 20), 40, 20);
  ASSERT_TRUE(opaque);
  ASSERT_FALSE(features_of(*opaque).has_alpha);  // read through the RGB decoder
  auto rgb = Grabbed::decoded(*opaque, 40, 20, bounds, 2);
  ASSERT_TRUE(rgb);
  ASSERT_EQ(rgb->pixels.size(), 40u * 20 * 4);
  for (std::size_t i = 3; i < rgb->pixels.size(); i += 4) ASSERT_EQ(rgb->pixels[i], 255) << i;
  EXPECT_EQ(rgb->bounds, bounds);
  EXPECT_EQ(rgb->scale, 2);
  EXPECT_EQ(rgb->pad_left + rgb->pad_top, 0u);
  EXPECT_TRUE(rgb->shown.empty() && rgb->shown_around.empty());
  EXPECT_TRUE(rgb->regular(12345));

  auto translucent = encode_frame(picture(40, 20, 128), 40, 20);
  ASSERT_TRUE(translucent);
  ASSERT_TRUE(features_of(*translucent).has_alpha);
  auto rgba = Grabbed::decoded(*translucent, 40, 20, bounds, 2);
  ASSERT_TRUE(rgba);
  for (std::size_t i = 3; i < rgba->pixels.size(); i += 4) ASSERT_EQ(rgba->pixels[i], 128) << i;

  const CaptureError unreadable{Kind::Failed, "the kept frame could not be read"};
  const auto moving = animated(40, 20);
  ASSERT_TRUE(features_of(moving).has_animation);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::uint32_t width;
    std::uint32_t height;
  };
  const std::vector<Case> bad = {
      {"animated", moving, 40, 20},
      {"another width", *opaque, 41, 20},
      {"another height", *opaque, 40, 19},
      {"no WebP at all", {'R', 'I', 'F', 'F', 0, 0, 0, 0}, 40, 20},
      {"cut short", std::vector<std::uint8_t>(opaque->begin(), opaque->begin() + opaque->size() / 2), 40, 20},
  };
  for (const Case& c : bad)
    EXPECT_EQ(Grabbed::decoded(c.bytes, c.width, c.height, bounds, 1).error(), unreadable) << c.what;
}

TEST(FrameImport, ReencodesAStillPictureOfTheStatedSizeWithinTheLimits) {
  auto still = encode_frame(picture(40, 20), 40, 20);
  ASSERT_TRUE(still);
  auto again = imported_frame(*still, 40, 20);
  ASSERT_TRUE(again);
  int width = 0, height = 0;
  ASSERT_TRUE(WebPGetInfo(again->data(), again->size(), &width, &height));
  EXPECT_EQ(width, 40);
  EXPECT_EQ(height, 20);

  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::uint32_t width;
    std::uint32_t height;
  };
  const std::vector<Case> refused = {
      {"another stated size", *still, 40, 21},
      {"wider than a side may be", *still, 16384, 20},
      {"no width", *still, 0, 20},
      {"more pixels than a frame may have", *still, 5001, 5000},
      {"animated", animated(40, 20), 40, 20},
      {"not a picture", {1, 2, 3}, 40, 20},
  };
  for (const Case& c : refused) EXPECT_EQ(imported_frame(c.bytes, c.width, c.height), std::nullopt) << c.what;
}

// A lossless WebP of one opaque colour at any size, written bit by bit: with one symbol in each
// of its codes a pixel costs no bits, so a picture of 16383 × 16383 takes a few bytes and its
// decode a gigabyte.
std::vector<std::uint8_t> one_colour(std::uint32_t width, std::uint32_t height, std::uint8_t red,
                                     std::uint8_t green, std::uint8_t blue) {
  std::vector<std::uint8_t> stream;
  std::uint64_t bits = 0;
  int held = 0;
  auto put = [&](std::uint32_t value, int count) {
    bits |= std::uint64_t(value) << held;
    held += count;
    for (; held >= 8; held -= 8, bits >>= 8) stream.push_back(std::uint8_t(bits));
  };
  put(0x2f, 8);  // the lossless signature
  put(width - 1, 14);
  put(height - 1, 14);
  put(0, 1);  // no alpha
  put(0, 3);  // version 0
  put(0, 1);  // no transform
  put(0, 1);  // no colour cache
  put(0, 1);  // one group of codes for the whole picture
  // Green, red, blue, alpha and distance, each a simple code of one symbol.
  for (std::uint8_t symbol : {green, red, blue, std::uint8_t{255}, std::uint8_t{0}}) {
    put(1, 1);
    put(0, 1);
    put(1, 1);
    put(symbol, 8);
  }
  if (held > 0) put(0, 8 - held);
  if (stream.size() % 2 == 1) stream.push_back(0);
  auto le32 = [](std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
  };
  std::vector<std::uint8_t> out = {'R', 'I', 'F', 'F'};
  le32(out, std::uint32_t(4 + 8 + stream.size()));
  out.insert(out.end(), {'W', 'E', 'B', 'P', 'V', 'P', '8', 'L'});
  le32(out, std::uint32_t(stream.size()));
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

TEST(FrameImport, RefusesAPictureOfAnotherSizeBeforeDecodingIt) {
  // The writer's own picture, small enough to decode, is what it says.
  const auto small = one_colour(3, 2, 10, 20, 30);
  int width = 0, height = 0;
  std::unique_ptr<std::uint8_t, decltype(&WebPFree)> rgba(WebPDecodeRGBA(small.data(), small.size(), &width, &height),
                                                          &WebPFree);
  ASSERT_NE(rgba, nullptr);
  ASSERT_EQ(width, 3);
  ASSERT_EQ(height, 2);
  EXPECT_EQ(std::vector<std::uint8_t>(rgba.get(), rgba.get() + 4), (std::vector<std::uint8_t>{10, 20, 30, 255}));

  const auto huge = one_colour(16383, 16383, 200, 200, 200);
  ASSERT_LT(huge.size(), 100u);
  ASSERT_TRUE(WebPGetInfo(huge.data(), huge.size(), &width, &height));
  ASSERT_EQ(width, 16383);
  ASSERT_EQ(height, 16383);

  const auto still = one_colour(40, 20, 200, 200, 200);
  const CaptureError unreadable{Kind::Failed, "the kept frame could not be read"};
  struct Case {
    const char* what;
    std::function<bool()> refused;  // true when the call refused
    std::uint64_t decodes;
  };
  const std::vector<Case> cases = {
      {"an import stated small, really huge", [&] { return !imported_frame(huge, 40, 20); }, 0},
      {"an import stated as big as it is, past the limits", [&] { return !imported_frame(huge, 16383, 16383); }, 0},
      {"an import stated one row short", [&] { return !imported_frame(still, 40, 19); }, 0},
      {"a kept frame expected small, really huge",
       [&] {
         auto got = Grabbed::decoded(huge, 40, 20, {}, 1);
         return !got && got.error() == unreadable;
       },
       0},
      {"an import of its stated size", [&] { return !imported_frame(still, 40, 20); }, 1},
  };
  for (const Case& c : cases) {
    const std::uint64_t before = decodes();
    EXPECT_EQ(c.refused(), c.decodes == 0) << c.what;
    EXPECT_EQ(decodes() - before, c.decodes) << c.what;
  }
}

}  // namespace
}  // namespace recorder_core::capture::frame
