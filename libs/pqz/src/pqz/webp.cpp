#include "pqz/webp.hpp"

#include <algorithm>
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

// A judgement on the bytes of a picture that have arrived: its size, its fault, or nothing
// while a rule still needs bytes that are not there. Given every byte, it always decides.
using Judged = std::optional<std::expected<Size, WebpFault>>;

std::unexpected<WebpFault> fault(WebpFault f) { return std::unexpected(f); }

// `head` holds the first bytes of a payload of `payload_size`.
Judged image_judged(std::string_view fourcc, Bytes head, std::uint64_t payload_size) {
  if (fourcc == "VP8L") {
    if (payload_size <= 4) return fault(WebpFault::bad_header);
    if (head.size() < 5) return std::nullopt;
    if (head[0] != 0x2F) return fault(WebpFault::bad_header);
    std::uint64_t bits = u32_at(head, 1);
    if ((bits >> 29) != 0) return fault(WebpFault::bad_header);
    return Size{static_cast<std::uint32_t>((bits & 0x3FFF) + 1),
                static_cast<std::uint32_t>(((bits >> 14) & 0x3FFF) + 1)};
  }
  if (fourcc == "VP8 ") {
    if (payload_size <= 9) return fault(WebpFault::bad_header);
    if (head.size() < 10) return std::nullopt;
    if (head[3] != 0x9D || head[4] != 0x01 || head[5] != 0x2A) return fault(WebpFault::bad_header);
    std::uint64_t tag = u24_at(head, 0);
    bool key_frame = (tag & 0x01) == 0;
    bool known_profile = (tag & 0x08) == 0;
    bool shown = (tag & 0x10) != 0;
    std::uint64_t first_partition = tag >> 5;
    if (!key_frame || !known_profile || !shown || first_partition >= payload_size) {
      return fault(WebpFault::bad_header);
    }
    return Size{static_cast<std::uint32_t>(u16_at(head, 6) & 0x3FFF),
                static_cast<std::uint32_t>(u16_at(head, 8) & 0x3FFF)};
  }
  return fault(WebpFault::bad_header);
}

// The bytes from `at` on that have arrived, at most `size` of them.
Bytes arrived(Bytes bytes, std::uint64_t at, std::uint64_t size) {
  if (at >= bytes.size()) return {};
  return bytes.subspan(static_cast<std::size_t>(at),
                       static_cast<std::size_t>(std::min<std::uint64_t>(size, bytes.size() - at)));
}

Judged extended_judged(Bytes vp8x, std::uint64_t vp8x_size, Bytes rest, std::uint64_t rest_length) {
  if (vp8x_size != 10) return fault(WebpFault::bad_header);
  if (vp8x.size() < 10) return std::nullopt;
  if (vp8x[0] & 0x02) return fault(WebpFault::animated);
  if (rest_length == 0) return fault(WebpFault::image_count);
  const std::uint64_t canvas_width = u24_at(vp8x, 4) + 1;
  const std::uint64_t canvas_height = u24_at(vp8x, 7) + 1;

  std::optional<Size> image;
  for (std::uint64_t at = 0; at < rest_length;) {
    if (at + 8 > rest_length) return fault(WebpFault::chunk_bounds);
    if (at + 8 > rest.size()) return std::nullopt;
    const std::uint64_t size = u32_at(rest, at + 4);
    const std::uint64_t payload_at = at + 8;
    if (payload_at + padded(size) > rest_length) return fault(WebpFault::chunk_bounds);
    const std::string_view fourcc = fourcc_at(rest, at);
    if (fourcc == "ANIM" || fourcc == "ANMF") return fault(WebpFault::animated);
    if (fourcc == "VP8 " || fourcc == "VP8L") {
      if (image) return fault(WebpFault::image_count);
      Judged found = image_judged(fourcc, arrived(rest, payload_at, size), size);
      if (!found || !*found) return found;
      image = **found;
    }
    at = payload_at + padded(size);
  }
  if (!image || image->width != canvas_width || image->height != canvas_height) {
    return fault(WebpFault::image_count);
  }
  return *image;
}

// `bytes` are the first of a picture of `length` bytes.
Judged judged(Bytes bytes, std::uint64_t length) {
  if (length < 20) return fault(WebpFault::not_webp);
  if (bytes.size() < 20) return std::nullopt;
  if (fourcc_at(bytes, 0) != "RIFF" || fourcc_at(bytes, 8) != "WEBP" || u32_at(bytes, 4) + 8 != length) {
    return fault(WebpFault::not_webp);
  }
  const std::string_view fourcc = fourcc_at(bytes, 12);
  const std::uint64_t size = u32_at(bytes, 16);
  if (20 + padded(size) > length) return fault(WebpFault::chunk_bounds);
  if (!fourcc.starts_with("VP8")) return fault(WebpFault::first_chunk);

  const Bytes payload = arrived(bytes, 20, size);
  Judged declared = fault(WebpFault::first_chunk);
  if (fourcc[3] == ' ' || fourcc[3] == 'L') {
    if (20 + padded(size) != length) return fault(WebpFault::chunk_bounds);
    declared = image_judged(fourcc, payload, size);
  } else if (fourcc[3] == 'X') {
    const std::uint64_t rest_at = 20 + padded(size);
    declared = extended_judged(payload, size, arrived(bytes, rest_at, length - rest_at), length - rest_at);
  }
  if (!declared || !*declared) return declared;
  const Size found = **declared;

  const auto& caps = contract::contract().caps;
  const std::uint64_t width = found.width;
  const std::uint64_t height = found.height;
  if (width == 0 || height == 0 || width > caps.frame_side || height > caps.frame_side ||
      width * height > caps.frame_pixels) {
    return fault(WebpFault::out_of_limits);
  }
  return found;
}

}  // namespace

std::expected<Size, WebpFault> image_size(std::string_view fourcc, Bytes payload) {
  return *image_judged(fourcc, payload, payload.size());
}

std::expected<Size, WebpFault> extended_size(Bytes vp8x, Bytes rest) {
  return *extended_judged(vp8x, vp8x.size(), rest, rest.size());
}

std::expected<Size, WebpFault> webp_size(Bytes picture) { return *judged(picture, picture.size()); }

std::optional<WebpFault> header_fault(Bytes head, std::uint64_t length) {
  const Judged j = judged(head.size() < length ? head : head.first(static_cast<std::size_t>(length)), length);
  if (j && !*j) return j->error();
  return std::nullopt;
}

}  // namespace pqz::webp
