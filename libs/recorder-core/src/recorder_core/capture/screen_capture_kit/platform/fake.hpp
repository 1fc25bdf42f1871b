#pragma once
// A capture system in memory that answers from its own thread, each answer when its scripted
// delay has passed on the clock it is given (or never), and keeps every filter and
// configuration it was asked with.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

#include "base/clock.hpp"
#include "recorder_core/capture/screen_capture_kit/platform.hpp"

namespace recorder_core::capture::screen_capture_kit::platform {

class FakeContentSystem final : public ContentSystem {
 public:
  using Duration = base::clock::Duration;

  // One answer to a listing.
  struct Listing {
    std::optional<ShareableContent> content;
    std::optional<SystemError> error;
    std::optional<Duration> after = Duration::zero();  // none: never answers
  };
  // One answer to a screenshot.
  struct Shot {
    std::function<std::optional<Image>(const Configuration&)> image = drawn;  // none: no image
    std::optional<SystemError> error;
    std::optional<Duration> after = Duration::zero();
  };

  explicit FakeContentSystem(base::clock::Clock& clock = base::clock::system());
  ~FakeContentSystem() override;
  FakeContentSystem(const FakeContentSystem&) = delete;
  FakeContentSystem& operator=(const FakeContentSystem&) = delete;

  void shareable_content(ContentDone done) override;
  void screenshot(const Filter& filter, const Configuration& configuration, ShotDone done) override;
  double point_pixel_scale(const Filter& filter) override;
  bool filters_take_menu_bar() override;
  bool configurations_take_child_windows() override;

  // What listings answer once the scripted ones are used up, at once.
  void set_content(ShareableContent content);
  // The next listings and screenshots answer these, in order.
  void then_list(Listing listing);
  void then_shoot(Shot shot);
  // Every screenshot of that one window, or of that display (a display filter), answers this.
  void set_window_shot(std::uint32_t number, Shot shot);
  void set_display_shot(std::uint32_t display, Shot shot);
  void set_scale(std::uint32_t display, double scale);  // 1 unless set
  void set_takes_menu_bar(bool takes);                  // true unless set
  void set_takes_child_windows(bool takes);

  // An image of the configured size, blue, green, red, alpha in memory, that tells its pixels
  // apart: blue x, green y, red x + y (each mod 256), alpha 255.
  static std::optional<Image> drawn(const Configuration& configuration);
  static std::optional<Image> no_image(const Configuration&) { return std::nullopt; }

  std::vector<Filter> filters() const;
  std::vector<Configuration> configurations() const;
  std::size_t listings_asked() const;
  std::size_t screenshots_asked() const;
  // Block until so many were asked, or so many answers have been delivered in all.
  void wait_for_listings(std::size_t n) const;
  void wait_for_screenshots(std::size_t n) const;
  void wait_for_answers(std::size_t n) const;

 private:
  struct Due {
    base::clock::Instant at;
    std::function<void()> answer;
  };
  void schedule(std::optional<Duration> after, std::function<void()> answer);  // with mutex_ held
  void run();

  base::clock::Clock& clock_;
  mutable std::mutex mutex_;
  mutable std::condition_variable_any changed_;  // work came, or a count moved
  bool stopping_ = false;
  std::vector<Due> due_;
  std::vector<std::function<void()>> never_;
  ShareableContent content_;
  std::vector<Listing> listings_;
  std::vector<Shot> shots_;
  std::map<std::uint32_t, Shot> window_shots_;
  std::map<std::uint32_t, Shot> display_shots_;
  std::map<std::uint32_t, double> scales_;
  bool takes_menu_bar_ = true;
  bool takes_child_windows_ = true;
  std::vector<Filter> filters_;
  std::vector<Configuration> configurations_;
  std::size_t listings_asked_ = 0;
  std::size_t screenshots_asked_ = 0;
  std::size_t answered_ = 0;
  std::thread thread_;
};

}  // namespace recorder_core::capture::screen_capture_kit::platform
