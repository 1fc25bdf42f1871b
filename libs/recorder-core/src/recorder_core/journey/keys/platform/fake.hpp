#pragma once
// An in-memory keyboard: nothing is down until a test holds flags and keys.
#include <cstdint>
#include <mutex>
#include <set>
#include <utility>

#include "recorder_core/journey/keys/platform.hpp"

namespace recorder_core::journey::keys::platform {

class FakeKeyboard final : public Keyboard {
 public:
  std::uint64_t flags() override {
    std::lock_guard lock(mutex_);
    return flags_;
  }
  bool down(std::uint16_t key_code) override {
    std::lock_guard lock(mutex_);
    return keys_.contains(key_code);
  }
  // What is down from now on: these modifier flags and these key codes.
  void hold(std::uint64_t flags, std::set<std::uint16_t> keys) {
    std::lock_guard lock(mutex_);
    flags_ = flags;
    keys_ = std::move(keys);
  }

 private:
  std::mutex mutex_;
  std::uint64_t flags_ = 0;
  std::set<std::uint16_t> keys_;
};

}  // namespace recorder_core::journey::keys::platform
