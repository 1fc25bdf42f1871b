#pragma once
// The recognition worker: one thread that owns the engine and answers questions in arrival
// order from a queue with room for one waiting question. Callers wait on their own one-slot
// reply with a deadline: 90 s until the first success, 8 s after.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include "base/clock.hpp"
#include "base/threads.hpp"
#include "recorder_core/capture/ocr.hpp"
#include "recorder_core/capture/ocr/platform/engine.hpp"

namespace recorder_core::capture::ocr {

using namespace std::chrono_literals;
inline constexpr base::clock::Duration kColdWait = 90s;
inline constexpr base::clock::Duration kWarmWait = 8s;
inline constexpr base::clock::Duration kRetry = 20ms;

// The tile pixels of a box normalised to that tile.
PixelRect in_tile(const platform::Normalised& box, const PixelRect& tile);
// A byte range of `text` as (location, length) in UTF-16 units; none when an end falls inside
// a character, the start is past the end or the end past the text.
std::optional<std::pair<std::size_t, std::size_t>> utf16_span(std::string_view text, pii::Range range);
// The box of one range of a candidate, in picture pixels.
std::optional<PixelRect> measured(const platform::Candidate& candidate, pii::Range range, const PixelRect& tile);
// A tile's observations as lines: at most 3 candidates each, an alternative only when its
// ranges gave it at least one box entry.
std::vector<Line> lines_in(const std::vector<platform::Observation>& observations, const PixelRect& tile,
                           Ranges ranges);

struct Question {
  std::shared_ptr<const platform::Picture> picture;
  Ranges ranges = nullptr;
};
struct Asked {
  std::shared_ptr<base::threads::Reply<Answer>> reply;  // none for priming
  Question question;
  std::shared_ptr<std::atomic<bool>> abandoned;
};

class Service {
 public:
  using MakeEngine = std::function<std::unique_ptr<platform::Engine>()>;
  using Start = std::function<std::jthread(std::function<void(std::stop_token)>)>;
  struct Setup {
    MakeEngine engine;
    base::clock::Clock* clock = nullptr;
    std::atomic<bool>* warmed = nullptr;
    Start start;  // a plain, unnamed thread when empty
  };
  explicit Service(Setup setup);
  // Questions still waiting answer Unreachable; one being read finishes first.
  ~Service() { stop(); }
  // The same, ahead of destruction; later reads are Unreachable.
  void stop();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  Answer read(Image image, Ranges ranges);
  void warm_up();
  // Offers the queue refused because it was full.
  std::uint64_t refused() const { return refused_.load(); }
  // Questions in the queue, not yet taken by the worker.
  std::size_t waiting();

 private:
  using Inbox = base::threads::Channel<Asked>;
  std::shared_ptr<Inbox> inbox();

  Setup setup_;
  std::mutex mutex_;
  std::shared_ptr<Inbox> inbox_;
  std::jthread worker_;
  std::shared_ptr<std::atomic<bool>> stopping_ = std::make_shared<std::atomic<bool>>(false);
  std::atomic<std::uint64_t> refused_{0};
};

// The process's worker, over the Tesseract engine, the system clock and WARMED.
Service& service();

}  // namespace recorder_core::capture::ocr
