#include "recorder_core/capture/target/platform/fake.hpp"

#include <cerrno>

namespace recorder_core::capture::target::platform {

const Process* FakeWorkspace::application(std::int32_t pid) const {
  auto it = processes_.find(pid);
  if (it == processes_.end() || !it->second.application) return nullptr;
  return &it->second;
}

std::optional<Running> FakeWorkspace::running(std::int32_t pid) {
  std::lock_guard lock(mutex_);
  const Process* p = application(pid);
  if (p == nullptr) return std::nullopt;
  return Running{p->name, p->bundle, pid, p->regular};
}

std::optional<std::int32_t> FakeWorkspace::with_bundle(std::string_view bundle) {
  std::lock_guard lock(mutex_);
  for (const auto& [pid, p] : processes_)
    if (p.application && p.bundle == bundle) return pid;
  return std::nullopt;
}

std::optional<std::int32_t> FakeWorkspace::frontmost() {
  std::lock_guard lock(mutex_);
  if (!frontmost_ || application(*frontmost_) == nullptr) return std::nullopt;
  return frontmost_;
}

std::optional<std::string> FakeWorkspace::bundle_path(std::int32_t pid) {
  std::lock_guard lock(mutex_);
  const Process* p = application(pid);
  return p == nullptr ? std::nullopt : p->bundle_path;
}

std::optional<std::string> FakeWorkspace::version(std::int32_t pid) {
  std::lock_guard lock(mutex_);
  const Process* p = application(pid);
  return p == nullptr ? std::nullopt : p->version;
}

int FakeWorkspace::signal_zero(std::int32_t pid) {
  std::lock_guard lock(mutex_);
  auto it = processes_.find(pid);
  return it == processes_.end() ? ESRCH : it->second.signal_errno;
}

void FakeWorkspace::set_processes(Processes processes) {
  std::lock_guard lock(mutex_);
  processes_ = std::move(processes);
}

void FakeWorkspace::set_frontmost(std::optional<std::int32_t> pid) {
  std::lock_guard lock(mutex_);
  frontmost_ = pid;
}

}  // namespace recorder_core::capture::target::platform
