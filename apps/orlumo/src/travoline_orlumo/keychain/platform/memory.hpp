#pragma once
// Keys held in memory: each operation can be made to fail, and each call is logged by its
// operation and account (never its secret).
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "travoline_orlumo/keychain.hpp"

namespace travoline_orlumo::keychain::platform {

class MemoryKeys final : public Keys {
 public:
  enum class Op { get, set, remove };
  struct Switches {
    bool get = false, set = false, remove = false;  // true: that operation fails
  };

  std::expected<std::optional<std::string>, Failed> get(std::string_view account) override {
    std::lock_guard lock(mutex_);
    calls_.emplace_back(Op::get, std::string(account));
    if (failing_.get) return std::unexpected(Failed{});
    auto it = entries_.find(account);
    if (it == entries_.end()) return std::optional<std::string>();
    return it->second;
  }
  std::expected<void, Failed> set(std::string_view account, std::string_view secret) override {
    std::lock_guard lock(mutex_);
    calls_.emplace_back(Op::set, std::string(account));
    if (failing_.set) return std::unexpected(Failed{});
    entries_.insert_or_assign(std::string(account), std::string(secret));
    return {};
  }
  std::expected<void, Failed> remove(std::string_view account) override {
    std::lock_guard lock(mutex_);
    calls_.emplace_back(Op::remove, std::string(account));
    if (failing_.remove) return std::unexpected(Failed{});
    if (auto it = entries_.find(account); it != entries_.end()) entries_.erase(it);
    return {};
  }

  void fail(Switches failing) {
    std::lock_guard lock(mutex_);
    failing_ = failing;
  }
  std::vector<std::pair<Op, std::string>> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // What is stored, for tests to look at or to plant.
  std::map<std::string, std::string, std::less<>> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  void plant(std::string account, std::string secret) {
    std::lock_guard lock(mutex_);
    entries_.insert_or_assign(std::move(account), std::move(secret));
  }

 private:
  mutable std::mutex mutex_;
  Switches failing_;
  std::map<std::string, std::string, std::less<>> entries_;
  std::vector<std::pair<Op, std::string>> calls_;
};

}  // namespace travoline_orlumo::keychain::platform
