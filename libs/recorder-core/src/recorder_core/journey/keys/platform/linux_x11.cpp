// Both questions are asked of the server's core keyboard, so keys sent through XTEST count as
// a typed chord does. The tap's own numbering keeps a key code meaning one key everywhere.
#include "recorder_core/journey/keys/platform/linux_x11.hpp"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <utility>

#include "recorder_core/capture/tap/platform/x11_keys.hpp"
#include "recorder_core/capture/windows/platform/linux_x11.hpp"

namespace recorder_core::journey::keys::platform::x11 {

namespace {

namespace x_keys = capture::tap::platform::x11;
using capture::windows::platform::x11::Connection;

template <class R>
using XReply = std::unique_ptr<R, decltype(&std::free)>;
template <class R>
XReply<R> owned_reply(R* r) {
  return XReply<R>(r, &std::free);
}

class X11Keyboard final : public Keyboard {
 public:
  explicit X11Keyboard(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

  std::uint64_t flags() override {
    xcb_connection_t* c = connection_->xcb();
    auto pointer = owned_reply(xcb_query_pointer_reply(c, xcb_query_pointer(c, connection_->root()), nullptr));
    return pointer ? x_keys::flags_of(pointer->mask) : 0;
  }

  bool down(std::uint16_t key_code) override {
    const auto x_keycode = x_keys::x_keycode_of(key_code);
    if (!x_keycode) return false;
    xcb_connection_t* c = connection_->xcb();
    auto keymap = owned_reply(xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr));
    return keymap && (keymap->keys[*x_keycode / 8] >> (*x_keycode % 8) & 1u) != 0;
  }

 private:
  std::shared_ptr<Connection> connection_;
};

}  // namespace

std::shared_ptr<Keyboard> make_keyboard(std::shared_ptr<Connection> connection) {
  return std::make_shared<X11Keyboard>(std::move(connection));
}

}  // namespace recorder_core::journey::keys::platform::x11
