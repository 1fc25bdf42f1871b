#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>

#include "recorder_core/capture/displays/platform.hpp"
#include "recorder_core/capture/displays/platform/fake.hpp"
#include "recorder_core/capture/screen_capture_kit.hpp"
#include "recorder_core/capture/screen_capture_kit/platform/fake.hpp"
#include "recorder_core/capture/windows.hpp"
#include "recorder_core/preferences/preferences.hpp"

namespace recorder_core::capture::screen_capture_kit {
namespace {

using namespace std::chrono_literals;
using platform::Configuration;
using platform::FakeContentSystem;
using platform::Filter;
using platform::ShareableContent;

constexpr std::int32_t kOwn = 3;
const double kNan = std::numeric_limits<double>::quiet_NaN();

// App 7 is recorded, app 8 never is, app 9 has no bundle.
ShareableContent picture_content() {
  ShareableContent c;
  c.displays = {{1, {0, 0, 1440, 900}}, {2, {1440, 0, 1920, 1080}}, {3, {0, 900, 800, 600}}};
  c.windows = {{40, 7, {0, 0, 2000, 1000}}, {41, 7, {0, 0, 200, 100}},   {42, std::nullopt, {0, 0, 500, 500}},
               {43, kOwn, {0, 0, 500, 500}}, {44, 8, {0, 0, 500, 500}},  {45, 9, {0, 0, 0.5, 500}},
               {46, 9, {0, 0, kNan, 500}},   {47, 9, {0, 0, 100, 1000}}, {48, 9, {0, 0, 500, 500}}};
  c.applications = {{kOwn, "com.example.ours"}, {7, "com.example.seven"}, {8, "com.example.Vault"}, {9, {}}};
  return c;
}

struct NeverVault {
  NeverVault() {
    preferences::load_from(std::nullopt);
    preferences::change_at(std::nullopt, [](preferences::Preferences& p) {
      p.neverRecord = {{"com.example.vault", "Vault", false}};
    });
  }
  ~NeverVault() { preferences::reset_for_tests(); }
};

Configuration fitted_to(std::uint32_t w, std::uint32_t h) {
  Configuration c = configuration(w, h);
  c.scales_to_fit = true;
  c.preserves_aspect_ratio = true;
  return c;
}

TEST(Pictures, SizedToFitTheMostAndNeverEnlarged) {
  struct Case {
    const char* meaning;
    double width, height;
    std::uint32_t want_width, want_height;
  };
  const std::vector<Case> cases = {
      {"wide: the width decides", 2000, 1000, 256, 128},
      {"small: as it is", 200, 100, 200, 100},
      {"tall: the height decides", 100, 1000, 16, 160},
      {"exactly the most", 256, 160, 256, 160},
      {"a half rounds away from zero", 512, 161, 256, 81},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fitted(c.width, c.height, 256, 160), std::make_pair(c.want_width, c.want_height)) << c.meaning;
}

TEST(Pictures, WindowShotsOfTheWantedWindowsThatMayBeShown) {
  NeverVault never;
  const auto got = picture_shots(picture_content(), {48, 47, 46, 45, 44, 43, 42, 41, 40, 99}, 256, 160, kOwn);
  const auto alone = [](std::uint32_t n) {
    Filter f;
    f.form = Filter::Form::independent_window;
    f.windows = {n};
    return f;
  };
  // Content order; not 42 (no owner), 43 (ours), 44 (never recorded), 45 and 46 (no size).
  EXPECT_EQ(got, (std::vector<PlannedPicture>{{40, alone(40), fitted_to(256, 128)},
                                              {41, alone(41), fitted_to(200, 100)},
                                              {47, alone(47), fitted_to(16, 160)},
                                              {48, alone(48), fitted_to(160, 160)}}));
  EXPECT_TRUE(picture_shots(picture_content(), {}, 256, 160, kOwn).empty());
}

struct Displays {
  std::shared_ptr<displays::platform::FakeDisplayReport> report =
      std::make_shared<displays::platform::FakeDisplayReport>();
  base::Seam<displays::platform::DisplayReport>::Scoped scoped = displays::platform::report_seam().scoped(report);
  // Displays 1 and 2 have keys; 3 has no UUID and so none.
  Displays() {
    report->set_displays({{.number = 1, .uuid = std::array<std::uint8_t, 16>{1}, .bounds = {0, 0, 1440, 900}},
                          {.number = 2, .uuid = std::array<std::uint8_t, 16>{2}, .bounds = {1440, 0, 1920, 1080}},
                          {.number = 3, .uuid = std::nullopt, .bounds = {0, 900, 800, 600}}});
  }
  static std::uint32_t key(std::uint32_t number) { return *displays::platform::key_of_number(number); }
};

TEST(Pictures, DisplayShotsByKeyLeaveOutThisProgramAndNeverRecordedApps) {
  NeverVault never;
  Displays d;
  Filter f;
  f.form = Filter::Form::excluding_applications;
  f.applications = {kOwn, 8};
  Filter f2 = f;
  f.display = 2;
  f2.display = 1;
  const auto got = display_shots(picture_content(), {Displays::key(2), Displays::key(1), 12345}, 256, 160, kOwn);
  EXPECT_EQ(got, (std::vector<PlannedPicture>{{Displays::key(1), f2, fitted_to(256, 160)},
                                              {Displays::key(2), f, fitted_to(256, 144)}}));
  EXPECT_TRUE(display_shots(picture_content(), {Displays::key(1)}, 256, 160, kOwn).size() == 1);
}

// Pictures taken on another thread, and what the handler saw.
struct Taking {
  base::clock::VirtualClock clock;
  std::shared_ptr<FakeContentSystem> fake = std::make_shared<FakeContentSystem>(clock);
  base::Seam<platform::ContentSystem>::Scoped scoped = platform::system_seam().scoped(fake);
  std::mutex mutex;
  std::condition_variable handled;
  std::vector<std::pair<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>>> seen;
  std::atomic<bool> done{false};
  base::clock::Instant ended;
  std::thread thread;

  Taking() {
    ShareableContent c = picture_content();
    for (auto& w : c.windows)
      if (w.owner == kOwn) w.owner = windows::own_pid();
    fake->set_content(std::move(c));
  }
  void take(std::vector<std::uint32_t> numbers) {
    thread = std::thread([this, numbers = std::move(numbers)] {
      window_pictures(
          numbers, 256, 160,
          [this](std::uint32_t key, thumbnail::Pixels p) {
            EXPECT_EQ(p.rgba.size(), std::size_t(p.width) * p.height * 4);
            std::lock_guard lock(mutex);
            seen.push_back({key, {p.width, p.height}});
            handled.notify_all();
          },
          clock);
      ended = clock.now();
      done = true;
    });
  }
  void wait_for_seen(std::size_t n) {
    std::unique_lock lock(mutex);
    handled.wait(lock, [&] { return seen.size() >= n; });
  }
  ~Taking() {
    if (thread.joinable()) thread.join();
  }
};

TEST(Pictures, PicturesLaterThanTheSecondAreDropped) {
  Taking t;
  const auto start = t.clock.now();
  t.fake->set_window_shot(41, {.after = 999ms});
  t.fake->set_window_shot(47, {.after = 1500ms});
  t.take({40, 41, 47});
  t.wait_for_seen(1);  // window 40 at once: the second for the pictures has begun
  t.clock.advance(999ms);
  t.wait_for_seen(2);
  t.clock.advance(1ms);
  t.thread.join();
  EXPECT_EQ(t.ended - start, 1s);
  EXPECT_EQ(t.seen, (decltype(t.seen){{40, {256, 128}}, {41, {200, 100}}}));
  t.clock.advance(1s);  // the late one answers into a closed channel
  t.fake->wait_for_answers(4);
  EXPECT_EQ(t.seen.size(), 2u);
}

TEST(Pictures, AFailedPictureIsSkippedAndTheRestStillCome) {
  Taking t;
  t.fake->set_window_shot(40, {.image = FakeContentSystem::no_image});
  t.take({40, 41});
  t.thread.join();
  EXPECT_EQ(t.seen, (decltype(t.seen){{41, {200, 100}}}));
}

TEST(Pictures, WithoutAListingWithinASecondNothingIsTaken) {
  Taking t;
  const auto start = t.clock.now();
  t.fake->then_list({.content = picture_content(), .after = std::nullopt});
  t.take({40});
  t.fake->wait_for_listings(1);
  t.clock.advance(1s);
  t.thread.join();
  EXPECT_EQ(t.ended - start, 1s);
  EXPECT_TRUE(t.seen.empty());
  EXPECT_EQ(t.fake->screenshots_asked(), 0u);
}

TEST(Pictures, OnlyShowableWindowsCountSoNoneLeavesAtOnce) {
  Taking t;
  const auto start = t.clock.now();
  t.take({42, 43});  // no owner; this program's
  t.thread.join();
  EXPECT_EQ(t.ended, start);
  EXPECT_TRUE(t.seen.empty());
  EXPECT_EQ(t.fake->screenshots_asked(), 0u);
}

TEST(Pictures, DisplayPicturesComeByKey) {
  Displays d;
  base::clock::VirtualClock clock;
  auto fake = std::make_shared<FakeContentSystem>(clock);
  auto scoped = platform::system_seam().scoped(fake);
  fake->set_content(picture_content());
  fake->set_display_shot(2, {.image = FakeContentSystem::no_image});
  std::vector<std::pair<std::uint32_t, std::uint32_t>> seen;
  display_pictures({Displays::key(1), Displays::key(2)}, 256, 160,
                   [&](std::uint32_t key, thumbnail::Pixels p) { seen.emplace_back(key, p.width); }, clock);
  EXPECT_EQ(seen, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{Displays::key(1), 256}}));
  EXPECT_EQ(fake->screenshots_asked(), 2u);
}

}  // namespace
}  // namespace recorder_core::capture::screen_capture_kit
