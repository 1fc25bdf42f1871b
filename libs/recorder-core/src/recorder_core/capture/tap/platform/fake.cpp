#include "recorder_core/capture/tap/platform/fake.hpp"

#include <utility>

namespace recorder_core::capture::tap::platform {

class FakeTapPlatform::FakeTap : public Tap {
 public:
  FakeTap(FakeTapPlatform& owner, std::function<void(const Event&)> callback)
      : owner_(owner), callback_(std::move(callback)) {}
  ~FakeTap() override {
    std::lock_guard lock(owner_.mutex_);
    --owner_.open_;
    owner_.changed_.notify_all();
  }
  Slice run_slice() override {
    std::vector<Event> events;
    {
      std::unique_lock lock(owner_.mutex_);
      owner_.changed_.wait(lock, [&] { return woken_ || owner_.dry_ || !owner_.pending_.empty(); });
      woken_ = false;
      if (owner_.pending_.empty()) return owner_.dry_ ? Slice::finished : Slice::timed_out;
      events = std::move(owner_.pending_.front());
      owner_.pending_.pop_front();
      ++owner_.delivering_;
    }
    for (const Event& event : events) callback_(event);
    std::lock_guard lock(owner_.mutex_);
    --owner_.delivering_;
    owner_.changed_.notify_all();
    return Slice::handled;
  }
  void wake() override {
    std::lock_guard lock(owner_.mutex_);
    woken_ = true;
    owner_.changed_.notify_all();
  }

 private:
  FakeTapPlatform& owner_;
  std::function<void(const Event&)> callback_;
  bool woken_ = false;
};

std::expected<std::unique_ptr<Tap>, CreateError> FakeTapPlatform::create(std::uint64_t mask,
                                                                        std::function<void(const Event&)> callback) {
  std::lock_guard lock(mutex_);
  masks_.push_back(mask);
  if (refused_.contains(mask)) return std::unexpected(CreateError::refused);
  if (fail_set_up_) return std::unexpected(CreateError::not_set_up);
  ++open_;
  return std::make_unique<FakeTap>(*this, std::move(callback));
}

void FakeTapPlatform::push(std::vector<Event> events) {
  std::lock_guard lock(mutex_);
  pending_.push_back(std::move(events));
  changed_.notify_all();
}
void FakeTapPlatform::run_dry() {
  std::lock_guard lock(mutex_);
  dry_ = true;
  changed_.notify_all();
}
void FakeTapPlatform::refuse(std::uint64_t mask) {
  std::lock_guard lock(mutex_);
  refused_.insert(mask);
}
void FakeTapPlatform::fail_set_up(bool fail) {
  std::lock_guard lock(mutex_);
  fail_set_up_ = fail;
}
std::vector<std::uint64_t> FakeTapPlatform::masks() const {
  std::lock_guard lock(mutex_);
  return masks_;
}
int FakeTapPlatform::open_taps() const {
  std::lock_guard lock(mutex_);
  return open_;
}
void FakeTapPlatform::wait_delivered() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return pending_.empty() && delivering_ == 0; });
}

base::Seam<TapPlatform>& tap_seam() {
  // No system tap on this platform yet: taps are made in memory.
  static base::Seam<TapPlatform> seam([] { return std::make_shared<FakeTapPlatform>(); });
  return seam;
}

}  // namespace recorder_core::capture::tap::platform
