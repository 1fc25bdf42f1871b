#include "capture/permissions.hpp"

#include <mutex>

namespace recorder_core::capture::permissions {

namespace {
struct Held {
  std::mutex mutex;
  PermissionState state;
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

void set_permission_state(PermissionState state) {
  std::lock_guard lock(held().mutex);
  held().state = state;
}

}  // namespace recorder_core::capture::permissions
