#include "recorder_core/identity.hpp"

#include "recorder_core/version.hpp"

#include <atomic>
#include <memory>
#include <mutex>

#ifndef ORLUMO_FALLBACK_IDENTIFIER
#define ORLUMO_FALLBACK_IDENTIFIER "com.travoline.app"
#endif

namespace recorder_core::identity {

namespace {

constexpr std::string_view kFallbackVersion = APP_VERSION;

struct Holder {
  std::mutex mutex;
  std::unique_ptr<Identity> stored;
};

Holder& holder() {
  static Holder h;
  return h;
}

}  // namespace

void install(const shell::Context& context) {
  auto& h = holder();
  std::lock_guard lock(h.mutex);
  if (h.stored) return;
  h.stored = std::make_unique<Identity>(Identity{context.product_name, context.identifier,
                                                 std::string(kPackageName) + "@" + context.version,
                                                 context.version});
}

const Identity& identity() {
  auto& h = holder();
  std::lock_guard lock(h.mutex);
  if (!h.stored) {
    std::string v(kFallbackVersion);
    h.stored =
        std::make_unique<Identity>(Identity{"Travoline", ORLUMO_FALLBACK_IDENTIFIER, "travoline@" + v, v});
  }
  return *h.stored;
}

void reset_for_tests() {
  auto& h = holder();
  std::lock_guard lock(h.mutex);
  h.stored.reset();
}

}  // namespace recorder_core::identity
