#include "recorder_core/capture/frame.hpp"

#include <webp/decode.h>
#include <webp/encode.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <memory>

#include <fmt/format.h>

#include "recorder_core/upload/contract.hpp"

namespace recorder_core::capture::frame {
namespace {

using Kind = CaptureError::Kind;

CaptureError encoding(std::string message) { return {Kind::Encoding, std::move(message)}; }
CaptureError unreadable() { return {Kind::Failed, "the kept frame could not be read"}; }

std::string_view error_name(WebPEncodingError e) {
  switch (e) {
    case VP8_ENC_OK:
      return "VP8_ENC_OK";
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
      return "VP8_ENC_ERROR_OUT_OF_MEMORY";
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
      return "VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY";
    case VP8_ENC_ERROR_NULL_PARAMETER:
      return "VP8_ENC_ERROR_NULL_PARAMETER";
    case VP8_ENC_ERROR_INVALID_CONFIGURATION:
      return "VP8_ENC_ERROR_INVALID_CONFIGURATION";
    case VP8_ENC_ERROR_BAD_DIMENSION:
      return "VP8_ENC_ERROR_BAD_DIMENSION";
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
      return "VP8_ENC_ERROR_PARTITION0_OVERFLOW";
    case VP8_ENC_ERROR_PARTITION_OVERFLOW:
      return "VP8_ENC_ERROR_PARTITION_OVERFLOW";
    case VP8_ENC_ERROR_BAD_WRITE:
      return "VP8_ENC_ERROR_BAD_WRITE";
    case VP8_ENC_ERROR_FILE_TOO_BIG:
      return "VP8_ENC_ERROR_FILE_TOO_BIG";
    case VP8_ENC_ERROR_USER_ABORT:
      return "VP8_ENC_ERROR_USER_ABORT";
    case VP8_ENC_ERROR_LAST:
      return "VP8_ENC_ERROR_LAST";
  }
  return "VP8_ENC_ERROR_LAST";
}

CaptureError refused(WebPEncodingError e) {
  return encoding(fmt::format("the encoder refused the frame: {}", error_name(e)));
}

// The one configuration of every encode: libwebp's defaults, lossy, alpha compressed, at the
// quality; a method only where one is asked for.
std::optional<WebPConfig> configured(const WebpSettings& settings) {
  WebPConfig config;
  if (!WebPConfigInit(&config)) return std::nullopt;
  config.lossless = 0;
  config.quality = settings.quality;
  if (settings.method) config.method = *settings.method;
  config.alpha_compression = 1;
  return config;
}

// libwebp's memory is freed as its owner goes, whichever way the pass ends.
struct Picture {
  WebPPicture picture{};
  bool made = WebPPictureInit(&picture) != 0;
  ~Picture() { WebPPictureFree(&picture); }
};
struct Written {
  WebPMemoryWriter writer;
  Written() { WebPMemoryWriterInit(&writer); }
  ~Written() { WebPFree(writer.mem); }
};
struct Decoded {
  std::uint8_t* bytes = nullptr;
  ~Decoded() { WebPFree(bytes); }
};

struct Pixels {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

std::atomic<std::uint64_t> decodes_run{0};

// A still WebP image of the expected size as RGBA; an image without alpha comes out opaque. The
// size is read from the header first: a few kilobytes can hold a picture of gigabytes.
std::optional<Pixels> rgba_of(std::span<const std::uint8_t> webp, std::uint32_t expect_width,
                              std::uint32_t expect_height) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(webp.data(), webp.size(), &features) != VP8_STATUS_OK || features.has_animation ||
      features.width <= 0 || features.height <= 0 || std::uint32_t(features.width) != expect_width ||
      std::uint32_t(features.height) != expect_height)
    return std::nullopt;
  decodes_run.fetch_add(1, std::memory_order_relaxed);
  int width = 0;
  int height = 0;
  Decoded decoded;
  decoded.bytes = features.has_alpha ? WebPDecodeRGBA(webp.data(), webp.size(), &width, &height)
                                     : WebPDecodeRGB(webp.data(), webp.size(), &width, &height);
  if (decoded.bytes == nullptr || width != features.width || height != features.height) return std::nullopt;
  Pixels out{.width = std::uint32_t(width), .height = std::uint32_t(height)};
  const std::size_t count = std::size_t(width) * std::size_t(height);
  out.rgba.resize(count * 4);
  if (features.has_alpha) {
    std::memcpy(out.rgba.data(), decoded.bytes, count * 4);
  } else {
    for (std::size_t i = 0; i < count; ++i) {
      std::memcpy(out.rgba.data() + i * 4, decoded.bytes + i * 3, 3);
      out.rgba[i * 4 + 3] = 255;
    }
  }
  return out;
}

}  // namespace

std::uint64_t decodes() { return decodes_run.load(std::memory_order_relaxed); }

Encoded encode_pass(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                    float quality) {
  return webp_of(rgba, width, height, {.quality = quality, .method = kFrameMethod});
}

Encoded webp_of(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                const WebpSettings& settings) {
  if (rgba.size() / 4 < std::uint64_t(width) * height)
    return std::unexpected(encoding("the frame is smaller than the size given with it"));
  auto config = configured(settings);
  if (!config) return std::unexpected(encoding("the encoder would not configure"));
  Picture p;
  if (!p.made) return std::unexpected(encoding("the encoder would not configure"));
  // Imported straight into the encoder's colour planes, as cwebp imports a lossy picture: the
  // same bytes as through an ARGB copy first, without that copy and its second pass.
  p.picture.use_argb = 0;
  p.picture.width = int(width);
  p.picture.height = int(height);
  Written w;
  p.picture.writer = WebPMemoryWrite;
  p.picture.custom_ptr = &w.writer;
  if (width > std::uint32_t(std::numeric_limits<int>::max() / 4) ||
      !WebPPictureImportRGBA(&p.picture, rgba.data(), int(width * 4)))
    return std::unexpected(
        refused(p.picture.error_code == VP8_ENC_OK ? VP8_ENC_ERROR_BAD_DIMENSION : p.picture.error_code));
  if (!WebPValidateConfig(&*config)) return std::unexpected(refused(VP8_ENC_ERROR_INVALID_CONFIGURATION));
  if (!WebPEncode(&*config, &p.picture)) return std::unexpected(refused(p.picture.error_code));
  return std::vector<std::uint8_t>(w.writer.mem, w.writer.mem + w.writer.size);
}

Encoded encode_frame(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                     const EncodePass& pass) {
  const std::uint64_t count = std::uint64_t(width) * height;
  if (count >= (std::uint64_t{1} << 62) || rgba.size() / 4 < count)
    return std::unexpected(encoding("the frame is smaller than the size given with it"));
  const std::uint64_t cap = upload::contract::CONTRACT().max_upload_bytes;
  const auto exact = rgba.first(std::size_t(count) * 4);
  for (int quality : kQualityLadder) {
    auto bytes = pass(exact, width, height, float(quality));
    if (!bytes) return bytes;
    if (bytes->size() <= cap) return bytes;
  }
  return std::unexpected(encoding("the frame is larger than an upload may be, at every quality"));
}

std::expected<Frame, CaptureError> Grabbed::encode() && {
  Grabbed self = std::move(*this);
  auto webp = encode_frame(self.pixels, self.width, self.height);
  if (!webp) return std::unexpected(webp.error());
  return Frame{.webp = std::move(*webp),
               .boxes = std::nullopt,
               .bounds = self.bounds,
               .scale = self.scale,
               .pad_left = self.pad_left,
               .pad_top = self.pad_top,
               .width = self.width,
               .height = self.height};
}

std::expected<Grabbed, CaptureError> Grabbed::decoded(std::span<const std::uint8_t> webp, std::uint32_t width,
                                                      std::uint32_t height, DisplayBounds bounds,
                                                      double scale) {
  auto read = rgba_of(webp, width, height);
  if (!read || read->rgba.size() != std::size_t(width) * std::size_t(height) * 4)
    return std::unexpected(unreadable());
  Grabbed g;
  g.pixels = std::move(read->rgba);
  g.bounds = bounds;
  g.scale = scale;
  g.width = width;
  g.height = height;
  return g;
}

Grabbed Grabbed::padded_to(std::optional<PixelSize> target) && {
  if (!target || target->width == 0 || target->height == 0 || width == 0 || height == 0)
    return std::move(*this);
  const std::uint64_t w = width, h = height, tw = target->width, th = target->height;
  std::uint64_t new_width = w;
  std::uint64_t new_height = h;
  if (w * th > h * tw) {
    new_height = (w * th + tw / 2) / tw;
    if (new_height <= h + 1) return std::move(*this);
  } else {
    new_width = (h * tw + th / 2) / th;
    if (new_width <= w + 1) return std::move(*this);
  }
  if (new_width > kMostSide || new_height > kMostSide || new_width * new_height > kMostPixels ||
      pixels.size() / 4 < w * h)
    return std::move(*this);

  const std::uint64_t left = (new_width - w) / 2;
  const std::uint64_t top = (new_height - h) / 2;
  std::vector<std::uint8_t> canvas(new_width * new_height * 4, 0);
  for (std::size_t i = 3; i < canvas.size(); i += 4) canvas[i] = 255;
  for (std::uint64_t row = 0; row < h; ++row)
    std::memcpy(canvas.data() + ((top + row) * new_width + left) * 4, pixels.data() + row * w * 4, w * 4);
  Grabbed out = std::move(*this);
  out.pixels = std::move(canvas);
  out.width = std::uint32_t(new_width);
  out.height = std::uint32_t(new_height);
  out.pad_left += std::uint32_t(left);
  out.pad_top += std::uint32_t(top);
  return out;
}

std::optional<std::vector<std::uint8_t>> imported_frame(std::span<const std::uint8_t> webp,
                                                        std::uint32_t width, std::uint32_t height) {
  if (width < 1 || width > kMostSide || height < 1 || height > kMostSide ||
      std::uint64_t(width) * height > kMostPixels)
    return std::nullopt;
  auto read = rgba_of(webp, width, height);
  if (!read) return std::nullopt;
  auto again = encode_frame(read->rgba, width, height);
  if (!again) return std::nullopt;
  return std::move(*again);
}

}  // namespace recorder_core::capture::frame
