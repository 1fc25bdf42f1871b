#include "recorder_core/capture/typing/platform/fake.hpp"

#include <utility>

namespace recorder_core::capture::typing::platform {

class FakeObservers::Fake : public Observer {
 public:
  explicit Fake(FakeObservers& owner) : owner_(owner) {}
  ~Fake() override { detach(); }
  bool attach(std::int32_t pid) override {
    std::lock_guard lock(owner_.mutex_);
    owner_.asked_.push_back(pid);
    if (owner_.refused_.contains(pid)) return false;
    owner_.attached_ = pid;
    owner_.attaches_.push_back(pid);
    attached_ = true;
    return true;
  }
  Slice run_slice(Notes& notes, base::clock::Duration length) override {
    std::deque<std::pair<Ax, std::string>> fired;
    {
      std::unique_lock lock(owner_.mutex_);
      if (!attached_) return Slice::dry;
      const auto deadline = owner_.clock_.now() + length;
      while (owner_.pending_.empty() && owner_.clock_.now() < deadline)
        owner_.clock_.wait_until(lock, owner_.changed_, deadline);
      if (owner_.pending_.empty()) return Slice::timed_out;
      fired = std::exchange(owner_.pending_, {});
      ++owner_.delivering_;
    }
    for (const auto& [element, name] : fired) on_notification(notes, element, name);
    std::lock_guard lock(owner_.mutex_);
    --owner_.delivering_;
    owner_.changed_.notify_all();
    return Slice::handled;
  }
  void detach() override {
    std::lock_guard lock(owner_.mutex_);
    if (attached_) {
      owner_.attached_.reset();
      owner_.pending_.clear();
      owner_.changed_.notify_all();
    }
    attached_ = false;
  }

 private:
  FakeObservers& owner_;
  bool attached_ = false;
};

std::unique_ptr<Observer> FakeObservers::make() { return std::make_unique<Fake>(*this); }

void FakeObservers::fire(const Ax& element, std::string name) {
  std::lock_guard lock(mutex_);
  if (!attached_) return;
  pending_.emplace_back(element, std::move(name));
  changed_.notify_all();
}
void FakeObservers::refuse(std::int32_t pid) {
  std::lock_guard lock(mutex_);
  refused_.insert(pid);
}
void FakeObservers::accept(std::int32_t pid) {
  std::lock_guard lock(mutex_);
  refused_.erase(pid);
}
std::optional<std::int32_t> FakeObservers::attached() const {
  std::lock_guard lock(mutex_);
  return attached_;
}
std::vector<std::int32_t> FakeObservers::attaches() const {
  std::lock_guard lock(mutex_);
  return attaches_;
}
std::vector<std::int32_t> FakeObservers::asked() const {
  std::lock_guard lock(mutex_);
  return asked_;
}
void FakeObservers::wait_delivered() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return pending_.empty() && delivering_ == 0; });
}

}  // namespace recorder_core::capture::typing::platform
