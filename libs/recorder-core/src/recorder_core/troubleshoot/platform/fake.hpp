#pragma once
// Grant resets held in memory: each call is recorded and answered from a script.
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "recorder_core/troubleshoot/platform/resetter.hpp"

namespace recorder_core::troubleshoot::platform {

class FakeGrantResetter final : public GrantResetter {
 public:
  // The answer for a service; exit status 0 unless scripted.
  std::map<std::string, Ran> answers;
  std::vector<std::pair<std::string, std::string>> calls;  // (service, id)

  Ran reset(std::string_view service, std::string_view id) override {
    std::lock_guard lock(mutex_);
    calls.emplace_back(service, id);
    auto it = answers.find(std::string(service));
    return it == answers.end() ? Ran(0) : it->second;
  }

 private:
  std::mutex mutex_;
};

}  // namespace recorder_core::troubleshoot::platform
