#pragma once
// Named threads, bounded channels and one-slot replies.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/clock.hpp"

namespace base::threads {

// The system takes at most 15 bytes of a thread's name (cut on a UTF-8 boundary); logs keep
// the whole name (`current_name`).
std::string system_name(std::string_view name);
std::jthread spawn(std::string name, std::function<void(std::stop_token)> body);
std::string_view current_name();

enum class SendError { full, closed };

// A bounded multi-producer, multi-consumer channel.
template <class T>
class Channel {
 public:
  explicit Channel(std::size_t capacity);
  // Blocks while full; false once closed.
  bool send(T value);
  // Never blocks; a refused value on a full channel is counted as dropped.
  std::expected<void, SendError> try_send(T value);
  // Blocks until a value or the channel is closed and empty.
  std::optional<T> recv();
  // Waits on `clock` until the deadline; none when it passes or the channel is closed and
  // empty.
  std::optional<T> recv_until(clock::Clock& clock, clock::Instant deadline);
  std::optional<T> try_recv();
  void close();
  bool closed() const;
  std::uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable_any readable_;
  std::condition_variable_any writable_;
  std::deque<T> queue_;
  std::size_t capacity_;
  bool closed_ = false;
  std::atomic<std::uint64_t> dropped_{0};
};

// One value, set once, waited for with a deadline.
template <class T>
class Reply {
 public:
  // False when a value was already set.
  bool set(T value);
  std::optional<T> wait_until(clock::Clock& clock, clock::Instant deadline);
  std::optional<T> take();  // none if not set yet

 private:
  std::mutex mutex_;
  std::condition_variable_any ready_;
  std::optional<T> value_;
  bool taken_ = false;
};

}  // namespace base::threads

#include "base/threads.inl"
