#include "recorder_core/journey/typing.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "base/log.hpp"
#include "recorder_core/capture/assist/platform.hpp"
#include "recorder_core/capture/element/platform.hpp"
#include "recorder_core/capture/typing/platform.hpp"
#include "recorder_core/journey.hpp"

namespace recorder_core::journey::typing {

namespace {

namespace observing = capture::typing::platform;
using capture::element::platform::Ax;

// The watch thread's passes: one app observed at a time, its notifications told to the driver.
class TypingPasses {
 public:
  TypingPasses(Watch::Shared& shared, Notices notices)
      : shared_(shared),
        notices_(std::move(notices)),
        clock_(clock_seam().get()),
        observer_(observing::observers_seam().get()->make()) {}
  TypingPasses(const TypingPasses&) = delete;
  TypingPasses& operator=(const TypingPasses&) = delete;
  ~TypingPasses() { detach(); }

  void run() {
    while (!shared_.stop.load()) pass();
  }

 private:
  void pass() {
    const std::int32_t pid = shared_.pid.load();
    if (app_) {
      if (pid == observed_ && pid != 0) {
        listen();
        tell();
        return;
      }
      detach();
    }
    if (pid == 0) {
      rest();
      tell();
      return;
    }
    attach(pid);
    // What was heard before this attach belongs to no app the driver asked about.
    notes_.list.clear();
    if (app_) {
      listen();
    } else {
      rest();
    }
    tell();
  }

  // Tried again on every pass while it fails.
  void attach(std::int32_t pid) {
    auto app = capture::element::platform::application(pid);
    if (!app || !observer_->attach(pid)) return;
    app_ = std::move(app);
    observed_ = pid;
  }

  void detach() {
    if (!app_) return;
    observer_->detach();
    app_.reset();
    observed_ = 0;
  }

  void listen() {
    if (observer_->run_slice(notes_, kPass) == observing::Slice::dry) rest();
  }

  void rest() {
    std::unique_lock lock(shared_.mutex);
    const auto until = clock_->now() + kPass;
    while (!shared_.stop.load() && clock_->wait_until(lock, shared_.stopped, until)) {
    }
  }

  void tell() {
    notes_.reading = true;
    std::vector<observing::Noted> taken = std::exchange(notes_.list, {});
    notes_.reading = false;
    for (const observing::Noted& noted : taken) {
      if (noted.focus) {
        send(Noticed::FocusMoved);
      } else if (app_ && focused_now(noted.element)) {
        send(Noticed::Typed);
      }
    }
  }

  // A value changing elsewhere (a label, a field the user is not in) is not the user typing.
  bool focused_now(const Ax& element) const {
    const auto focused = capture::assist::platform::focused_element(*app_);
    return focused && *focused == element;
  }

  void send(Noticed noticed) {
    // Never waits: a full channel drops the notice, the driver sees the next one.
    if (notices_) (void)notices_->try_send(noticed);
  }

  Watch::Shared& shared_;
  Notices notices_;
  std::shared_ptr<base::clock::Clock> clock_;
  std::unique_ptr<observing::Observer> observer_;
  std::optional<Ax> app_;  // while an observer is attached
  std::int32_t observed_ = 0;
  observing::Notes notes_;
};

}  // namespace

Watch::Watch(std::shared_ptr<Shared> shared, std::jthread thread)
    : shared_(std::move(shared)), thread_(std::move(thread)) {}

Watch::~Watch() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stop.store(true);
  }
  shared_->stopped.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::unique_ptr<Watch> open(Notices notices) {
  auto shared = std::make_shared<Watch::Shared>();
  auto thread = threads_seam().get()->spawn(
      "guided-run-typing", [shared, notices = std::move(notices)](std::stop_token) {
        TypingPasses(*shared, notices).run();
      });
  if (!thread) {
    base::log::warning("the run's typing watch could not start: the run goes on without typing notices");
    return nullptr;
  }
  return std::make_unique<Watch>(std::move(shared), std::move(*thread));
}

}  // namespace recorder_core::journey::typing
