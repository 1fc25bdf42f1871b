#pragma once
// What the system shows of its settings app and prompts, behind one interface: each backend is
// one file beside this one (the in-memory one in fake.hpp).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/seam.hpp"
#include "recorder_core/system_settings.hpp"

namespace recorder_core::system_settings::platform {

// One on-screen window as the window server describes it; a value it did not give is none.
struct Described {
  std::optional<std::int64_t> owner;  // process number
  std::optional<std::string> owner_name;
  std::optional<std::int64_t> layer;
  std::optional<std::int64_t> number;
  std::optional<Bounds> bounds;
  bool operator==(const Described&) const = default;
};

// The running instances of one application, in the system's order.
struct Running {
  std::vector<std::int64_t> pids;
  bool first_active = false;
  bool operator==(const Running&) const = default;
};

class System {
 public:
  virtual ~System() = default;
  // The windows on screen front to back, the desktop's own elements left out.
  virtual std::vector<Described> windows() = 0;
  virtual Running running(std::string_view bundle) = 0;
  // Hands the activation to System Settings and opens the address; whether it opened.
  virtual bool open_url(std::string_view url) = 0;
  // Hands the activation to the running application of `pid` and activates all its windows;
  // false when no application runs with that number.
  virtual bool activate(std::int64_t pid) = 0;
};

// The backend in use: this host's unless a test put another in its place.
base::Seam<System>& system_seam();
std::unique_ptr<System> host_system();

// What one look saw, and the process owning each of its windows, in the same order.
struct Looked {
  Sight sight;
  std::vector<std::int64_t> owners;
};
Looked look();
Running running(std::string_view bundle);
// The process of the permission prompt numbered `window`, when one is on screen and its
// number fits 32 bits.
std::optional<std::int32_t> prompt_process(std::uint32_t window);

}  // namespace recorder_core::system_settings::platform
