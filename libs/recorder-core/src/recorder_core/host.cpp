#include "recorder_core/host.hpp"

#include <atomic>
#include <mutex>

namespace recorder_core::host {

Host Host::none() {
  Host h;
  h.links = std::make_unique<NoLinks>();
  h.on_launch = [] {};
  h.is_set_up = [] { return true; };
  h.extend_builder = [](shell::Builder& b) -> shell::Builder& { return b; };
  h.on_setup = [](shell::App&) {};
  h.window_hidden = [](shell::App&, std::string_view) {};
  return h;
}

namespace {

struct Holders {
  std::mutex mutex;
  std::unique_ptr<Host> installed;
  std::atomic<const Host*> current{nullptr};
  Host none = Host::none();
};

Holders& holders() {
  static Holders h;
  return h;
}

// Empty hooks of an offered host fall back to the do-nothing ones, so callers never check.
void fill_defaults(Host& h) {
  Host none = Host::none();
  if (!h.links) h.links = std::move(none.links);
  if (!h.on_launch) h.on_launch = none.on_launch;
  if (!h.is_set_up) h.is_set_up = none.is_set_up;
  if (!h.extend_builder) h.extend_builder = none.extend_builder;
  if (!h.on_setup) h.on_setup = none.on_setup;
  if (!h.window_hidden) h.window_hidden = none.window_hidden;
}

}  // namespace

bool install(Host offered) {
  auto& h = holders();
  std::lock_guard lock(h.mutex);
  if (h.installed) return false;  // `offered` is released on return
  fill_defaults(offered);
  h.installed = std::make_unique<Host>(std::move(offered));
  h.current.store(h.installed.get(), std::memory_order_release);
  return true;
}

const Host& host() {
  auto& h = holders();
  const Host* current = h.current.load(std::memory_order_acquire);
  return current ? *current : h.none;
}

Links& links() { return *host().links; }

void reset_for_tests() {
  auto& h = holders();
  std::lock_guard lock(h.mutex);
  h.current.store(nullptr);
  h.installed.reset();
}

}  // namespace recorder_core::host
