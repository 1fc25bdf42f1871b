#pragma once
// App icons as the system draws them. A backend hands over each icon drawn at 64 by 64 in
// sRGB with premultiplied alpha, as a bitmap context leaves it; `drawn` turns that into Pixels.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/seam.hpp"
#include "recorder_core/capture/thumbnail/pixels.hpp"

namespace recorder_core::capture::thumbnail::platform {

inline constexpr std::uint32_t kIconSide = 64;
inline constexpr std::size_t kIconBytes = std::size_t{kIconSide} * kIconSide * 4;

// 64 × 64 RGBA, premultiplied: kIconBytes bytes.
using Drawing = std::vector<std::uint8_t>;

class IconSystem {
 public:
  virtual ~IconSystem() = default;
  // The icon the file manager shows for the file (an app's install path).
  virtual std::optional<Drawing> icon_at(std::string_view path) = 0;
  // The icon of the running app of that process.
  virtual std::optional<Drawing> icon_of(std::int32_t pid) = 0;
};

// The process's icons: the in-memory ones (none) unless a test put in another. Hold what
// `icons()` answers for one use only.
base::Seam<IconSystem>& icons_seam();
std::shared_ptr<IconSystem> icons();

// A drawing with its premultiplication undone; none when it is not a whole 64 × 64 picture.
std::optional<Pixels> drawn(std::span<const std::uint8_t> premultiplied);
std::optional<Pixels> icon_at(std::string_view path);
std::optional<Pixels> icon_of(std::int32_t pid);

}  // namespace recorder_core::capture::thumbnail::platform
