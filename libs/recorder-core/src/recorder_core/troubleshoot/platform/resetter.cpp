#include "recorder_core/troubleshoot/platform/resetter.hpp"

#include <mutex>

namespace recorder_core::troubleshoot::platform {

namespace {

struct Installed {
  std::mutex mutex;
  std::unique_ptr<GrantResetter> resetter;
};

Installed& installed() {
  static Installed i;
  return i;
}

}  // namespace

GrantResetter& resetter() {
  auto& i = installed();
  std::lock_guard lock(i.mutex);
  if (!i.resetter) i.resetter = host_resetter();
  return *i.resetter;
}

void install(std::unique_ptr<GrantResetter> resetter) {
  auto& i = installed();
  std::lock_guard lock(i.mutex);
  i.resetter = std::move(resetter);
}

void reset_for_tests() { install(nullptr); }

}  // namespace recorder_core::troubleshoot::platform
