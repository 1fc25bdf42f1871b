#include "recorder_core/journey/dock_blur/platform.hpp"

namespace recorder_core::journey::dock_blur::platform {

namespace {

class Unpainted final : public Blur {
 public:
  void set_frame(const Rect& frame) override { (void)frame; }
  void set_visible(bool visible) override { (void)visible; }
};

class Unpainting final : public Painter {
 public:
  std::unique_ptr<Blur> blur(const shell::Window& card, double corner_radius) override {
    (void)card, (void)corner_radius;
    return std::make_unique<Unpainted>();
  }
};

}  // namespace

base::Seam<Painter>& painter_seam() {
  static base::Seam<Painter> seam([] { return std::make_shared<Unpainting>(); });
  return seam;
}

}  // namespace recorder_core::journey::dock_blur::platform
