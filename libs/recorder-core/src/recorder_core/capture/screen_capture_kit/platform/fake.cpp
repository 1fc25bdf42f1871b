#include "recorder_core/capture/screen_capture_kit/platform/fake.hpp"

#include <algorithm>

namespace recorder_core::capture::screen_capture_kit::platform {

FakeContentSystem::FakeContentSystem(base::clock::Clock& clock) : clock_(clock), thread_([this] { run(); }) {}

FakeContentSystem::~FakeContentSystem() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void FakeContentSystem::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    auto next = std::ranges::min_element(due_, {}, &Due::at);
    if (next == due_.end()) {
      clock_.wait_until(lock, changed_, base::clock::Instant::max());
      continue;
    }
    if (next->at > clock_.now()) {
      clock_.wait_until(lock, changed_, next->at);
      continue;
    }
    auto answer = std::move(next->answer);
    due_.erase(next);
    lock.unlock();
    answer();
    answer = nullptr;  // what the answer held goes before it counts as delivered
    lock.lock();
    ++answered_;
    changed_.notify_all();
  }
}

void FakeContentSystem::schedule(std::optional<Duration> after, std::function<void()> answer) {
  if (!after) {
    never_.push_back(std::move(answer));
    return;
  }
  due_.push_back({clock_.now() + *after, std::move(answer)});
}

void FakeContentSystem::shareable_content(ContentDone done) {
  std::lock_guard lock(mutex_);
  ++listings_asked_;
  Listing listing{content_};
  if (!listings_.empty()) {
    listing = std::move(listings_.front());
    listings_.erase(listings_.begin());
  }
  schedule(listing.after, [done = std::move(done), content = std::move(listing.content),
                           error = std::move(listing.error)]() mutable { done(std::move(content), error); });
  changed_.notify_all();
}

void FakeContentSystem::screenshot(const Filter& filter, const Configuration& configuration, ShotDone done) {
  std::lock_guard lock(mutex_);
  ++screenshots_asked_;
  filters_.push_back(filter);
  configurations_.push_back(configuration);
  Shot shot;
  using Form = Filter::Form;
  const bool of_display = filter.form == Form::excluding_windows || filter.form == Form::excluding_applications;
  auto window = filter.form == Form::independent_window && filter.windows.size() == 1
                    ? window_shots_.find(filter.windows[0])
                    : window_shots_.end();
  auto display = of_display ? display_shots_.find(filter.display) : display_shots_.end();
  if (window != window_shots_.end()) {
    shot = window->second;
  } else if (display != display_shots_.end()) {
    shot = display->second;
  } else if (!shots_.empty()) {
    shot = std::move(shots_.front());
    shots_.erase(shots_.begin());
  }
  schedule(shot.after, [done = std::move(done), image = shot.image(configuration),
                        error = std::move(shot.error)]() mutable { done(std::move(image), error); });
  changed_.notify_all();
}

double FakeContentSystem::point_pixel_scale(const Filter& filter) {
  std::lock_guard lock(mutex_);
  auto at = scales_.find(filter.display);
  return at == scales_.end() ? 1.0 : at->second;
}

bool FakeContentSystem::filters_take_menu_bar() {
  std::lock_guard lock(mutex_);
  return takes_menu_bar_;
}

bool FakeContentSystem::configurations_take_child_windows() {
  std::lock_guard lock(mutex_);
  return takes_child_windows_;
}

void FakeContentSystem::set_content(ShareableContent content) {
  std::lock_guard lock(mutex_);
  content_ = std::move(content);
}

void FakeContentSystem::then_list(Listing listing) {
  std::lock_guard lock(mutex_);
  listings_.push_back(std::move(listing));
}

void FakeContentSystem::then_shoot(Shot shot) {
  std::lock_guard lock(mutex_);
  shots_.push_back(std::move(shot));
}

void FakeContentSystem::set_window_shot(std::uint32_t number, Shot shot) {
  std::lock_guard lock(mutex_);
  window_shots_[number] = std::move(shot);
}

void FakeContentSystem::set_display_shot(std::uint32_t display, Shot shot) {
  std::lock_guard lock(mutex_);
  display_shots_[display] = std::move(shot);
}

void FakeContentSystem::set_scale(std::uint32_t display, double scale) {
  std::lock_guard lock(mutex_);
  scales_[display] = scale;
}

void FakeContentSystem::set_takes_menu_bar(bool takes) {
  std::lock_guard lock(mutex_);
  takes_menu_bar_ = takes;
}

void FakeContentSystem::set_takes_child_windows(bool takes) {
  std::lock_guard lock(mutex_);
  takes_child_windows_ = takes;
}

std::optional<Image> FakeContentSystem::drawn(const Configuration& configuration) {
  Image image;
  image.width = configuration.width;
  image.height = configuration.height;
  image.byte_order = ByteOrder::little32;
  image.alpha_info = AlphaInfo::premultiplied_first;
  image.bytes_per_row = image.width * 4;
  std::vector<std::uint8_t> data(image.bytes_per_row * image.height);
  for (std::size_t y = 0; y < image.height; ++y)
    for (std::size_t x = 0; x < image.width; ++x) {
      std::uint8_t* p = data.data() + y * image.bytes_per_row + x * 4;
      p[0] = std::uint8_t(x);
      p[1] = std::uint8_t(y);
      p[2] = std::uint8_t(x + y);
      p[3] = 255;
    }
  image.data = std::move(data);
  return image;
}

std::vector<Filter> FakeContentSystem::filters() const {
  std::lock_guard lock(mutex_);
  return filters_;
}

std::vector<Configuration> FakeContentSystem::configurations() const {
  std::lock_guard lock(mutex_);
  return configurations_;
}

std::size_t FakeContentSystem::listings_asked() const {
  std::lock_guard lock(mutex_);
  return listings_asked_;
}

std::size_t FakeContentSystem::screenshots_asked() const {
  std::lock_guard lock(mutex_);
  return screenshots_asked_;
}

void FakeContentSystem::wait_for_listings(std::size_t n) const {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return listings_asked_ >= n; });
}

void FakeContentSystem::wait_for_screenshots(std::size_t n) const {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return screenshots_asked_ >= n; });
}

void FakeContentSystem::wait_for_answers(std::size_t n) const {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return answered_ >= n; });
}

}  // namespace recorder_core::capture::screen_capture_kit::platform
