#pragma once
// The width and height of a WebP picture, from its header alone: one still image within the
// contract's frame limits, or a fault.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "base/names.hpp"

namespace pqz::webp {

enum class WebpFault : std::uint8_t {
  not_webp = 0,      // no RIFF WebP, or the RIFF size disagrees with the length
  chunk_bounds = 1,  // a chunk runs past the end, or a simple file's chunk stops short of it
  first_chunk = 2,   // the first chunk is no "VP8 ", "VP8L" or "VP8X"
  bad_header = 3,    // no key frame or lossless header, or a "VP8X" not 10 bytes long
  image_count = 4,   // an extended file with no image, two, or one unlike the canvas
  animated = 5,
  out_of_limits = 6,  // a side 0 or past "frameSide", or more pixels than "framePixels"
};
constexpr auto names_of(WebpFault) {
  using F = WebpFault;
  return base::names<F>({{F::not_webp, "notWebp"},
                         {F::chunk_bounds, "chunkBounds"},
                         {F::first_chunk, "firstChunk"},
                         {F::bad_header, "badHeader"},
                         {F::image_count, "imageCount"},
                         {F::animated, "animated"},
                         {F::out_of_limits, "outOfLimits"}});
}
inline std::string_view code(WebpFault fault) { return base::code_of(fault); }

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Size&) const = default;
};

using Bytes = std::span<const std::uint8_t>;

std::expected<Size, WebpFault> webp_size(Bytes picture);

// The fault a picture of `length` bytes is sure to have, judged from its first bytes `head`
// (what has been read or inflated so far); nothing while they show none. Every fault it gives
// is the one `webp_size` gives the whole picture.
std::optional<WebpFault> header_fault(Bytes head, std::uint64_t length);

// The size an image chunk's header declares ("VP8 " or "VP8L"), not yet held to the limits.
std::expected<Size, WebpFault> image_size(std::string_view fourcc, Bytes payload);

// The canvas of an extended file: its "VP8X" payload and every byte after that chunk.
std::expected<Size, WebpFault> extended_size(Bytes vp8x, Bytes rest);

}  // namespace pqz::webp
