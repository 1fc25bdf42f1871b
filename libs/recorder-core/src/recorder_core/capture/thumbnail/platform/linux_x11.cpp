// Icons from _NET_WM_ICON: premultiplied, then scaled to 64 × 64 with pixman.
#include "recorder_core/capture/thumbnail/platform/linux_x11.hpp"

#include <pixman.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

#include "recorder_core/capture/windows/platform/linux_x11.hpp"

namespace recorder_core::capture::thumbnail::platform::x11 {

namespace {

using windows::platform::x11::Connection;

std::uint32_t premultiplied(std::uint32_t argb) {
  const std::uint32_t a = argb >> 24;
  auto scaled = [&](int shift) { return ((((argb >> shift) & 0xff) * a + 127) / 255) << shift; };
  return (a << 24) | scaled(16) | scaled(8) | scaled(0);
}

class X11Icons final : public IconSystem {
 public:
  explicit X11Icons(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

  std::optional<Drawing> icon_at(std::string_view) override { return std::nullopt; }

  std::optional<Drawing> icon_of(std::int32_t pid) override {
    auto listed = connection_->on_screen();
    if (!listed || pid <= 0) return std::nullopt;
    xcb_connection_t* c = connection_->xcb();
    for (const auto& w : *listed) {
      if (w.pid != pid) continue;
      auto* reply = xcb_get_property_reply(
          c, xcb_get_property(c, 0, w.number, connection_->atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL, 0, 1 << 22),
          nullptr);
      std::optional<Drawing> drawing;
      if (reply && reply->format == 32) {
        const auto* words = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        drawing = drawing_of({words, std::size_t(xcb_get_property_value_length(reply)) / 4});
      }
      std::free(reply);
      if (drawing) return drawing;
    }
    return std::nullopt;
  }

 private:
  std::shared_ptr<Connection> connection_;
};

}  // namespace

std::optional<Drawing> drawing_of(std::span<const std::uint32_t> icons) {
  std::span<const std::uint32_t> best;
  std::uint32_t best_width = 0, best_height = 0;
  for (std::size_t at = 0; at + 2 <= icons.size();) {
    const std::uint32_t width = icons[at], height = icons[at + 1];
    const std::size_t count = std::size_t(width) * height;
    if (width == 0 || height == 0 || width > 4096 || height > 4096 || count > icons.size() - at - 2) break;
    const bool better = best.empty() || (width >= kIconSide && (best_width < kIconSide || width < best_width)) ||
                        (best_width < kIconSide && width > best_width);
    if (better) {
      best = icons.subspan(at + 2, count);
      best_width = width;
      best_height = height;
    }
    at += 2 + count;
  }
  if (best.empty()) return std::nullopt;
  std::vector<std::uint32_t> source(best.size());
  for (std::size_t i = 0; i < best.size(); ++i) source[i] = premultiplied(best[i]);
  std::vector<std::uint32_t> scaled(std::size_t{kIconSide} * kIconSide, 0);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, int(best_width), int(best_height), source.data(),
                                                 int(best_width * 4));
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, int(kIconSide), int(kIconSide), scaled.data(),
                                                 int(kIconSide * 4));
  if (!src || !dst) {
    if (src) pixman_image_unref(src);
    if (dst) pixman_image_unref(dst);
    return std::nullopt;
  }
  pixman_transform_t t;
  pixman_transform_init_scale(&t, pixman_double_to_fixed(double(best_width) / kIconSide),
                              pixman_double_to_fixed(double(best_height) / kIconSide));
  pixman_image_set_transform(src, &t);
  pixman_image_set_filter(src, PIXMAN_FILTER_GOOD, nullptr, 0);
  // The edges keep their colour instead of fading into nothing beyond them.
  pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
  pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, int(kIconSide), int(kIconSide));
  pixman_image_unref(src);
  pixman_image_unref(dst);
  // ARGB words to red, green, blue, alpha bytes.
  Drawing out(kIconBytes);
  for (std::size_t i = 0; i < scaled.size(); ++i) {
    const std::uint32_t p = scaled[i];
    out[i * 4 + 0] = std::uint8_t(p >> 16);
    out[i * 4 + 1] = std::uint8_t(p >> 8);
    out[i * 4 + 2] = std::uint8_t(p);
    out[i * 4 + 3] = std::uint8_t(p >> 24);
  }
  return out;
}

std::shared_ptr<IconSystem> make_icons(std::shared_ptr<Connection> connection) {
  return std::make_shared<X11Icons>(std::move(connection));
}

}  // namespace recorder_core::capture::thumbnail::platform::x11
