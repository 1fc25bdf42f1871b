#include "recorder_core/capture/thumbnail/platform.hpp"

#include <algorithm>

#include "recorder_core/capture/thumbnail/platform/fake.hpp"

namespace recorder_core::capture::thumbnail::platform {

base::Seam<IconSystem>& icons_seam() {
  static base::Seam<IconSystem> seam([] { return std::make_shared<FakeIcons>(); });
  return seam;
}

std::shared_ptr<IconSystem> icons() { return icons_seam().get(); }

std::optional<Pixels> drawn(std::span<const std::uint8_t> premultiplied) {
  if (premultiplied.size() < kIconBytes) return std::nullopt;
  Pixels out{.rgba = std::vector<std::uint8_t>(premultiplied.begin(), premultiplied.begin() + kIconBytes),
             .width = kIconSide,
             .height = kIconSide};
  for (std::size_t i = 0; i < kIconBytes; i += 4) {
    const unsigned a = out.rgba[i + 3];
    if (a == 255) continue;
    for (std::size_t c = i; c < i + 3; ++c)
      out.rgba[c] = a == 0 ? 0 : std::uint8_t(std::min(255u, (out.rgba[c] * 255u + a / 2) / a));
  }
  return out;
}

std::optional<Pixels> icon_at(std::string_view path) {
  auto drawing = icons()->icon_at(path);
  if (!drawing) return std::nullopt;
  return drawn(*drawing);
}

std::optional<Pixels> icon_of(std::int32_t pid) {
  auto drawing = icons()->icon_of(pid);
  if (!drawing) return std::nullopt;
  return drawn(*drawing);
}

}  // namespace recorder_core::capture::thumbnail::platform
