#include "recorder_core/shortcut.hpp"

#include <array>
#include <mutex>

#include "recorder_core/session/recording.hpp"
#include "recorder_core/tray.hpp"
#include "recorder_core/window.hpp"

namespace recorder_core::shortcut {

namespace {
struct Registered {
  std::mutex mutex;
  std::array<std::optional<std::string>, 2> keys;
};
Registered& registered() {
  static Registered kRegistered;
  return kRegistered;
}
}  // namespace

void press(shell::App& app, bool from_menu) {
  namespace rec = session::recording;
  const rec::SessionSnapshot snap = rec::current();
  const bool counting = rec::COUNTING_IN.load(std::memory_order_acquire);
  switch (tray::phase_of(snap)) {
    case rec::Phase::idle:
      if (!counting) tray::start(app, from_menu);
      break;
    case rec::Phase::recording:
      tray::finish(app);
      break;
    case rec::Phase::stopped:
      if (counting) break;
      if (snap.armed && snap.recapturing) {
        tray::start(app, from_menu);
      } else {
        app.emit("session://review", base::json::to_value(window::ReviewRequest{}));
        window::show(app);
      }
      break;
  }
}

std::optional<std::string> keys_if_registered(Which which) {
  std::lock_guard lock(registered().mutex);
  return registered().keys[static_cast<std::size_t>(which)];
}

void set_keys_for_tests(Which which, std::optional<std::string> keys) {
  std::lock_guard lock(registered().mutex);
  registered().keys[static_cast<std::size_t>(which)] = std::move(keys);
}

}  // namespace recorder_core::shortcut
