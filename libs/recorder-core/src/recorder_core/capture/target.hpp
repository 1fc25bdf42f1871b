#pragma once
// Stand-in until the recording target lands: the target in use (the whole screen until a
// recording begins), no process counted regular, and a target window kept alone.
#include <cstdint>
#include <mutex>
#include <variant>
#include <vector>

#include "recorder_core/capture/displays.hpp"
#include "recorder_core/capture/windows.hpp"

namespace recorder_core::capture::target {

// The chosen target resolved against the system.
struct Resolved {
  struct AnyScreen {
    bool operator==(const AnyScreen&) const = default;
  };
  struct OnDisplay {
    displays::Sought display;
    bool operator==(const OnDisplay&) const = default;
  };
  struct App {
    std::int32_t pid = 0;
    bool operator==(const App&) const = default;
  };
  struct Window {
    std::uint32_t number = 0;
    std::int32_t pid = 0;  // the owner
    bool operator==(const Window&) const = default;
  };
  std::variant<AnyScreen, OnDisplay, App, Window> value = AnyScreen{};
  bool operator==(const Resolved&) const = default;
};

// The target in use; held only to copy or store it.
struct InUse {
  std::mutex mutex;
  Resolved target;
};
inline InUse IN_USE;

inline bool is_regular(std::int32_t pid) {
  (void)pid;
  return false;
}

namespace press {

// The numbers of the windows shown with the target window, in list order.
inline std::vector<std::uint32_t> kept_with(const std::vector<windows::Listed>& windows,
                                            const windows::Listed& target) {
  std::vector<std::uint32_t> out;
  for (const windows::Listed& w : windows)
    if (w.number == target.number) out.push_back(w.number);
  return out;
}

}  // namespace press

}  // namespace recorder_core::capture::target
