#pragma once
// A scripted engine for what a real recogniser will not do on demand: hold a read until the
// test lets it go, fail a picture, or drop a tile's result list.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "recorder_core/capture/ocr/platform/engine.hpp"

namespace recorder_core::capture::ocr::platform {

struct Script {
  enum class Then { answer, fail, no_results };
  struct Step {
    Then then = Then::answer;
    bool hold = false;                      // wait for `release` before answering
    std::vector<Observation> observations;  // every tile's, when answering
  };

  // Steps are taken in order; with none left every tile answers no observations.
  void add(Step step) {
    std::lock_guard lock(mutex);
    steps.push_back(std::move(step));
  }
  void release() {
    std::lock_guard lock(mutex);
    ++released;
    changed.notify_all();
  }
  // Blocks the test until `n` reads have begun.
  void wait_for_reads(std::size_t n) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return began >= n; });
  }
  std::size_t reads() const {
    std::lock_guard lock(mutex);
    return began;
  }

  mutable std::mutex mutex;
  std::condition_variable changed;
  std::deque<Step> steps;
  std::size_t began = 0;
  std::size_t released = 0;
  std::size_t held = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;  // of every picture read
};

class FakeEngine : public Engine {
 public:
  explicit FakeEngine(std::shared_ptr<Script> script) : script_(std::move(script)) {}

  std::optional<std::vector<TileRead>> read(const Picture& picture, std::span<const PixelRect> tiles) override {
    Script::Step step;
    {
      std::unique_lock lock(script_->mutex);
      ++script_->began;
      script_->sizes.emplace_back(picture.width, picture.height);
      if (!script_->steps.empty()) {
        step = std::move(script_->steps.front());
        script_->steps.pop_front();
      }
      script_->changed.notify_all();
      if (step.hold) {
        const auto mine = ++script_->held;
        script_->changed.wait(lock, [&] { return script_->released >= mine; });
      }
    }
    if (step.then == Script::Then::fail) return std::nullopt;
    std::vector<TileRead> out(tiles.size(), step.observations);
    if (step.then == Script::Then::no_results) out.back() = std::nullopt;
    return out;
  }

 private:
  std::shared_ptr<Script> script_;
};

}  // namespace recorder_core::capture::ocr::platform
