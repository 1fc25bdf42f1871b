#pragma once
// Start at login in memory: the items switched on, by name, for a test to read; nothing is
// written for the system.
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "shell/autostart.hpp"

namespace shell::platform {

class HeadlessAutostart : public autostart::Autostart {
 public:
  std::expected<void, std::string> enable(const autostart::Item& item) override;
  std::expected<void, std::string> disable(const autostart::Item& item) override;
  std::expected<bool, std::string> is_enabled(const autostart::Item& item) override;

  // The items switched on, by name.
  std::vector<autostart::Item> enabled() const;
  // Later calls fail with `error`, changing nothing; none: they succeed again.
  void fail_with(std::optional<std::string> error);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, autostart::Item> enabled_;
  std::optional<std::string> failure_;
};

}  // namespace shell::platform
