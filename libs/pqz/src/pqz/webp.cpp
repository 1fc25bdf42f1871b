#include "pqz/webp.hpp"

#include <optional>

#include "base/expected.hpp"
#include "pqz/contract.hpp"

namespace pqz::webp {
namespace {

// Offsets and sizes are summed in 64 bits: a 32-bit chunk size near 4 GiB must not wrap.
std::uint64_t u16_at(Bytes b, std::size_t at) { return b[at] | (std::uint64_t{b[at + 1]} << 8); }
std::uint64_t u24_at(Bytes b, std::size_t at) { return u16_at(b, at) | (std::uint64_t{b[at + 2]} << 16); }
std::uint64_t u32_at(Bytes b, std::size_t at) { return u24_at(b, at) | (std::uint64_t{b[at + 3]} << 24); }

std::string_view fourcc_at(Bytes b, std::size_t at) {
  return {reinterpret_cast<const char*>(b.data() + at), 4};
}

std::uint64_t padded(std::uint64_t size) { return size + (size & 1); }

}  // namespace

std::expected<Size, WebpFault> image_size(std::string_view fourcc, Bytes payload) {
  if (fourcc == "VP8L") {
    if (payload.size() <= 4 || payload[0] != 0x2F) return std::unexpected(WebpFault::bad_header);
    std::uint64_t bits = u32_at(payload, 1);
    if ((bits >> 29) != 0) return std::unexpected(WebpFault::bad_header);
    return Size{static_cast<std::uint32_t>((bits & 0x3FFF) + 1),
                static_cast<std::uint32_t>(((bits >> 14) & 0x3FFF) + 1)};
  }
  if (fourcc == "VP8 ") {
    if (payload.size() <= 9) return std::unexpected(WebpFault::bad_header);
    if (payload[3] != 0x9D || payload[4] != 0x01 || payload[5] != 0x2A)
      return std::unexpected(WebpFault::bad_header);
    std::uint64_t tag = u24_at(payload, 0);
    bool key_frame = (tag & 0x01) == 0;
    bool known_profile = (tag & 0x08) == 0;
    bool shown = (tag & 0x10) != 0;
    std::uint64_t first_partition = tag >> 5;
    if (!key_frame || !known_profile || !shown || first_partition >= payload.size()) {
      return std::unexpected(WebpFault::bad_header);
    }
    return Size{static_cast<std::uint32_t>(u16_at(payload, 6) & 0x3FFF),
                static_cast<std::uint32_t>(u16_at(payload, 8) & 0x3FFF)};
  }
  return std::unexpected(WebpFault::bad_header);
}

std::expected<Size, WebpFault> extended_size(Bytes vp8x, Bytes rest) {
  if (vp8x.size() != 10) return std::unexpected(WebpFault::bad_header);
  if (vp8x[0] & 0x02) return std::unexpected(WebpFault::animated);
  if (rest.empty()) return std::unexpected(WebpFault::image_count);
  const std::uint64_t canvas_width = u24_at(vp8x, 4) + 1;
  const std::uint64_t canvas_height = u24_at(vp8x, 7) + 1;

  std::optional<Size> image;
  for (std::uint64_t at = 0; at < rest.size();) {
    if (at + 8 > rest.size()) return std::unexpected(WebpFault::chunk_bounds);
    const std::uint64_t size = u32_at(rest, at + 4);
    const std::uint64_t payload_at = at + 8;
    if (payload_at + padded(size) > rest.size()) return std::unexpected(WebpFault::chunk_bounds);
    const std::string_view fourcc = fourcc_at(rest, at);
    if (fourcc == "ANIM" || fourcc == "ANMF") return std::unexpected(WebpFault::animated);
    if (fourcc == "VP8 " || fourcc == "VP8L") {
      if (image) return std::unexpected(WebpFault::image_count);
      BASE_ASSIGN(image, image_size(fourcc, rest.subspan(payload_at, size)));
    }
    at = payload_at + padded(size);
  }
  if (!image || image->width != canvas_width || image->height != canvas_height) {
    return std::unexpected(WebpFault::image_count);
  }
  return *image;
}

std::expected<Size, WebpFault> webp_size(Bytes picture) {
  const std::uint64_t length = picture.size();
  if (length < 20 || fourcc_at(picture, 0) != "RIFF" || fourcc_at(picture, 8) != "WEBP" ||
      u32_at(picture, 4) + 8 != length) {
    return std::unexpected(WebpFault::not_webp);
  }
  const std::string_view fourcc = fourcc_at(picture, 12);
  const std::uint64_t size = u32_at(picture, 16);
  if (20 + padded(size) > length) return std::unexpected(WebpFault::chunk_bounds);
  if (!fourcc.starts_with("VP8")) return std::unexpected(WebpFault::first_chunk);

  const Bytes payload = picture.subspan(20, size);
  std::expected<Size, WebpFault> declared = std::unexpected(WebpFault::first_chunk);
  if (fourcc[3] == ' ' || fourcc[3] == 'L') {
    if (20 + padded(size) != length) return std::unexpected(WebpFault::chunk_bounds);
    declared = image_size(fourcc, payload);
  } else if (fourcc[3] == 'X') {
    declared = extended_size(payload, picture.subspan(20 + padded(size)));
  }
  BASE_TAKE(found, declared);

  const auto& caps = contract::contract().caps;
  const std::uint64_t width = found.width;
  const std::uint64_t height = found.height;
  if (width == 0 || height == 0 || width > caps.frame_side || height > caps.frame_side ||
      width * height > caps.frame_pixels) {
    return std::unexpected(WebpFault::out_of_limits);
  }
  return found;
}

}  // namespace pqz::webp
