#pragma once
// Test-only: managed preferences the test sets, in place of the policy's.
#include <mutex>
#include <utility>

#include "travoline_orlumo/managed.hpp"

namespace travoline_orlumo::testing {

// The managed preferences, as the test sets them.
class Forced final : public managed::Source {
 public:
  Forced() = default;
  explicit Forced(managed::Managed m) : value_(std::move(m)) {}
  managed::Managed read() override {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void set(managed::Managed m) {
    std::lock_guard lock(mutex_);
    value_ = std::move(m);
  }

 private:
  std::mutex mutex_;
  managed::Managed value_;
};

}  // namespace travoline_orlumo::testing
