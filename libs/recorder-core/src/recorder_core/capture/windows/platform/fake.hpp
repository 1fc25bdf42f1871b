#pragma once
// A window server in memory: the entries it is given, as they are given.
#include <mutex>

#include "recorder_core/capture/windows/platform.hpp"

namespace recorder_core::capture::windows::platform {

class FakeWindowServer final : public WindowServer {
 public:
  std::optional<std::vector<Entry>> on_screen() override;
  // The entries of both lists whose number is that number.
  std::optional<std::vector<Entry>> including(std::uint32_t number) override;

  // The on-screen entries, front to back; none: the server gives no list at all.
  void set_on_screen(std::optional<std::vector<Entry>> entries);
  // Windows the server knows that are not on screen (minimised, hidden).
  void set_off_screen(std::vector<Entry> entries);

  // How often the on-screen windows were listed.
  int listings() const;

  // A well-formed entry.
  static Entry entry(std::uint32_t number, std::int64_t pid, std::int64_t layer, double x, double y,
                     double width, double height);

 private:
  mutable std::mutex mutex_;
  int listings_ = 0;
  std::optional<std::vector<Entry>> on_screen_ = std::vector<Entry>{};
  std::vector<Entry> off_screen_;
};

}  // namespace recorder_core::capture::windows::platform
