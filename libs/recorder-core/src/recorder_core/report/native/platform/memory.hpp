#pragma once
// The crash logs in a folder a test chooses; installing and standing down are only counted.
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>

#include "recorder_core/report/native/platform/crash_logs.hpp"

namespace recorder_core::report::native::platform {

class MemoryCrashLogs final : public CrashLogs {
 public:
  explicit MemoryCrashLogs(std::optional<std::filesystem::path> folder = std::nullopt) : folder_(std::move(folder)) {}
  std::optional<std::filesystem::path> folder(std::string_view) const override { return folder_; }
  void install(std::string_view identifier, std::string_view) override {
    ++installs;
    installed_for = std::string(identifier);
  }
  void stand_down() override { ++stood_down; }

  std::atomic<int> installs{0};
  std::atomic<int> stood_down{0};
  std::string installed_for;

 private:
  std::optional<std::filesystem::path> folder_;
};

}  // namespace recorder_core::report::native::platform
