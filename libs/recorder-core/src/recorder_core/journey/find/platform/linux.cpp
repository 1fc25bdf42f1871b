// The finder's workspace on an X11 desktop: an app is its desktop entry, found by id through
// GIO; the front app and the running ones come from the capture's workspace; bringing an app
// forward asks the window manager to activate its topmost window, and opening one launches its
// desktop entry (never through a shell).
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "base/log.hpp"
#include "recorder_core/capture/element/platform.hpp"
#include "recorder_core/capture/target/platform.hpp"
#include "recorder_core/capture/windows/platform/linux_x11.hpp"
#include "recorder_core/journey/find/platform.hpp"

namespace recorder_core::journey::find::platform {

namespace {

using capture::windows::platform::x11::Connection;

// The process's first thread is the one the desktop's main loop runs on.
bool on_main_thread() { return syscall(SYS_gettid) == getpid(); }

std::shared_ptr<Connection> display() {
  static std::mutex mutex;
  static std::shared_ptr<Connection> connection;
  std::lock_guard lock(mutex);
  if (!connection || !connection->alive()) connection = Connection::open();
  return connection;
}

struct Entry {
  GDesktopAppInfo* info = nullptr;
  explicit Entry(std::string_view bundle)
      : info(g_desktop_app_info_new(
            (std::string(bundle) + "." + std::string(capture::target::platform::kBundleExtension)).c_str())) {}
  ~Entry() {
    if (info != nullptr) g_object_unref(info);
  }
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;
};

// Asks the window manager to activate the window, as a pager would (source 2).
void activate(const Connection& connection, std::uint32_t window) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = connection.atom("_NET_ACTIVE_WINDOW");
  message.data.data32[0] = 2;
  message.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(connection.xcb(), 0, connection.root(),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(connection.xcb());
}

}  // namespace

std::optional<std::int32_t> System::frontmost() { return capture::target::platform::workspace()->frontmost(); }

std::optional<std::int32_t> System::running(std::string_view bundle) {
  return capture::target::platform::with_bundle(bundle);
}

bool System::has(std::string_view bundle) { return !bundle.empty() && Entry(bundle).info != nullptr; }

std::optional<Ax> System::focused_window(std::int32_t pid) { return focused_window_of(pid); }

std::vector<Ax> System::around_pointer(std::int32_t pid) {
  auto connection = display();
  if (!connection) return {};
  auto cookie = xcb_query_pointer(connection->xcb(), connection->root());
  xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(connection->xcb(), cookie, nullptr);
  if (reply == nullptr) return {};
  const double x = reply->root_x, y = reply->root_y;
  free(reply);
  return around(pid, x, y);
}

void System::bring_forward(std::string_view bundle) { platform::bring_forward(bundle); }
void System::open(std::string_view bundle) { platform::open(bundle); }

void bring_forward(std::string_view bundle) {
  if (!on_main_thread()) return;
  auto workspace = capture::target::platform::workspace();
  if (auto pid = workspace->with_bundle(bundle); pid && workspace->frontmost() != *pid) {
    if (auto connection = display()) {
      if (auto listed = connection->on_screen()) {
        for (const auto& w : *listed) {
          if (w.pid != *pid || !w.normal) continue;
          activate(*connection, w.number);
          break;
        }
      }
    }
    if (workspace->frontmost() != *pid) {
      auto desk = capture::element::platform::desk();
      if (auto app = desk->application(*pid)) (void)desk->set_bool(*app, "AXFrontmost", true);
    }
  }
  if (reopens_when_brought_forward(bundle)) open(bundle);
}

void open(std::string_view bundle) {
  if (!on_main_thread() || bundle.empty()) return;
  Entry entry(bundle);
  if (entry.info == nullptr) return;
  GError* error = nullptr;
  if (!g_app_info_launch(G_APP_INFO(entry.info), nullptr, nullptr, &error)) {
    base::log::warning("journey::find::open: {}", error != nullptr ? error->message : "no reason");
    if (error != nullptr) g_error_free(error);
  }
}

}  // namespace recorder_core::journey::find::platform
