#pragma once
// A bounded queue made, on first use, together with the one thread that serves it for the rest
// of the process. A thread that cannot start leaves the queue closed, so every send is refused.
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "base/log.hpp"
#include "base/threads.hpp"

namespace base::threads {

template <class T>
class Served {
 public:
  using Serve = void (*)(Channel<T>&);
  // An empty name starts a plain thread without one.
  Served(std::size_t capacity, std::string name, Serve serve)
      : capacity_(capacity), name_(std::move(name)), serve_(serve) {}

  std::shared_ptr<Channel<T>> channel() {
    std::call_once(once_, [this] {
      auto channel = std::make_shared<Channel<T>>(capacity_);
      try {
        if (name_.empty()) {
          std::thread([channel, serve = serve_] { serve(*channel); }).detach();
        } else {
          spawn(name_, [channel, serve = serve_](std::stop_token) { serve(*channel); }).detach();
        }
      } catch (const std::system_error& e) {
        base::log::warning("a serving thread did not start: {}", e.what());
        channel->close();
      }
      channel_ = std::move(channel);
      made_.store(true);
    });
    return channel_;
  }
  // Whether a first use made the queue (without making it).
  bool made() const { return made_.load(); }

 private:
  std::size_t capacity_;
  std::string name_;
  Serve serve_;
  std::once_flag once_;
  std::shared_ptr<Channel<T>> channel_;
  std::atomic<bool> made_{false};
};

// A serving loop for `Served`: each item to `one`, until the channel closes.
template <class T, void (*one)(T)>
void each(Channel<T>& from) {
  while (auto item = from.recv()) one(std::move(*item));
}

}  // namespace base::threads
