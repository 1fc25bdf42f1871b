#pragma once
// The spotlight's side of the window system: one dim window per display, made when first
// needed and kept, each showing its display's mask.
#include <cstdint>
#include <optional>
#include <vector>

#include "base/seam.hpp"
#include "recorder_core/spotlight.hpp"
#include "shell/app.hpp"

namespace recorder_core::spotlight::platform {

// What makes and shows the dim windows. Numbers are the system's own, which may not fit 32
// bits. Main thread only.
class Surface {
 public:
  virtual ~Surface() = default;
  // A new dim window, hidden, letting every click through; none when it cannot be made.
  virtual std::optional<std::uint64_t> dim() = 0;
  // Covers the mask's display with the window, dimmed around the cut-out, with the halo drawn.
  virtual void shape(std::uint64_t window, const geometry::Mask& mask) = 0;
  // Brings it in front without taking the focus.
  virtual void show(std::uint64_t window) = 0;
  virtual void order_out(std::uint64_t window) = 0;
};

// The process's surface: an in-memory one unless a host's was installed.
base::Seam<Surface>& surface_seam();

// One display's dim window, reused from draw to draw.
struct Dim {
  std::uint64_t window = 0;
  bool visible = false;
};
// The dims made so far, in display order; main thread only. They only grow.
inline std::vector<Dim> DIMS;

// Main thread (nothing elsewhere): dim i shows mask i, the dims beyond the masks are ordered
// out.
void draw(const shell::App& app, const std::vector<geometry::Mask>& masks);

}  // namespace recorder_core::spotlight::platform
