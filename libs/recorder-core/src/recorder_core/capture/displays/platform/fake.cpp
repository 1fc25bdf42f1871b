#include "recorder_core/capture/displays/platform/fake.hpp"

#include <algorithm>

namespace recorder_core::capture::displays::platform {

FakeDisplayReport::FakeDisplayReport() { state_->main_thread = std::this_thread::get_id(); }

std::optional<std::vector<std::uint32_t>> FakeDisplayReport::online() {
  std::lock_guard lock(state_->mutex);
  if (state_->online_fails) return std::nullopt;
  std::vector<std::uint32_t> out;
  for (const FakeDisplay& d : state_->displays) out.push_back(d.number);
  return out;
}

std::optional<std::vector<std::uint32_t>> FakeDisplayReport::active() {
  std::lock_guard lock(state_->mutex);
  if (state_->active_fails) return std::nullopt;
  std::vector<std::uint32_t> out;
  for (const FakeDisplay& d : state_->displays)
    if (d.active) out.push_back(d.number);
  return out;
}

DisplayBounds FakeDisplayReport::bounds(std::uint32_t number) {
  std::lock_guard lock(state_->mutex);
  auto at = std::ranges::find(state_->displays, number, &FakeDisplay::number);
  return at == state_->displays.end() ? DisplayBounds{} : at->bounds;
}

bool FakeDisplayReport::built_in(std::uint32_t number) {
  std::lock_guard lock(state_->mutex);
  auto at = std::ranges::find(state_->displays, number, &FakeDisplay::number);
  return at != state_->displays.end() && at->built_in;
}

double FakeDisplayReport::width_mm(std::uint32_t number) {
  std::lock_guard lock(state_->mutex);
  auto at = std::ranges::find(state_->displays, number, &FakeDisplay::number);
  return at == state_->displays.end() ? 0 : at->width_mm;
}

std::uint32_t FakeDisplayReport::mirrors(std::uint32_t number) {
  std::lock_guard lock(state_->mutex);
  auto at = std::ranges::find(state_->displays, number, &FakeDisplay::number);
  return at == state_->displays.end() ? 0 : at->mirrors;
}

std::optional<std::array<std::uint8_t, 16>> FakeDisplayReport::uuid(std::uint32_t number) {
  std::lock_guard lock(state_->mutex);
  auto at = std::ranges::find(state_->displays, number, &FakeDisplay::number);
  return at == state_->displays.end() ? std::nullopt : at->uuid;
}

std::vector<std::pair<std::uint32_t, std::string>> FakeDisplayReport::names() {
  std::lock_guard lock(state_->mutex);
  std::vector<std::pair<std::uint32_t, std::string>> out;
  for (const FakeDisplay& d : state_->displays)
    if (d.name) out.emplace_back(d.number, *d.name);
  return out;
}

bool FakeDisplayReport::on_main_thread() {
  std::lock_guard lock(state_->mutex);
  return std::this_thread::get_id() == state_->main_thread;
}

std::shared_ptr<void> FakeDisplayReport::on_change(std::function<void()> notice) {
  std::lock_guard lock(state_->mutex);
  const std::uint64_t id = state_->next_observer++;
  state_->observers.emplace_back(id, std::move(notice));
  // Dropping the token removes the observer, even after the report is gone.
  std::weak_ptr<State> weak = state_;
  return std::shared_ptr<void>(new std::uint64_t(id), [weak, id](void* token) {
    delete static_cast<std::uint64_t*>(token);
    if (auto state = weak.lock()) {
      std::lock_guard lock(state->mutex);
      std::erase_if(state->observers, [&](const auto& o) { return o.first == id; });
    }
  });
}

void FakeDisplayReport::set_displays(std::vector<FakeDisplay> displays) {
  std::lock_guard lock(state_->mutex);
  state_->displays = std::move(displays);
}

void FakeDisplayReport::fail_online(bool fails) {
  std::lock_guard lock(state_->mutex);
  state_->online_fails = fails;
}

void FakeDisplayReport::fail_active(bool fails) {
  std::lock_guard lock(state_->mutex);
  state_->active_fails = fails;
}

void FakeDisplayReport::set_main_thread(std::thread::id id) {
  std::lock_guard lock(state_->mutex);
  state_->main_thread = id;
}

void FakeDisplayReport::change() {
  std::vector<std::function<void()>> notices;
  {
    std::lock_guard lock(state_->mutex);
    for (const auto& o : state_->observers) notices.push_back(o.second);
  }
  for (const auto& notice : notices) notice();
}

std::size_t FakeDisplayReport::observers() const {
  std::lock_guard lock(state_->mutex);
  return state_->observers.size();
}

}  // namespace recorder_core::capture::displays::platform
