#pragma once
// Named threads, bounded channels and one-slot replies.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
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
// Starts a thread that carries `name`; an exception escaping `body` ends the process, as for
// any plain thread.
std::jthread spawn(std::string name, std::function<void(std::stop_token)> body);
// The whole name given to `spawn`; empty on threads it did not start.
std::string_view current_name();

enum class SendError { full, closed };

// A bounded multi-producer, multi-consumer channel.
template <class T>
class Channel {
 public:
  explicit Channel(std::size_t capacity);  // a capacity of 0 is taken as 1
  // Blocks while full; false once closed.
  bool send(T value);
  // Never blocks; a refused value on a full channel is counted as dropped. A closed channel
  // answers SendError::closed and counts nothing: the value had no one left to reach.
  std::expected<void, SendError> try_send(T value);
  // Blocks until a value or the channel is closed and empty (values sent before `close` are
  // still received).
  std::optional<T> recv();
  // Waits on `clock` until the deadline; none when it passes or the channel is closed and
  // empty.
  std::optional<T> recv_until(clock::Clock& clock, clock::Instant deadline);
  std::optional<T> try_recv();
  // Wakes every blocked sender (they answer false) and receiver (they drain, then none).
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
  // False when a value was already set (even if it was since taken).
  bool set(T value);
  // Waits for the value and takes it; none when the deadline passes first or it was taken.
  std::optional<T> wait_until(clock::Clock& clock, clock::Instant deadline);
  std::optional<T> take();  // none if not set yet or already taken
  bool is_set() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable_any ready_;
  std::optional<T> value_;
  bool taken_ = false;
};

}  // namespace base::threads

#include "base/threads.inl"
