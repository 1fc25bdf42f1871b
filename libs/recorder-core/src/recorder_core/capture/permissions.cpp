#include "recorder_core/capture/permissions.hpp"

#include <mutex>

#include "base/log.hpp"
#include "recorder_core/session/readiness.hpp"

namespace recorder_core::capture::permissions {

namespace {
struct Held {
  std::mutex mutex;
  PermissionState state;
  bool listen_event = true;  // Linux keeps no such grant: input may be listened to
  int requests = 0;
};
Held& held() {
  static Held h;
  return h;
}
}  // namespace

PermissionState permission_state() {
  std::lock_guard lock(held().mutex);
  return held().state;
}

bool listen_event_granted() {
  std::lock_guard lock(held().mutex);
  return held().listen_event;
}

void request_listen_event() {
  std::lock_guard lock(held().mutex);
  ++held().requests;
}

void set_listen_event_granted(bool granted) {
  std::lock_guard lock(held().mutex);
  held().listen_event = granted;
  held().requests = 0;
}

int listen_event_requests() {
  std::lock_guard lock(held().mutex);
  return held().requests;
}

void set_permission_state(PermissionState state) {
  std::lock_guard lock(held().mutex);
  held().state = state;
}

void press(const shell::App& app, const shell::Window& window, session::readiness::Grant grant,
           const shell::Channel& phases) {
  (void)window, (void)phases;
  base::log::debug("capture::permissions::press {}", session::readiness::code(grant));
  if (grant != session::readiness::Grant::screenRecording) return;
  auto& latch = session::readiness::latch_of(app);
  if (latch.regrant_seen.load()) latch.missing_seen.store(true);
}

}  // namespace recorder_core::capture::permissions
