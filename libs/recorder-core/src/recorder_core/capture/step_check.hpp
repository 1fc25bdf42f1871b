#pragma once
// How a guided run compares a recorded text with what it finds, and the walk that finds a
// recorded control again in one window.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "recorder_core/capture/element/answer.hpp"
#include "recorder_core/capture/element/labels.hpp"
#include "recorder_core/capture/frame/bounds.hpp"

namespace recorder_core::capture::step_check {

// Lower-cased, runs of white space collapsed to one space, none at either end.
std::string folded(std::string_view text);

// One way to find a recorded control again.
struct Identifier {
  std::string role;
  std::string identifier;
  bool operator==(const Identifier&) const = default;
};
struct Label {
  std::optional<std::string> role;
  std::string label;  // folded
  bool operator==(const Label&) const = default;
};
using By = std::variant<Identifier, Label>;

// The identifier way when role and identifier are given, else the label way; none when
// neither is. Blank texts count as absent; an identifier without a role is dropped.
std::optional<By> by_of(std::optional<std::string_view> role, std::optional<std::string_view> identifier,
                        std::optional<std::string_view> label);

using element::Ax;
using element::GiveUp;

// An element queued by the walk.
struct Waiting {
  Ax element;
  // Its nearest ancestors' (role, subrole), nearest first, at most four; shared by siblings.
  std::shared_ptr<const element::Chain> chain;
  bool under_root = false;     // a direct child of the searched window
  bool in_text_input = false;  // inside a text field or combo box
};

struct Searched {
  std::uint64_t visited = 0;   // elements read
  std::uint64_t labelled = 0;  // elements whose name was worked out
  bool complete = true;        // false: cut short, or an element had more than 63 children
};

// Where a search reports; asked `wants` before it reports a way with `matched`.
class Seek {
 public:
  virtual ~Seek() = default;
  virtual bool wants(std::size_t way) = 0;
  virtual void matched(std::size_t way, const Ax& element) = 0;
};

// Each way reported at most once.
class Flags final : public Seek {
 public:
  explicit Flags(std::size_t ways) : found_(ways, false) {}
  bool wants(std::size_t way) override { return way < found_.size() && !found_[way]; }
  void matched(std::size_t way, const Ax& element) override;
  bool found(std::size_t way) const { return way < found_.size() && found_[way]; }

 private:
  std::vector<bool> found_;
};

// Every element the first way matches, up to eight.
class All final : public Seek {
 public:
  static constexpr std::size_t kMost = 8;
  bool wants(std::size_t way) override { return way == 0 && elements_.size() < kMost; }
  void matched(std::size_t way, const Ax& element) override;
  const std::vector<Ax>& elements() const { return elements_; }

 private:
  std::vector<Ax> elements_;
};

// A breadth-first walk under `root` that matches every way at once and reports to `seek`;
// bounded by 3,000 elements and `stop`, each element read in one batched request.
Searched search(const Ax& root, std::span<const std::optional<By>> ways, const GiveUp& stop, Seek& seek);

// An element a way matched, with its place on screen.
struct Match {
  Ax element;
  frame::DisplayBounds bounds;
};
// The elements (at most eight) the way matches under the window, in walk order; those without
// a place, or with no width or height, are left out.
std::vector<Match> find_all(const Ax& window, const By& by, const GiveUp& stop);

// The last observed press or chord (ms since the Unix epoch), and how many were observed.
inline std::atomic<std::uint64_t> LAST_PRESS_MS{0};
inline std::atomic<std::uint64_t> PRESSES{0};

// A step was recorded: queues a check of its control without waiting (`recording.hpp`).
// `app_target`: the recording targets one application; `app`: the step's app key. Only a host
// with a step-check provider checks anything.
void recorded(bool app_target, std::int32_t pid, std::optional<std::string> app, std::uint64_t captured_at_ms,
              double x, double y);

}  // namespace recorder_core::capture::step_check
