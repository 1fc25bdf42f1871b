#pragma once
// The accessibility switches of other applications: while a recording or a guided run is under
// way, the apps about to be read are asked to expose their controls (apps built on Chromium a
// second time), every switch turned on is remembered, and all are turned back off at the end.
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/clock.hpp"

namespace recorder_core::capture::assist {

inline constexpr std::string_view kManual = "AXManualAccessibility";
inline constexpr std::string_view kEnhanced = "AXEnhancedUserInterface";
using namespace std::chrono_literals;
inline constexpr base::clock::Duration kSettle = 150ms;

// What an attempt on one attribute of one app came to.
enum class Decided : std::uint8_t {
  SwitchedOn = 0,   // turned on here: to be turned off again
  AlreadyOn = 1,    // left as it was
  Refused = 2,      // setting failed and it does not read as on
  NotChromium = 3,  // the enhanced switch, not tried: the app is not built on Chromium
};

struct Touched {
  std::vector<std::tuple<std::string_view, std::int32_t, Decided>> decided;
  std::vector<std::pair<std::int32_t, std::string_view>> claimed;   // attempts under way
  std::vector<std::pair<std::int32_t, std::string_view>> switched;  // in the order turned on
  std::vector<std::pair<std::int32_t, base::clock::Instant>> since;  // the latest switch per app
  std::uint64_t generation = 0;  // raised by every restore: older attempts record nothing
  bool exited = false;           // nothing is turned on once the program restored at exit

  bool holds(std::int32_t pid, std::string_view name) const;
  // Ends this attempt's claims.
  void record(std::int32_t pid, std::span<const std::string_view> names);
};

template <class T>
struct Locked {
  std::mutex mutex;
  T value;
};
inline Locked<Touched> TOUCHED;

// Bundle paths and whether each is built on Chromium; the oldest goes past 64.
inline constexpr std::size_t kBuiltOnMost = 64;
using BuiltOn = std::deque<std::pair<std::string, bool>>;
inline Locked<BuiltOn> BUILT_ON;

enum class On { on, off, undetermined };

// The platform's switch operations.
class Switches {
 public:
  virtual ~Switches() = default;
  virtual bool is_chromium(std::int32_t pid) = 0;
  virtual bool set(std::int32_t pid, std::string_view name, bool value) = 0;
  virtual On is_on(std::int32_t pid, std::string_view name) = 0;
  // Whether the app's focused element takes typing.
  virtual bool focus_is_typing(std::int32_t pid) = 0;
  virtual std::int32_t own_pid() = 0;
  virtual base::clock::Clock& clock() = 0;
};

// Whether a reading found a field the user types into: `yes` leaves the enhanced switch alone,
// `undecided` asks the focus first, `no` allows it.
enum class TypingHint { undecided, yes, no };

// Turns the app's switches on when needed; answers how long its tree still takes to settle.
std::optional<base::clock::Duration> touch(std::int32_t pid, TypingHint typing);
std::optional<base::clock::Duration> touch_with(Switches& switches, std::int32_t pid, TypingHint typing);
// The focused app, when it belongs to the recording target.
void touch_focused();
// Turns every switch turned on so far back off.
void restore_all();
// The same at exit; nothing is turned on after it.
void restore_at_exit();
void restore_with(Switches& switches, bool at_exit);

// Whether the bundle embeds Chromium, cached by path.
bool built_on_chromium(Locked<BuiltOn>& cache, const std::filesystem::path& bundle);
// One entry of the bundle's Contents/Frameworks.
bool embeds_chromium(const std::filesystem::directory_entry& framework);

}  // namespace recorder_core::capture::assist
