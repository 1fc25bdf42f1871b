#include "recorder_core/spotlight/platform.hpp"

#include <limits>

#include "recorder_core/spotlight/platform/fake.hpp"

namespace recorder_core::spotlight::platform {

base::Seam<Surface>& surface_seam() {
  static base::Seam<Surface> seam([] { return std::make_shared<FakeSurface>(); });
  return seam;
}

void draw(const shell::App& app, const std::vector<geometry::Mask>& masks) {
  if (!app.is_main_thread()) return;
  auto surface = surface_seam().get();
  while (DIMS.size() < masks.size()) {
    auto made = surface->dim();
    if (!made) break;
    DIMS.push_back(Dim{*made, false});
    if (*made <= std::numeric_limits<std::uint32_t>::max()) {
      std::lock_guard lock(NUMBERS.mutex);
      NUMBERS.list.push_back(static_cast<std::uint32_t>(*made));
    }
  }
  for (std::size_t i = 0; i < DIMS.size(); ++i) {
    Dim& d = DIMS[i];
    if (i < masks.size()) {
      surface->shape(d.window, masks[i]);
      if (!d.visible) {
        surface->show(d.window);
        d.visible = true;
      }
    } else if (d.visible) {
      surface->order_out(d.window);
      d.visible = false;
    }
  }
}

}  // namespace recorder_core::spotlight::platform
