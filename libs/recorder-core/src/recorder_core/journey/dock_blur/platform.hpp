#pragma once
// The blurred backgrounds a window system can put behind a window's page.
#include <memory>

#include "base/seam.hpp"
#include "recorder_core/journey/view.hpp"
#include "shell/app.hpp"

namespace recorder_core::journey::dock_blur::platform {

// One blurred background in a window, beneath everything else there; hidden until shown.
class Blur {
 public:
  virtual ~Blur() = default;
  // In points of the window's content, from its bottom-left corner.
  virtual void set_frame(const Rect& frame) = 0;
  virtual void set_visible(bool visible) = 0;
};

class Painter {
 public:
  virtual ~Painter() = default;
  // Main thread: a new hidden blur in the window with rounded corners of that radius.
  virtual std::unique_ptr<Blur> blur(const shell::Window& card, double corner_radius) = 0;
};

// X11 has no blur behind a window: by default nothing is painted and the page's translucent
// dock stands alone.
base::Seam<Painter>& painter_seam();

}  // namespace recorder_core::journey::dock_blur::platform
