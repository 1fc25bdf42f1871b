#pragma once
// The display system as the display list reads it, and the screen names kept between calls.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/seam.hpp"
#include "recorder_core/capture/displays.hpp"

namespace recorder_core::capture::displays::platform {

class DisplayReport {
 public:
  virtual ~DisplayReport() = default;
  // The online displays' numbers in the system's order; none when the list cannot be read.
  virtual std::optional<std::vector<std::uint32_t>> online() = 0;
  // The active displays' numbers; none when the list cannot be read.
  virtual std::optional<std::vector<std::uint32_t>> active() = 0;
  virtual DisplayBounds bounds(std::uint32_t number) = 0;
  // The number of the display this one mirrors; 0 when it mirrors none.
  virtual std::uint32_t mirrors(std::uint32_t number) = 0;
  // A screen built into the computer (a laptop's panel), not one plugged in.
  virtual bool built_in(std::uint32_t number) = 0;
  // The screen's physical width in millimetres; 0 when it is not known.
  virtual double width_mm(std::uint32_t number) = 0;
  // None when the system makes no UUID for the display.
  virtual std::optional<std::array<std::uint8_t, 16>> uuid(std::uint32_t number) = 0;
  // Main thread: each screen's display number and name.
  virtual std::vector<std::pair<std::uint32_t, std::string>> names() = 0;
  virtual bool on_main_thread() = 0;
  // Calls `notice` on the main thread after every change of the screens, for as long as the
  // answered token is held.
  virtual std::shared_ptr<void> on_change(std::function<void()> notice) = 0;
};

// The process's display system: the in-memory one (no displays) unless a test put in another.
base::Seam<DisplayReport>& report_seam();
std::shared_ptr<DisplayReport> report();

// The screens' names, replaced whole by `read_names`.
class Names {
 public:
  std::vector<std::pair<std::uint32_t, std::string>> copy() const;
  void replace(std::vector<std::pair<std::uint32_t, std::string>> names);

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::uint32_t, std::string>> names_;
};
inline Names NAMES;

// The screen-change observer's token, held for the life of the process.
class Following {
 public:
  void hold(std::shared_ptr<void> token);  // releases a token held before
  bool holds() const;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<void> token_;
};
inline Following FOLLOWING;

// The online displays as (number, UUID text), at most 16; a display without a UUID is left out.
std::optional<std::vector<std::pair<std::uint32_t, std::string>>> reported();
// The current displays; none when the online or the active list cannot be read.
std::optional<std::vector<Attached>> read();
// The key of the online display with that number.
std::optional<std::uint32_t> key_of_number(std::uint32_t number);
// Main thread: refreshes NAMES.
void read_names();
// Main thread only (elsewhere it does nothing): refreshes NAMES now and after every change.
void follow();

// Tests only: no names, no observer.
void reset_for_tests();

}  // namespace recorder_core::capture::displays::platform
