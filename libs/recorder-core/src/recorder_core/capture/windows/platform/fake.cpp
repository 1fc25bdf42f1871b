#include "recorder_core/capture/windows/platform/fake.hpp"

namespace recorder_core::capture::windows::platform {

std::optional<std::vector<Entry>> FakeWindowServer::on_screen() {
  std::lock_guard lock(mutex_);
  ++listings_;
  return on_screen_;
}

std::optional<std::vector<Entry>> FakeWindowServer::including(std::uint32_t number) {
  std::lock_guard lock(mutex_);
  if (!on_screen_) return std::nullopt;
  std::vector<Entry> out;
  auto take = [&](const std::vector<Entry>& entries) {
    for (const Entry& e : entries) {
      if (!e.is_object()) continue;
      auto n = e.find(kNumber);
      if (n != e.end() && n->is_number_integer() && n->get<std::int64_t>() == std::int64_t{number})
        out.push_back(e);
    }
  };
  take(*on_screen_);
  take(off_screen_);
  return out;
}

int FakeWindowServer::listings() const {
  std::lock_guard lock(mutex_);
  return listings_;
}

void FakeWindowServer::set_on_screen(std::optional<std::vector<Entry>> entries) {
  std::lock_guard lock(mutex_);
  on_screen_ = std::move(entries);
}

void FakeWindowServer::set_off_screen(std::vector<Entry> entries) {
  std::lock_guard lock(mutex_);
  off_screen_ = std::move(entries);
}

Entry FakeWindowServer::entry(std::uint32_t number, std::int64_t pid, std::int64_t layer, double x, double y,
                              double width, double height) {
  Entry e = Entry::object();
  e[kNumber] = number;
  e[kPid] = pid;
  e[kLayer] = layer;
  e[kBounds] = {{"x", x}, {"y", y}, {"width", width}, {"height", height}};
  e[kAlpha] = 1.0;
  return e;
}

}  // namespace recorder_core::capture::windows::platform
