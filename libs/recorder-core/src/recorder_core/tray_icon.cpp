// The tray's pictures: the mark, drawn once at compile time, and the recording dot and pause
// circle, drawn at every refresh.
#include <algorithm>
#include <array>
#include <cmath>

#include "recorder_core/tray.hpp"

namespace recorder_core::tray {

namespace {

constexpr std::size_t kPixels = std::size_t{ICON_SIZE} * ICON_SIZE;

// Whether a point, in 1/4 pixels from the top left, lies on the mark: a ring round three
// lines of text, the shape of a guide.
constexpr bool on_mark(int qx, int qy) {
  const int dx = 2 * qx + 1 - 144;  // 1/8 pixels from the centre
  const int dy = 2 * qy + 1 - 144;
  const int d2 = dx * dx + dy * dy;
  const bool ring = d2 <= 132 * 132 && d2 >= 108 * 108;  // radii 16.5 and 13.5 pixels
  const int x = qx / 4, y = qy / 4;
  const bool lines = x >= 11 && x < 25 && ((y >= 12 && y < 14) || (y >= 17 && y < 19)) ;
  const bool last = x >= 11 && x < 20 && y >= 22 && y < 24;
  return ring || lines || last;
}

constexpr std::array<std::uint8_t, kPixels * 4> make_mark() {
  std::array<std::uint8_t, kPixels * 4> out{};
  for (int y = 0; y < int(ICON_SIZE); ++y)
    for (int x = 0; x < int(ICON_SIZE); ++x) {
      int covered = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) covered += on_mark(x * 4 + sx, y * 4 + sy) ? 1 : 0;
      out[(std::size_t(y) * ICON_SIZE + std::size_t(x)) * 4 + 3] = static_cast<std::uint8_t>((covered * 255 + 8) / 16);
    }
  return out;
}

constexpr auto kMark = make_mark();
static_assert(kMark.size() == 5184);

std::uint8_t alpha_of(float c) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(c * 255.0f), 0L, 255L));
}

}  // namespace

shell::tray::Image mark() {
  return shell::tray::Image{ICON_SIZE, ICON_SIZE, shell::Bytes(kMark.begin(), kMark.end()), true};
}

shell::tray::Image recording_icon(bool paused) {
  shell::tray::Image image{ICON_SIZE, ICON_SIZE, shell::Bytes(kPixels * 4, '\0'), paused};
  for (std::uint32_t y = 0; y < ICON_SIZE; ++y)
    for (std::uint32_t x = 0; x < ICON_SIZE; ++x) {
      const float fx = static_cast<float>(x) + 0.5f - 18.0f;
      const float fy = static_cast<float>(y) + 0.5f - 18.0f;
      const float d = std::sqrt(fx * fx + fy * fy);
      float c = std::clamp(14.5f - d, 0.0f, 1.0f);
      if (paused) c -= std::clamp(11.5f - d, 0.0f, 1.0f);
      char* px = image.rgba.data() + (std::size_t{y} * ICON_SIZE + x) * 4;
      if (!paused) {
        px[0] = static_cast<char>(0x11);
        px[1] = static_cast<char>(0x80);
        px[2] = static_cast<char>(0x79);
      }
      px[3] = static_cast<char>(alpha_of(c));
    }
  return image;
}

}  // namespace recorder_core::tray
