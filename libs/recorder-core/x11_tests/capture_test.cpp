// Shots of the virtual screen: a window painted a known colour is found where it is, a window
// shot is cut to it, and a window left out shows what lies below it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "recorder_core/capture/displays/platform/linux_x11.hpp"
#include "recorder_core/capture/screen_capture_kit/platform/linux_x11.hpp"
#include "recorder_core/capture/windows/platform/linux_x11.hpp"
#include "x11_desktop.hpp"

namespace recorder_core::capture::screen_capture_kit::platform::x11 {
namespace {

using x11_testing::open_window;

class X11Capture : public x11_testing::X11Test {
 protected:
  void SetUp() override {
    X11Test::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    system = make_system(connection, [](std::int32_t pid) { return "app-" + std::to_string(pid); });
    auto outputs = displays::platform::x11::outputs(*connection);
    ASSERT_TRUE(outputs && !outputs->empty());
    display = outputs->front().number;
  }

  std::optional<Image> shoot(const Filter& filter, Configuration configuration) {
    std::promise<std::optional<Image>> answered;
    system->screenshot(filter, configuration, [&](std::optional<Image> image, std::optional<SystemError>) {
      answered.set_value(std::move(image));
    });
    auto future = answered.get_future();
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return std::nullopt;
    return future.get();
  }

  Filter of_display(Filter::Form form = Filter::Form::excluding_windows) {
    Filter f;
    f.form = form;
    f.display = display;
    return f;
  }

  // A pixel as a reader takes it: an image without alpha is opaque whatever its top byte.
  static std::uint32_t pixel(const Image& image, std::size_t x, std::size_t y) {
    std::uint32_t p = 0;
    std::memcpy(&p, image.data->data() + y * image.bytes_per_row + x * 4, 4);
    return image.alpha_info == AlphaInfo::none_skip_first ? p | 0xff000000u : p;
  }

  std::shared_ptr<ContentSystem> system;
  std::uint32_t display = 0;
};

constexpr std::uint32_t kGreen = 0x20c040;
constexpr std::uint32_t kBlue = 0x3050e0;
constexpr std::uint32_t opaque(std::uint32_t rgb) { return rgb | 0xff000000u; }

TEST_F(X11Capture, ADisplayShotHoldsTheScreensPixels) {
  auto window = open_window("Painted", kGreen, {300, 200, 200, 150});
  ASSERT_TRUE(window) << window.error();
  auto image = shoot(of_display(), Configuration{});
  ASSERT_TRUE(image && image->data);
  EXPECT_EQ(image->width, 1920u);
  EXPECT_EQ(image->height, 1080u);
  EXPECT_EQ(image->byte_order, ByteOrder::little32);
  EXPECT_EQ(image->alpha_info, AlphaInfo::none_skip_first) << "the root's bytes as the server keeps them";
  const auto at = x11_testing::placed(window->number);
  const auto x = std::size_t(at.x), y = std::size_t(at.y);
  EXPECT_EQ(pixel(*image, x + 100, y + 75), opaque(kGreen));
  EXPECT_EQ(pixel(*image, x, y), opaque(kGreen));
  EXPECT_EQ(pixel(*image, x + 199, y + 149), opaque(kGreen));
  EXPECT_NE(pixel(*image, x + 200, y + 150), opaque(kGreen));

  // Scaled to half the size, the window is at half its place.
  Configuration half;
  half.width = 960;
  half.height = 540;
  auto small = shoot(of_display(), half);
  ASSERT_TRUE(small && small->data);
  EXPECT_EQ(small->width, 960u);
  EXPECT_EQ(small->height, 540u);
  EXPECT_EQ(pixel(*small, (x + 100) / 2, (y + 75) / 2), opaque(kGreen));
}

TEST_F(X11Capture, AWindowShotIsCutToTheWindow) {
  auto window = open_window("Cut", kBlue, {600, 400, 160, 120});
  ASSERT_TRUE(window) << window.error();
  Filter filter = of_display(Filter::Form::including_windows);
  filter.windows = {window->number};
  const auto at = x11_testing::placed(window->number);
  Configuration cut;
  cut.source_rect = DisplayBounds{double(at.x), double(at.y), 160, 120};
  auto image = shoot(filter, cut);
  ASSERT_TRUE(image && image->data);
  ASSERT_EQ(image->width, 160u);
  ASSERT_EQ(image->height, 120u);
  for (auto [x, y] : {std::pair{0, 0}, {159, 0}, {0, 119}, {159, 119}, {80, 60}})
    EXPECT_EQ(pixel(*image, std::size_t(x), std::size_t(y)), opaque(kBlue)) << x << "," << y;

  Filter alone;
  alone.form = Filter::Form::independent_window;
  alone.windows = {window->number};
  auto own = shoot(alone, Configuration{});
  ASSERT_TRUE(own && own->data);
  // The frame with its decorations, the client inside it.
  auto frame = connection->described(window->number);
  ASSERT_TRUE(frame);
  EXPECT_EQ(own->width, std::size_t(frame->width));
  EXPECT_EQ(own->height, std::size_t(frame->height));
  EXPECT_EQ(pixel(*own, std::size_t(at.x - frame->x + 80), std::size_t(at.y - frame->y + 60)), opaque(kBlue));
}

TEST_F(X11Capture, AWindowLeftOutShowsWhatLiesBelowIt) {
  auto below = open_window("Below", kGreen, {100, 600, 300, 200});
  ASSERT_TRUE(below) << below.error();
  auto ours = open_window("Ours", kBlue, {250, 650, 300, 200});
  ASSERT_TRUE(ours) << ours.error();
  auto before = shoot(of_display(), Configuration{});
  ASSERT_TRUE(before && before->data);
  const auto b = x11_testing::placed(below->number);
  const auto o = x11_testing::placed(ours->number);
  // Points inside ours: over the window below, over nothing; and one of the window below alone.
  const std::size_t over_x = std::size_t(o.x + 20), over_y = std::size_t(o.y + 20);
  const std::size_t bare_x = std::size_t(o.x + 250), bare_y = std::size_t(o.y + 180);
  const std::size_t own_x = std::size_t(b.x + 10), own_y = std::size_t(b.y + 10);
  ASSERT_EQ(pixel(*before, over_x, over_y), opaque(kBlue));

  for (Filter filter : {of_display(Filter::Form::excluding_windows), of_display(Filter::Form::excluding_applications)}) {
    if (filter.form == Filter::Form::excluding_windows) {
      filter.windows = {ours->number};
    } else {
      filter.applications = {ours->process.pid()};
    }
    auto image = shoot(filter, Configuration{});
    ASSERT_TRUE(image && image->data);
    EXPECT_EQ(pixel(*image, over_x, over_y), opaque(kGreen));  // the window below, drawn again
    EXPECT_EQ(pixel(*image, bare_x, bare_y), kDesktopColour);  // nothing below
    EXPECT_EQ(pixel(*image, own_x, own_y), opaque(kGreen));    // untouched
  }
}

TEST_F(X11Capture, AShotKeepsItsPixelsWhileHeldEvenPastItsSystem) {
  auto green = open_window("Held", kGreen, {700, 100, 200, 150});
  ASSERT_TRUE(green) << green.error();
  const auto at = x11_testing::placed(green->number);
  const std::size_t x = std::size_t(at.x + 100), y = std::size_t(at.y + 75);
  auto held = shoot(of_display(), Configuration{});
  ASSERT_TRUE(held && held->data);
  ASSERT_EQ(pixel(*held, x, y), opaque(kGreen));
  auto blue = open_window("Over", kBlue, {700, 100, 200, 150});
  ASSERT_TRUE(blue) << blue.error();
  ASSERT_EQ(x11_testing::placed(blue->number).x, at.x);
  // The next shots do not write over the one still held, and reuse what the dropped ones gave back.
  for (int round = 0; round < 3; ++round) {
    auto next = shoot(of_display(), Configuration{});
    ASSERT_TRUE(next && next->data);
    EXPECT_NE(next->data->data(), held->data->data());
    EXPECT_EQ(pixel(*next, x, y), opaque(kBlue)) << round;
  }
  EXPECT_EQ(pixel(*held, x, y), opaque(kGreen));
  system.reset();
  EXPECT_EQ(pixel(*held, x, y), opaque(kGreen));
  held.reset();
}

TEST_F(X11Capture, TheListingHoldsTheDisplayTheWindowsAndTheirApps) {
  auto window = open_window("Listed", kGreen, {50, 50, 100, 100});
  ASSERT_TRUE(window) << window.error();
  std::promise<std::optional<ShareableContent>> answered;
  system->shareable_content(
      [&](std::optional<ShareableContent> content, std::optional<SystemError>) { answered.set_value(content); });
  auto future = answered.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  auto content = future.get();
  ASSERT_TRUE(content);
  ASSERT_EQ(content->displays.size(), 1u);
  EXPECT_EQ(content->displays[0].number, display);
  EXPECT_EQ(content->displays[0].bounds, (DisplayBounds{0, 0, 1920, 1080}));
  auto w = std::ranges::find(content->windows, window->number, &ShareableContent::Window::number);
  ASSERT_NE(w, content->windows.end());
  EXPECT_EQ(w->owner, window->process.pid());
  auto app = std::ranges::find(content->applications, window->process.pid(), &ShareableContent::Application::pid);
  ASSERT_NE(app, content->applications.end());
  EXPECT_EQ(app->bundle, "app-" + std::to_string(window->process.pid()));
}

TEST_F(X11Capture, AFullQueueRefusesAtOnceAndAListingNoOneWaitsForIsSkipped) {
  // The capture thread is held inside one answer while more is asked of it.
  std::promise<void> release;
  auto released = release.get_future().share();
  std::promise<void> holding;
  system->shareable_content([&, released](std::optional<ShareableContent>, std::optional<SystemError>) {
    holding.set_value();
    released.wait();
  });
  holding.get_future().wait();

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> heard;
  auto hear = [&](std::string what) {
    std::lock_guard lock(mutex);
    heard.push_back(std::move(what));
    changed.notify_all();
  };
  auto answer = [&](std::string name) {
    return [&, name](std::optional<ShareableContent> content, std::optional<SystemError> error) {
      hear(name + (content ? " listed" : " refused " + std::to_string(error ? error->code : 0)));
    };
  };
  std::atomic<bool> waiting{true};
  system->shareable_content_if([&] { return waiting.load(); }, answer("given up"));
  for (std::size_t i = 1; i < kMostQueued; ++i) system->shareable_content(answer("queued"));
  system->shareable_content(answer("one too many"));
  system->screenshot(of_display(), Configuration{}, [&](std::optional<Image>, std::optional<SystemError> error) {
    hear("shot refused " + std::to_string(error ? error->code : 0));
  });
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(heard, (std::vector<std::string>{"one too many refused 4", "shot refused 4"}))
        << "answered before the queue moved";
  }
  waiting.store(false);
  release.set_value();
  std::vector<std::string> want = {"one too many refused 4", "shot refused 4"};
  for (std::size_t i = 1; i < kMostQueued; ++i) want.push_back("queued listed");
  // First in the queue, the given-up listing would have answered before all of these.
  std::unique_lock lock(mutex);
  changed.wait_for(lock, std::chrono::seconds(30), [&] { return heard.size() >= want.size(); });
  EXPECT_EQ(heard, want) << "the listing no one waited for was not taken";
}

}  // namespace
}  // namespace recorder_core::capture::screen_capture_kit::platform::x11
