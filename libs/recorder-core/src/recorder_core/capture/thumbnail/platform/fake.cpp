#include "recorder_core/capture/thumbnail/platform/fake.hpp"

namespace recorder_core::capture::thumbnail::platform {

std::optional<Drawing> FakeIcons::icon_at(std::string_view path) {
  std::lock_guard lock(mutex_);
  ++drawn_at_;
  auto found = at_.find(path);
  if (found == at_.end()) return std::nullopt;
  return found->second;
}

std::optional<Drawing> FakeIcons::icon_of(std::int32_t pid) {
  std::lock_guard lock(mutex_);
  ++drawn_of_;
  auto found = of_.find(pid);
  if (found == of_.end()) return std::nullopt;
  return found->second;
}

void FakeIcons::set_icon_at(std::string path, Drawing drawing) {
  std::lock_guard lock(mutex_);
  at_[std::move(path)] = std::move(drawing);
}

void FakeIcons::set_icon_of(std::int32_t pid, Drawing drawing) {
  std::lock_guard lock(mutex_);
  of_[pid] = std::move(drawing);
}

int FakeIcons::drawn_at() const {
  std::lock_guard lock(mutex_);
  return drawn_at_;
}

int FakeIcons::drawn_of() const {
  std::lock_guard lock(mutex_);
  return drawn_of_;
}

Drawing FakeIcons::filled_with(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  Drawing d(kIconBytes);
  for (std::size_t i = 0; i < d.size(); i += 4) {
    d[i] = r;
    d[i + 1] = g;
    d[i + 2] = b;
    d[i + 3] = a;
  }
  return d;
}

}  // namespace recorder_core::capture::thumbnail::platform
