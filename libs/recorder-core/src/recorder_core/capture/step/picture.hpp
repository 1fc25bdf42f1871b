#pragma once
// One screenshot on its way to becoming a step's frame: the password fields to blur in it,
// the walks still to answer, and the frame it became, made once for every step it documents.
#include <atomic>
#include <cstdint>
#include <expected>
#include <optional>
#include <utility>
#include <vector>

#include "recorder_core/capture/element.hpp"
#include "recorder_core/capture/frame.hpp"
#include "recorder_core/capture/naming.hpp"
#include "recorder_core/capture/secure.hpp"
#include "recorder_core/capture/step/reply.hpp"
#include "recorder_core/capture/step/trace.hpp"

namespace recorder_core::capture::step {

using Rect = element::Rect;

// Pixel bytes of screenshots not yet encoded or dropped.
inline std::atomic<std::uint64_t> WAITING{0};

// A secure-field walk asked for the shot, or why it was not asked.
struct Walk {
  enum class Kind { Asked, Full, Closed };
  Kind kind = Kind::Closed;
  ReplyReceiver<secure::Fields> asked;  // only when Asked
};

// What a picture gives back to WAITING when its pixels are encoded or dropped.
class Budget {
 public:
  explicit Budget(std::uint64_t bytes) : bytes_(bytes) {}
  Budget(Budget&& other) noexcept : bytes_(std::exchange(other.bytes_, 0)) {}
  Budget& operator=(Budget&& other) noexcept {
    if (this != &other) {
      give_back();
      bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
  }
  ~Budget() { give_back(); }
  std::uint64_t bytes() const { return bytes_; }

 private:
  void give_back() {
    if (bytes_ != 0) WAITING.fetch_sub(std::exchange(bytes_, 0));
  }
  std::uint64_t bytes_;
};

struct Passwords {
  std::vector<Rect> rects;  // known before the walks
  std::vector<Walk> walks;  // in the order asked
};

using Shot = std::expected<frame::Grabbed, frame::CaptureError>;
using Finished = std::expected<frame::Frame, frame::CaptureError>;

// How long a picture waits for all of its walks together.
inline constexpr std::chrono::seconds kWalksWait{3};

struct Picture {
  std::vector<Rect> typed;                     // fields typed into, for naming
  std::optional<Passwords> passwords = Passwords{};  // taken by `frame`
  std::optional<naming::Seen> seen;            // the text recognised, set by `frame`
  std::optional<Shot> shot;                    // taken by `frame`
  std::optional<Finished> finished;
  std::optional<Budget> budget;  // present while its pixels are admitted and waiting
  std::uint64_t generation = 0;
  Trace trace;  // the road of the press it was taken for

  // The first call reads the text while the walks answer, then redacts and encodes; every
  // call answers a copy of that one result. A picture is never encoded unless every walk
  // answered in time.
  Finished frame();
  // More password rectangles to blur; too late once `frame` has run.
  void fill_also(const std::vector<Rect>& rects);
};

}  // namespace recorder_core::capture::step
