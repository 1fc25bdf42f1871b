#include "pqz/webp.hpp"

#include <gtest/gtest.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/testing/expected.hpp"

namespace pqz::webp {
namespace {

using Buffer = std::vector<std::uint8_t>;

void put(Buffer& b, std::uint64_t n, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
}

void put(Buffer& b, std::string_view s) { b.insert(b.end(), s.begin(), s.end()); }

Buffer chunk(std::string_view fourcc, const Buffer& payload) {
  Buffer b;
  put(b, fourcc);
  put(b, payload.size(), 4);
  b.insert(b.end(), payload.begin(), payload.end());
  if (payload.size() % 2) b.push_back(0);
  return b;
}

Buffer riff(const std::vector<Buffer>& chunks, std::string_view form = "WEBP") {
  Buffer body;
  for (const Buffer& c : chunks) body.insert(body.end(), c.begin(), c.end());
  Buffer b;
  put(b, "RIFF");
  put(b, 4 + body.size(), 4);
  put(b, form);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

Buffer lossless(std::uint32_t width, std::uint32_t height, std::uint32_t version = 0,
                std::uint8_t signature = 0x2F) {
  Buffer p{signature};
  put(p, (width - 1) | (std::uint64_t{height - 1} << 14) | (std::uint64_t{version} << 29), 4);
  return p;  // 5 bytes: an odd chunk, padded
}

Buffer lossy(std::uint32_t width, std::uint32_t height, std::uint32_t tag = 0x10) {
  Buffer p;
  put(p, tag, 3);
  put(p, "\x9D\x01\x2A");
  put(p, width, 2);
  put(p, height, 2);
  return p;
}

Buffer vp8x(std::uint8_t flags, std::uint32_t width, std::uint32_t height, std::size_t size = 10) {
  Buffer p{flags, 0, 0, 0};
  put(p, width - 1, 3);
  put(p, height - 1, 3);
  p.resize(size, 0);
  return p;
}

Buffer with(Buffer b, std::initializer_list<std::uint8_t> more) {
  b.insert(b.end(), more);
  return b;
}

TEST(WebpSize, HandmadeFiles) {
  struct Case {
    const char* meaning;
    Buffer bytes;
    std::expected<Size, WebpFault> result;
  };
  const auto fault = [](WebpFault f) { return std::unexpected(f); };
  Buffer huge_first = riff({chunk("VP8L", lossless(1, 1))});
  huge_first[16] = 0xF8, huge_first[17] = 0xFF, huge_first[18] = 0xFF, huge_first[19] = 0xFF;
  Buffer huge_later = riff({chunk("VP8X", vp8x(0, 1, 1)), chunk("ALPH", {1, 2})});
  huge_later[30 + 4] = 0xFA, huge_later[30 + 5] = 0xFF, huge_later[30 + 6] = 0xFF, huge_later[30 + 7] = 0xFF;
  const std::vector<Case> cases = {
      {"lossless 1 x 1", riff({chunk("VP8L", lossless(1, 1))}), Size{1, 1}},
      {"lossless 300 x 200", riff({chunk("VP8L", lossless(300, 200))}), Size{300, 200}},
      {"lossy 640 x 480", riff({chunk("VP8 ", lossy(640, 480))}), Size{640, 480}},
      {"lossy with scaling bits", riff({chunk("VP8 ", lossy(640 | 0xC000, 480 | 0x4000))}), Size{640, 480}},
      {"lossy 16383 x 1525", riff({chunk("VP8 ", lossy(16383, 1525))}), Size{16383, 1525}},
      // 0: no RIFF WebP
      {"one byte appended", with(riff({chunk("VP8L", lossless(1, 1))}), {0}), fault(WebpFault::not_webp)},
      {"shorter than 20 bytes", Buffer{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'E', 'B', 'P'},
       fault(WebpFault::not_webp)},
      {"a PNG",
       with(Buffer{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A},
            {0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 1, 0, 0, 0, 1}),
       fault(WebpFault::not_webp)},
      {"a JPEG", Buffer(32, 0xFF), fault(WebpFault::not_webp)},
      {"an AVI", riff({chunk("VP8L", lossless(1, 1))}, "AVI "), fault(WebpFault::not_webp)},
      {"a WAVE", riff({chunk("fmt ", Buffer(16, 0))}, "WAVE"), fault(WebpFault::not_webp)},
      // 1: chunks out of bounds
      {"a first chunk past the end", riff({Buffer{'V', 'P', '8', 'L', 9, 0, 0, 0, 0x2F, 0, 0, 0, 0}}),
       fault(WebpFault::chunk_bounds)},
      {"a first chunk size near 4 GiB", huge_first, fault(WebpFault::chunk_bounds)},
      {"a simple file with a chunk after its image",
       riff({chunk("VP8L", lossless(1, 1)), chunk("EXIF", {1, 2})}), fault(WebpFault::chunk_bounds)},
      {"an extended chunk header cut short",
       riff({chunk("VP8X", vp8x(0, 1, 1)), chunk("VP8L", lossless(1, 1)), Buffer{'E', 'X', 'I', 'F'}}),
       fault(WebpFault::chunk_bounds)},
      {"an extended chunk size near 4 GiB", huge_later, fault(WebpFault::chunk_bounds)},
      // 2: first chunk
      {"an ALPH first", riff({chunk("ALPH", {1, 2})}), fault(WebpFault::first_chunk)},
      {"a VP8 with another fourth byte", riff({chunk("VP8x", vp8x(0, 1, 1))}), fault(WebpFault::first_chunk)},
      // 3: headers
      {"a lossy inter frame", riff({chunk("VP8 ", lossy(10, 10, 0x11))}), fault(WebpFault::bad_header)},
      {"a lossy frame not shown", riff({chunk("VP8 ", lossy(10, 10, 0x00))}), fault(WebpFault::bad_header)},
      {"a lossy profile past 3", riff({chunk("VP8 ", lossy(10, 10, 0x18))}), fault(WebpFault::bad_header)},
      {"a lossy first partition past the chunk", riff({chunk("VP8 ", lossy(10, 10, 0x10 | (10 << 5)))}),
       fault(WebpFault::bad_header)},
      {"a lossy start code broken",
       riff({chunk("VP8 ",
                   [] {
                     auto p = lossy(10, 10);
                     p[4] = 0;
                     return p;
                   }())}),
       fault(WebpFault::bad_header)},
      {"a lossy payload of 9 bytes",
       riff({chunk("VP8 ",
                   [] {
                     auto p = lossy(10, 10);
                     p.pop_back();
                     return p;
                   }())}),
       fault(WebpFault::bad_header)},
      {"a lossless version 1", riff({chunk("VP8L", lossless(1, 1, 1))}), fault(WebpFault::bad_header)},
      {"a lossless signature broken", riff({chunk("VP8L", lossless(1, 1, 0, 0x2E))}),
       fault(WebpFault::bad_header)},
      {"a lossless payload of 4 bytes", riff({chunk("VP8L", Buffer{0x2F, 0, 0, 0})}),
       fault(WebpFault::bad_header)},
      {"a VP8X of 18 bytes", riff({chunk("VP8X", vp8x(0, 1, 1, 18)), chunk("VP8L", lossless(1, 1))}),
       fault(WebpFault::bad_header)},
      {"an extended image with a bad header",
       riff({chunk("VP8X", vp8x(0, 1, 1)), chunk("VP8L", lossless(1, 1, 2))}), fault(WebpFault::bad_header)},
      // 4: images of an extended file
      {"alpha before the image",
       riff({chunk("VP8X", vp8x(0x10, 64, 32)), chunk("ALPH", {0, 1, 2}), chunk("VP8 ", lossy(64, 32))}),
       Size{64, 32}},
      {"metadata skipped",
       riff({chunk("VP8X", vp8x(0x08, 5, 7)), chunk("VP8L", lossless(5, 7)), chunk("EXIF", {1}),
             chunk("XMP ", {})}),
       Size{5, 7}},
      {"a VP8X alone", riff({chunk("VP8X", vp8x(0, 1, 1))}), fault(WebpFault::image_count)},
      {"a VP8X with alpha only", riff({chunk("VP8X", vp8x(0, 1, 1)), chunk("ALPH", {1})}),
       fault(WebpFault::image_count)},
      {"a canvas one pixel wider", riff({chunk("VP8X", vp8x(0, 65, 32)), chunk("VP8 ", lossy(64, 32))}),
       fault(WebpFault::image_count)},
      {"two images",
       riff({chunk("VP8X", vp8x(0, 1, 1)), chunk("VP8L", lossless(1, 1)), chunk("VP8L", lossless(1, 1))}),
       fault(WebpFault::image_count)},
      // 5: animation
      {"the animation flag", riff({chunk("VP8X", vp8x(0x02, 1, 1)), chunk("VP8L", lossless(1, 1))}),
       fault(WebpFault::animated)},
      {"an ANIM chunk",
       riff({chunk("VP8X", vp8x(0, 1, 1)), chunk("ANIM", Buffer(6, 0)), chunk("VP8L", lossless(1, 1))}),
       fault(WebpFault::animated)},
      {"an ANMF chunk",
       riff({chunk("VP8X", vp8x(0, 1, 1)), chunk("VP8L", lossless(1, 1)), chunk("ANMF", Buffer(16, 0))}),
       fault(WebpFault::animated)},
      // 6: limits
      {"lossless 16384 wide", riff({chunk("VP8L", lossless(16384, 1))}), fault(WebpFault::out_of_limits)},
      {"lossy 0 x 0", riff({chunk("VP8 ", lossy(0, 0))}), fault(WebpFault::out_of_limits)},
      {"lossy 16383 x 1526", riff({chunk("VP8 ", lossy(16383, 1526))}), fault(WebpFault::out_of_limits)},
      {"an extended canvas past the side",
       riff({chunk("VP8X", vp8x(0, 16384, 1)), chunk("VP8L", lossless(16384, 1))}),
       fault(WebpFault::out_of_limits)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(webp_size(c.bytes), c.result) << c.meaning;
    // Judged from its first bytes, a picture shows no fault or the whole picture's fault.
    for (std::size_t n = 0; n <= c.bytes.size(); ++n) {
      const auto early = header_fault(Bytes(c.bytes).first(n), c.bytes.size());
      if (early) {
        EXPECT_EQ(std::unexpected(*early), c.result) << c.meaning << ", first " << n << " bytes";
      }
    }
    const auto whole = header_fault(c.bytes, c.bytes.size());
    EXPECT_EQ(whole.has_value(), !c.result.has_value()) << c.meaning;
  }
}

TEST(WebpHeader, TheFirstBytesOfALargePictureShowItsFault) {
  // A large lossless payload: the size of a real frame, so the fault is seen long before its end.
  const auto large = [](Buffer header) {
    header.resize(1 << 20, 0x55);
    return header;
  };
  struct Case {
    const char* meaning;
    Buffer bytes;
    WebpFault fault;
  };
  const std::vector<Case> cases = {
      {"a PNG", large({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}), WebpFault::not_webp},
      {"a lossless version 1", riff({chunk("VP8L", large(lossless(1, 1, 1)))}), WebpFault::bad_header},
      {"a lossy inter frame", riff({chunk("VP8 ", large(lossy(10, 10, 0x11)))}), WebpFault::bad_header},
      {"lossless 16384 wide", riff({chunk("VP8L", large(lossless(16384, 1)))}), WebpFault::out_of_limits},
      {"the animation flag", riff({chunk("VP8X", vp8x(0x02, 1, 1)), chunk("VP8L", large(lossless(1, 1)))}),
       WebpFault::animated},
      {"an ANIM chunk after the VP8X",
       riff({chunk("VP8X", vp8x(0, 1, 1)), chunk("ANIM", Buffer(6, 0)), chunk("VP8L", large(lossless(1, 1)))}),
       WebpFault::animated},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(webp_size(c.bytes), std::unexpected(c.fault)) << c.meaning;
    EXPECT_EQ(header_fault(Bytes(c.bytes).first(64), c.bytes.size()), c.fault) << c.meaning;
  }
  const Buffer good = riff({chunk("VP8L", large(lossless(10, 8)))});
  EXPECT_EQ(header_fault(Bytes(good).first(64), good.size()), std::nullopt);
}

struct Encoded {
  std::uint8_t* data = nullptr;
  std::size_t size = 0;
  ~Encoded() { WebPFree(data); }
};

TEST(WebpSize, AgreesWithLibwebp) {
  struct Case {
    const char* meaning;
    int width;
    int height;
    enum { lossy, lossless, lossy_alpha } kind;
  };
  const std::vector<Case> cases = {
      {"lossy", 123, 45, Case::lossy},
      {"lossless", 17, 301, Case::lossless},
      {"lossy with alpha", 64, 33, Case::lossy_alpha},
      {"lossless with alpha", 9, 8, Case::lossless},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(c.width) * c.height * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 37 + (i / 4) % 251);
    if (c.kind == Case::lossy) {
      for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    }
    Encoded e;
    const int stride = c.width * 4;
    switch (c.kind) {
      case Case::lossy:
        e.size = WebPEncodeRGBA(rgba.data(), c.width, c.height, stride, 80, &e.data);
        break;
      case Case::lossless:
        e.size = WebPEncodeLosslessRGBA(rgba.data(), c.width, c.height, stride, &e.data);
        break;
      case Case::lossy_alpha:
        e.size = WebPEncodeRGBA(rgba.data(), c.width, c.height, stride, 80, &e.data);
        break;
    }
    ASSERT_GT(e.size, 0u) << c.meaning;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(WebPGetInfo(e.data, e.size, &width, &height)) << c.meaning;
    auto size = webp_size({e.data, e.size});
    ASSERT_THAT(size, base::testing::HoldsValue()) << c.meaning;
    EXPECT_EQ(*size, (Size{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)}))
        << c.meaning;
    EXPECT_EQ(*size, (Size{static_cast<std::uint32_t>(c.width), static_cast<std::uint32_t>(c.height)}))
        << c.meaning;
    if (c.kind == Case::lossy_alpha) {
      EXPECT_EQ(std::memcmp(e.data + 12, "VP8X", 4), 0) << "an extended file";
    } else if (c.kind == Case::lossy) {
      EXPECT_EQ(std::memcmp(e.data + 12, "VP8 ", 4), 0) << "a simple file";
    }
  }
}

}  // namespace
}  // namespace pqz::webp
