// An X display answers: every capture seam gets its X11 backend, all on one shared connection
// (the tap and the display follower open their own), and so do the outline's windows, the
// spotlight's dims and a run's held keys.
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "base/log.hpp"
#include "recorder_core/capture/displays/platform/linux_x11.hpp"
#include "recorder_core/capture/permissions.hpp"
#include "recorder_core/capture/permissions/platform/grants.hpp"
#include "recorder_core/capture/screen_capture_kit/platform/linux_x11.hpp"
#include "recorder_core/capture/system_backends.hpp"
#include "recorder_core/capture/tap/platform/linux_x11.hpp"
#include "recorder_core/capture/target/platform/linux_x11.hpp"
#include "recorder_core/capture/thumbnail/platform/linux_x11.hpp"
#include "recorder_core/capture/windows/platform/linux_x11.hpp"
#include "recorder_core/journey/keys/platform/linux_x11.hpp"
#include "recorder_core/outline/platform/linux_x11.hpp"
#include "recorder_core/spotlight/platform/linux_x11.hpp"

namespace recorder_core::capture {

namespace {

using windows::platform::x11::Connection;

// Screen Recording holds while the display answers; Accessibility is the session's switch on
// the accessibility bus, as off X.
class X11Grants final : public permissions::platform::Grants {
 public:
  explicit X11Grants(std::shared_ptr<Connection> connection)
      : connection_(std::move(connection)), session_(permissions::platform::host_grants()) {}
  bool screen_recording() override { return connection_->alive(); }
  bool accessibility() override { return session_->accessibility(); }
  void request_screen_recording() override {}
  void prompt_accessibility() override { session_->prompt_accessibility(); }
  std::uint32_t os_major_version() override { return 0; }

 private:
  std::shared_ptr<Connection> connection_;
  std::unique_ptr<permissions::platform::Grants> session_;
};

bool wayland_session() {
  const char* type = std::getenv("XDG_SESSION_TYPE");
  return type && std::string_view(type) == "wayland";
}

}  // namespace

std::shared_ptr<permissions::platform::Grants> permissions::platform::x11_grants(
    std::shared_ptr<Connection> display) {
  return std::make_shared<X11Grants>(std::move(display));
}

bool install_system_backends() {
  static std::once_flag once;
  static bool installed = false;
  std::call_once(once, [] {
    if (wayland_session()) {
      base::log::info("a Wayland session: capture runs on its in-memory backends");
      return;
    }
    auto connection = std::getenv("DISPLAY") ? Connection::open() : nullptr;
    if (!connection) {
      base::log::info("no X display answers: capture runs on its in-memory backends");
      return;
    }
    auto workspace = target::platform::x11::make_workspace(connection);
    windows::platform::server_seam().install_once(windows::platform::x11::make_server(connection));
    displays::platform::report_seam().install_once(displays::platform::x11::make_report(connection));
    screen_capture_kit::platform::system_seam().install_once(screen_capture_kit::platform::x11::make_system(
        connection, [workspace](std::int32_t pid) { return target::platform::x11::app_id_of(*workspace, pid); }));
    tap::platform::tap_seam().install_once(tap::platform::x11::make_platform(connection));
    target::platform::workspace_seam().install_once(workspace);
    thumbnail::platform::icons_seam().install_once(thumbnail::platform::x11::make_icons(connection));
    permissions::platform::grants_seam().install_once(permissions::platform::x11_grants(connection));
    permissions::set_listen_event_granted(tap::platform::x11::can_listen(*connection));
    // The outline's windows: points are the capture's pixels here.
    outline::platform::desk_seam().install_once(outline::platform::x11::make_desk(connection));
    spotlight::platform::surface_seam().install_once(spotlight::platform::x11::make_surface(connection));
    journey::keys::platform::keyboard_seam().install_once(journey::keys::platform::x11::make_keyboard(connection));
    installed = true;
  });
  return installed;
}

}  // namespace recorder_core::capture
