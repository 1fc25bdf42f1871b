#pragma once
// The System Settings locator: while the pane card asks for a permission, a Finder's thread
// keeps walking the settings window's accessibility tree for the one row that carries one of
// this application's names and exactly one switch, follows it while the user scrolls, and
// publishes where its switch is and whether it is on.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/clock.hpp"
#include "recorder_core/capture/element/answer.hpp"
#include "recorder_core/capture/element/labels.hpp"
#include "recorder_core/capture/frame/bounds.hpp"

namespace recorder_core::locate {

using capture::element::Answer;
using capture::element::Ax;
// Global screen points, top-left origin.
using Rect = capture::frame::DisplayBounds;
using Stop = std::function<bool()>;

// What the pane card wants found.
struct Wanted {
  Rect frame;  // the settings window's
  std::int32_t pid = 0;
  std::int32_t number = 0;  // a new number restarts the search
  bool walk = true;         // whether the tree may be walked
  bool operator==(const Wanted&) const = default;
};

enum class Visibility { visible, scrolled_out, unknown };

// The row's switch, as one step last saw it.
struct Located {
  std::int32_t number = 0;  // the target it was found for
  // On screen; while scrolled out, where it was last seen (its size at the origin if never).
  Rect rect;
  Visibility visibility = Visibility::unknown;
  bool off = false;  // false too when its state does not read
  std::uint64_t changes = 0;  // grows whenever another element is found
  std::size_t name = 0;       // which of the names its row carries
  bool operator==(const Located&) const = default;
};

// One element met during a walk.
struct Seen {
  Ax element;
  std::string role;
  std::optional<std::string> subrole;
  std::optional<std::size_t> parent;  // among the walk's elements
  unsigned depth = 0;                 // the window's children are at 1
};

// The settings app as the locator reads it.
class Screen {
 public:
  virtual ~Screen() = default;
  // The first of the app's windows whose position and size each lie within 2 points of the
  // wanted frame.
  virtual std::optional<Ax> window(std::int32_t pid, const Wanted& wanted) = 0;
  virtual std::optional<Ax> focused(std::int32_t pid) = 0;
};

// Over the element desk.
class System final : public Screen {
 public:
  std::optional<Ax> window(std::int32_t pid, const Wanted& wanted) override;
  std::optional<Ax> focused(std::int32_t pid) override;
};

// The user is typing in the settings app: its focused element takes typed text.
bool typing_in(Screen& screen, const std::optional<Wanted>& wanted);
// Each name cleaned as labels are (120 characters); those that clean to nothing dropped.
std::vector<std::string> cleaned(std::span<const std::string> names);
// For each cleaned name, the index of the name it came from.
std::vector<std::size_t> cleaned_from(std::span<const std::string> names);
// One or two attributes in one request.
Answer ask(const Ax& element, std::string_view name);
std::array<Answer, 2> ask(const Ax& element, std::string_view first, std::string_view second);
// The (role, subrole) of the element's ancestors among the walk's elements, nearest first,
// at most four.
capture::element::Chain chain_above(std::span<const Seen> seen, std::size_t index);

// Owned by the Finder's thread: one step at a time.
class Seeker {
 public:
  // `names` already cleaned; `stop` ends a walk under way. A result's `name` indexes `names`.
  std::optional<Located> step(Screen& screen, const std::optional<Wanted>& wanted, std::span<const std::string> names,
                              const base::clock::Clock& clock, const Stop& stop);

 private:
  std::optional<Located> refresh();
  std::optional<Located> miss(const base::clock::Clock& clock);
  void forget();

  std::optional<Located> last_;
  std::optional<Ax> switch_;
  std::vector<Ax> scroll_areas_;
  std::optional<base::clock::Instant> next_walk_;
  std::optional<base::clock::Instant> next_refresh_;
  std::uint32_t misses_ = 0;
  std::optional<std::int32_t> number_;
  std::uint64_t changes_ = 0;
  std::size_t name_ = 0;
  std::optional<Ax> last_switch_;
};

// Between the Finder's thread and the pane card; held only to copy values in or out.
struct Shared {
  std::optional<Wanted> wanted;
  std::optional<Located> located;
  bool typing = false;
};

class Finder {
 public:
  // Starts the thread; `watch` is the pane card's watch generation now, and `clock` outlives
  // the Finder. A thread that cannot start leaves a Finder that never finds anything.
  Finder(std::vector<std::string> names, std::uint64_t watch, base::clock::Clock& clock);
  Finder(std::vector<std::string> names, std::uint64_t watch, base::clock::Clock& clock,
         std::shared_ptr<Screen> screen);
  // Ends the thread within one pass or one walk.
  ~Finder();
  Finder(const Finder&) = delete;
  Finder& operator=(const Finder&) = delete;

  // Keeps the wanted target; answers the last result when it was found for that target.
  // (`switch` is the C++ keyword.)
  std::optional<Located> switch_(std::optional<Wanted> wanted);
  // The user was typing in the settings app at the last pass.
  bool typing() const;

 private:
  struct Common {
    std::mutex mutex;
    std::condition_variable_any woken;
    Shared shared;
    std::atomic<bool> running{true};
  };
  std::shared_ptr<Common> common_;
  std::jthread thread_;
};

}  // namespace recorder_core::locate
