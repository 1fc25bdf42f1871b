#pragma once
// An outgoing request body: one immutable buffer sent whole, held back when asked until the
// server's interim 100 answer (or the hold) lets it go.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace library_client::body {

using Buffer = std::shared_ptr<const std::vector<std::uint8_t>>;

// The body's bytes, one data frame.
struct Source {
  Buffer bytes;
  std::span<const std::uint8_t> view() const {
    return bytes ? std::span<const std::uint8_t>(*bytes) : std::span<const std::uint8_t>();
  }
};

// Opened once, by the interim 100 answer.
class Gate {
 public:
  void open() {
    std::lock_guard lock(mutex_);
    opened_ = true;
  }
  bool opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }

 private:
  mutable std::mutex mutex_;
  bool opened_ = false;
};

struct Held {
  std::shared_ptr<Gate> gate;
};

struct OutBody {
  // Set once the last byte went to the connection; shared with the connection's watchdog.
  std::shared_ptr<std::atomic<bool>> sent = std::make_shared<std::atomic<bool>>(false);
  Source source;
  std::optional<Held> held;

  static OutBody bytes(Buffer bytes);
  static OutBody bytes(std::vector<std::uint8_t> bytes);
  static OutBody empty();
  // The same body, waiting for a new gate; a gate it had is dropped.
  static OutBody held_back(OutBody body);

  std::size_t size() const { return source.view().size(); }
};

}  // namespace library_client::body
