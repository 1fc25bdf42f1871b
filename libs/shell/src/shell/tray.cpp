#include "shell/tray.hpp"

#include "shell/platform/headless_tray.hpp"

namespace shell::tray {

base::Seam<Tray>& tray_seam() {
  static base::Seam<Tray> seam([] { return std::make_shared<platform::HeadlessTray>(); });
  return seam;
}

std::shared_ptr<Tray> of(const App&) { return tray_seam().get(); }

}  // namespace shell::tray
