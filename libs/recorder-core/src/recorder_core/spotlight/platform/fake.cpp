#include "recorder_core/spotlight/platform/fake.hpp"

namespace recorder_core::spotlight::platform {

std::optional<std::uint64_t> FakeSurface::dim() {
  std::lock_guard lock(mutex_);
  if (refused_) return std::nullopt;
  const std::uint64_t n = next_++;
  made_[n] = Made{};
  order_.push_back(n);
  log_.push_back("made " + std::to_string(n));
  return n;
}

void FakeSurface::shape(std::uint64_t window, const geometry::Mask& mask) {
  std::lock_guard lock(mutex_);
  if (auto it = made_.find(window); it != made_.end()) it->second.mask = mask;
}

void FakeSurface::show(std::uint64_t window) {
  std::lock_guard lock(mutex_);
  if (auto it = made_.find(window); it != made_.end()) it->second.visible = true;
  log_.push_back("show " + std::to_string(window));
}

void FakeSurface::order_out(std::uint64_t window) {
  std::lock_guard lock(mutex_);
  if (auto it = made_.find(window); it != made_.end()) it->second.visible = false;
  log_.push_back("order out " + std::to_string(window));
}

void FakeSurface::set_next_number(std::uint64_t number) {
  std::lock_guard lock(mutex_);
  next_ = number;
}

void FakeSurface::refuse(bool refused) {
  std::lock_guard lock(mutex_);
  refused_ = refused;
}

std::map<std::uint64_t, FakeSurface::Made> FakeSurface::windows() const {
  std::lock_guard lock(mutex_);
  return made_;
}

std::vector<geometry::Mask> FakeSurface::shown() const {
  std::lock_guard lock(mutex_);
  std::vector<geometry::Mask> out;
  for (std::uint64_t n : order_)
    if (const Made& m = made_.at(n); m.visible && m.mask) out.push_back(*m.mask);
  return out;
}

std::vector<std::string> FakeSurface::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

void FakeSurface::clear_log() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

}  // namespace recorder_core::spotlight::platform
