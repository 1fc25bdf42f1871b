#pragma once
// An in-memory painter: every blur it made, with its window, radius, frame and visibility.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "recorder_core/journey/dock_blur/platform.hpp"

namespace recorder_core::journey::dock_blur::platform {

class FakePainter final : public Painter {
 public:
  struct Made {
    std::string window;
    double corner_radius = 0;
    std::optional<Rect> frame;  // none until set
    bool visible = false;
    bool gone = false;  // the blur was dropped
    bool operator==(const Made&) const = default;
  };

  std::unique_ptr<Blur> blur(const shell::Window& card, double corner_radius) override {
    std::lock_guard lock(state_->mutex);
    state_->made.push_back(Made{card.label(), corner_radius, std::nullopt, false, false});
    return std::make_unique<FakeBlur>(state_, state_->made.size() - 1);
  }
  // Every blur made, in order.
  std::vector<Made> made() const {
    std::lock_guard lock(state_->mutex);
    return state_->made;
  }

 private:
  struct State {
    std::mutex mutex;
    std::vector<Made> made;
  };
  class FakeBlur final : public Blur {
   public:
    FakeBlur(std::shared_ptr<State> state, std::size_t index) : state_(std::move(state)), index_(index) {}
    ~FakeBlur() override {
      std::lock_guard lock(state_->mutex);
      state_->made[index_].gone = true;
    }
    void set_frame(const Rect& frame) override {
      std::lock_guard lock(state_->mutex);
      state_->made[index_].frame = frame;
    }
    void set_visible(bool visible) override {
      std::lock_guard lock(state_->mutex);
      state_->made[index_].visible = visible;
    }

   private:
    std::shared_ptr<State> state_;
    std::size_t index_;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace recorder_core::journey::dock_blur::platform
