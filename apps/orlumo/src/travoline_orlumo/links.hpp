#pragma once
// Stand-in until the library lands: the application's Links keeps the files and join links
// it is handed, for the library to open.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "recorder_core/host.hpp"

namespace travoline_orlumo::links {

class OrlumoLinks : public recorder_core::host::Links {
 public:
  void opened(shell::App& app, std::vector<std::string> urls) override;
  std::vector<std::string> waiting() const;
  std::unique_ptr<recorder_core::host::ArmedRun> take_for_run() override;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> waiting_;
};

}  // namespace travoline_orlumo::links
