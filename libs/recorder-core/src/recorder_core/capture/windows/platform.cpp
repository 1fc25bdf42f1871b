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

// The entries one scope took, and from which server.
struct TakenEntries {
  std::uint64_t scope = 0;
  const WindowServer* server = nullptr;
  std::optional<std::vector<Entry>> entries;
};
thread_local TakenEntries taken_entries;

}  // namespace

SharedListing::SharedListing() : outer_(open_scope == 0) {
  if (outer_) open_scope = last_scope.fetch_add(1) + 1;
}

SharedListing::~SharedListing() {
  if (!outer_) return;
  open_scope = 0;
  taken_entries = {};
}

std::uint64_t SharedListing::open() { return open_scope; }

std::optional<std::vector<Entry>> on_screen_entries() {
  const auto in_use = server();
  if (open_scope == 0) return in_use->on_screen();
  if (taken_entries.scope != open_scope || taken_entries.server != in_use.get())
    taken_entries = {open_scope, in_use.get(), in_use->on_screen()};
  return taken_entries.entries;
}

}  // namespace recorder_core::capture::windows::platform
