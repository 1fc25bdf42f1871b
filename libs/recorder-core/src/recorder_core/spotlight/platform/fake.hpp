#pragma once
// Dim windows in memory: each one's mask, whether it shows, and every show and order-out in
// turn; numbers handed out from where the test says (past 32 bits too).
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "recorder_core/spotlight/platform.hpp"

namespace recorder_core::spotlight::platform {

class FakeSurface final : public Surface {
 public:
  struct Made {
    std::optional<geometry::Mask> mask;  // the last one shaped in
    bool visible = false;
  };
  explicit FakeSurface(std::uint64_t first_number = 1) : next_(first_number) {}

  std::optional<std::uint64_t> dim() override;
  void shape(std::uint64_t window, const geometry::Mask& mask) override;
  void show(std::uint64_t window) override;
  void order_out(std::uint64_t window) override;

  void set_next_number(std::uint64_t number);
  // No window can be made from now on (or again).
  void refuse(bool refused);
  std::map<std::uint64_t, Made> windows() const;
  // The masks of the windows that show, in order of making.
  std::vector<geometry::Mask> shown() const;
  // "made N", "show N" and "order out N", in turn.
  std::vector<std::string> log() const;
  void clear_log();

 private:
  mutable std::mutex mutex_;
  std::uint64_t next_;
  bool refused_ = false;
  std::map<std::uint64_t, Made> made_;
  std::vector<std::uint64_t> order_;
  std::vector<std::string> log_;
};

}  // namespace recorder_core::spotlight::platform
