#include "recorder_core/capture/windows/platform.hpp"

#include <atomic>

#include "recorder_core/capture/windows/platform/fake.hpp"

namespace recorder_core::capture::windows::platform {

base::Seam<WindowServer>& server_seam() {
  static base::Seam<WindowServer> seam([] { return std::make_shared<FakeWindowServer>(); });
  return seam;
}

std::shared_ptr<WindowServer> server() { return server_seam().get(); }

namespace {

thread_local std::uint64_t open_scope = 0;
std::atomic<std::uint64_t> last_scope{0};

thread_local TakenInScope<std::vector<Entry>> taken_entries;

}  // namespace

SharedListing::SharedListing() : outer_(open_scope == 0) {
  if (outer_) open_scope = last_scope.fetch_add(1) + 1;
}

SharedListing::~SharedListing() {
  if (!outer_) return;
  open_scope = 0;
  taken_entries.clear();
}

std::uint64_t SharedListing::open() { return open_scope; }

std::optional<std::vector<Entry>> on_screen_entries() {
  const auto in_use = server();
  return taken_entries.get(in_use.get(), [&] { return in_use->on_screen(); });
}

}  // namespace recorder_core::capture::windows::platform
