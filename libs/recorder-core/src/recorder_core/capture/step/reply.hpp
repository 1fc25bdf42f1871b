#pragma once
// One-slot answers between the pipeline's threads.
#include <memory>
#include <optional>
#include <utility>

#include "base/clock.hpp"
#include "base/threads.hpp"

namespace recorder_core::capture::step {

// The sending half of a one-slot answer. Dropping it unanswered closes the channel, so the
// asker sees that no answer will come.
template <class T>
class ReplySender {
 public:
  explicit ReplySender(std::shared_ptr<base::threads::Channel<T>> channel) : channel_(std::move(channel)) {}
  ReplySender(ReplySender&&) noexcept = default;
  ReplySender& operator=(ReplySender&& other) noexcept {
    finish();
    channel_ = std::move(other.channel_);
    return *this;
  }
  ~ReplySender() { finish(); }
  // False when the asker is gone or an answer was sent already.
  bool send(T value) {
    if (!channel_ || channel_.use_count() < 2) return false;
    const bool sent = channel_->try_send(std::move(value)).has_value();
    finish();
    return sent;
  }

 private:
  void finish() {
    if (channel_) channel_->close();
    channel_.reset();
  }
  std::shared_ptr<base::threads::Channel<T>> channel_;
};
template <class T>
using ReplyReceiver = std::shared_ptr<base::threads::Channel<T>>;

// A one-slot answer channel: its sender and its receiver.
template <class T>
std::pair<ReplySender<T>, ReplyReceiver<T>> one_slot() {
  auto channel = std::make_shared<base::threads::Channel<T>>(1);
  return {ReplySender<T>(channel), channel};
}

// An answer waited for until the deadline (a passed one only looks); without one, `closed`
// tells a sender dropped unanswered from a wait that ran out.
template <class T>
struct Awaited {
  std::optional<T> value;
  bool closed = false;
};
template <class T>
Awaited<T> await_reply(const ReplyReceiver<T>& reply, base::clock::Clock& clock, base::clock::Instant deadline) {
  std::optional<T> value = reply->recv_until(clock, deadline);
  // An answer sent just before the close may land after the wait gave up.
  if (!value && reply->closed()) value = reply->try_recv();
  const bool closed = !value && reply->closed();
  return {std::move(value), closed};
}

}  // namespace recorder_core::capture::step
