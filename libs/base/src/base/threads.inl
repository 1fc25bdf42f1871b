#pragma once
// Channel and Reply bodies; included by threads.hpp.
#include <utility>

namespace base::threads {

template <class T>
Channel<T>::Channel(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

template <class T>
bool Channel<T>::send(T value) {
  std::unique_lock lock(mutex_);
  writable_.wait(lock, [&] { return closed_ || queue_.size() < capacity_; });
  if (closed_) return false;
  queue_.push_back(std::move(value));
  readable_.notify_one();
  return true;
}

template <class T>
std::expected<void, SendError> Channel<T>::try_send(T value) {
  std::lock_guard lock(mutex_);
  if (closed_) return std::unexpected(SendError::closed);
  if (queue_.size() >= capacity_) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return std::unexpected(SendError::full);
  }
  queue_.push_back(std::move(value));
  readable_.notify_one();
  return {};
}

template <class T>
std::optional<T> Channel<T>::recv() {
  std::unique_lock lock(mutex_);
  readable_.wait(lock, [&] { return closed_ || !queue_.empty(); });
  if (queue_.empty()) return std::nullopt;
  std::optional<T> v(std::move(queue_.front()));
  queue_.pop_front();
  writable_.notify_one();
  return v;
}

template <class T>
std::optional<T> Channel<T>::recv_until(clock::Clock& clock, clock::Instant deadline) {
  std::unique_lock lock(mutex_);
  bool in_time = true;
  while (queue_.empty() && !closed_ && in_time) in_time = clock.wait_until(lock, readable_, deadline);
  if (queue_.empty()) return std::nullopt;
  std::optional<T> v(std::move(queue_.front()));
  queue_.pop_front();
  writable_.notify_one();
  return v;
}

template <class T>
std::optional<T> Channel<T>::try_recv() {
  std::lock_guard lock(mutex_);
  if (queue_.empty()) return std::nullopt;
  std::optional<T> v(std::move(queue_.front()));
  queue_.pop_front();
  writable_.notify_one();
  return v;
}

template <class T>
void Channel<T>::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  readable_.notify_all();
  writable_.notify_all();
}

template <class T>
bool Channel<T>::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

template <class T>
std::size_t Channel<T>::size() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

template <class T>
bool Reply<T>::set(T value) {
  std::lock_guard lock(mutex_);
  if (value_ || taken_) return false;
  value_.emplace(std::move(value));
  ready_.notify_all();
  return true;
}

template <class T>
std::optional<T> Reply<T>::wait_until(clock::Clock& clock, clock::Instant deadline) {
  std::unique_lock lock(mutex_);
  bool in_time = true;
  while (!value_ && !taken_ && in_time) in_time = clock.wait_until(lock, ready_, deadline);
  if (!value_) return std::nullopt;
  taken_ = true;
  return std::exchange(value_, std::nullopt);
}

template <class T>
std::optional<T> Reply<T>::take() {
  std::lock_guard lock(mutex_);
  if (!value_) return std::nullopt;
  taken_ = true;
  return std::exchange(value_, std::nullopt);
}

template <class T>
bool Reply<T>::is_set() const {
  std::lock_guard lock(mutex_);
  return value_.has_value() || taken_;
}

}  // namespace base::threads
