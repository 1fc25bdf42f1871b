#include "recorder_core/capture/screen_capture_kit.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "recorder_core/capture/resolution.hpp"
#include "recorder_core/capture/screen_capture_kit/platform/fake.hpp"
#include "recorder_core/capture/windows/platform/fake.hpp"

namespace recorder_core::capture::screen_capture_kit {
namespace {

using namespace std::chrono_literals;
using platform::AlphaInfo;
using platform::ByteOrder;
using platform::CaptureResolution;
using platform::Configuration;
using platform::FakeContentSystem;
using platform::Filter;
using platform::Image;
using platform::ShareableContent;
using platform::SystemError;
using Kind = CaptureError::Kind;

const SystemError kDeclined{std::string(platform::kStreamErrorDomain), -3801};

// Two displays side by side; this program's windows 50 and 51; app 7's windows 40 and 41.
ShareableContent content(bool with_our_app = true) {
  ShareableContent c;
  c.displays = {{1, {0, 0, 1440, 900}}, {2, {1440, 0, 1920, 1080}}};
  c.windows = {{50, windows::own_pid(), {0, 0, 300, 40}},
               {40, 7, {1000, 100, 1000, 500}},
               {51, windows::own_pid(), {0, 800, 300, 40}},
               {41, 7, {1200, 200, 100, 100}},
               {60, std::nullopt, {0, 0, 10, 10}}};
  if (with_our_app) c.applications.push_back({windows::own_pid(), "com.example.ours"});
  c.applications.push_back({7, "com.example.seven"});
  return c;
}

struct Kit {
  base::clock::VirtualClock clock;
  std::shared_ptr<FakeContentSystem> fake = std::make_shared<FakeContentSystem>(clock);
  base::Seam<platform::ContentSystem>::Scoped scoped = platform::system_seam().scoped(fake);
  std::shared_ptr<windows::platform::FakeWindowServer> server =
      std::make_shared<windows::platform::FakeWindowServer>();
  base::Seam<windows::platform::WindowServer>::Scoped scoped_server =
      windows::platform::server_seam().scoped(server);
  Kit() {
    resolution::IN_FORCE = false;
    fake->set_content(content());
  }
  ~Kit() { resolution::IN_FORCE = false; }
};

Subject display_at(double x, double y, std::vector<std::uint32_t> own = {}) {
  return {Subject::Display{std::move(own), x, y}};
}

// A shot on another thread, and the clock's time when it ended.
struct Waiting {
  std::optional<std::expected<Grabbed, CaptureError>> result;
  base::clock::Instant ended;
  std::atomic<bool> done{false};
  std::thread thread;
  Waiting(Kit& k, Subject subject)
      : thread([&k, this, subject = std::move(subject)]() mutable {
          result = frame_of(std::move(subject), k.clock);
          ended = k.clock.now();
          done = true;
        }) {}
  ~Waiting() {
    if (thread.joinable()) thread.join();
  }
};

TEST(ScreenCaptureKit, ALateListingTimesOutAfterASecondAndStartsNoScreenshot) {
  Kit k;
  const auto start = k.clock.now();
  k.fake->then_list({.content = content(), .after = 1500ms});
  Waiting w(k, display_at(100, 100));
  k.fake->wait_for_listings(1);
  k.clock.advance(1s);
  w.thread.join();
  EXPECT_EQ(w.result->error(), (CaptureError{Kind::TimedOut, ""}));
  EXPECT_EQ(w.ended - start, 1s);

  k.clock.advance(500ms);  // the listing answers now, to no one
  k.fake->wait_for_answers(1);
  EXPECT_EQ(k.fake->screenshots_asked(), 0u);
}

TEST(ScreenCaptureKit, ALateScreenshotTimesOutTwoSecondsAfterTheShotBegan) {
  Kit k;
  const auto start = k.clock.now();
  k.fake->then_shoot({.after = 3s});
  Waiting w(k, display_at(100, 100));
  k.fake->wait_for_screenshots(1);
  k.clock.advance(1999ms);
  EXPECT_FALSE(w.done);
  k.clock.advance(1ms);
  w.thread.join();
  EXPECT_EQ(w.result->error(), (CaptureError{Kind::TimedOut, ""}));
  EXPECT_EQ(w.ended - start, 2s);

  k.clock.advance(1s);  // the late picture is dropped with the closed channel
  k.fake->wait_for_answers(2);
}

TEST(ScreenCaptureKit, AShotThatAnswersInTimeWaitsForNothingMore) {
  Kit k;
  k.fake->then_shoot({.after = 1500ms});
  Waiting w(k, display_at(100, 100));
  k.fake->wait_for_screenshots(1);
  k.clock.advance(1500ms);
  w.thread.join();
  ASSERT_TRUE(*w.result);
  EXPECT_EQ((*w.result)->width, 1440u);
}

TEST(ScreenCaptureKit, RefusalsAreMappedByDomainAndCode) {
  struct Case {
    const char* what;
    std::optional<SystemError> error;
    CaptureError refusal;
  };
  const std::vector<Case> cases = {
      {"declined by the user", kDeclined, {Kind::Refused, ""}},
      {"-3801 of another domain",
       SystemError{"NSCocoaErrorDomain", -3801},
       {Kind::Failed, "the screen refused the capture (-3801)"}},
      {"another code of the capture domain",
       SystemError{std::string(platform::kStreamErrorDomain), -3802},
       {Kind::Failed, "the screen refused the capture (-3802)"}},
      {"no error at all", std::nullopt, {Kind::Failed, "the screen answered with nothing"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refusal(c.error), c.refusal) << c.what;
    Kit k;
    k.fake->then_list({.content = std::nullopt, .error = c.error});
    k.fake->then_list({.content = std::nullopt, .error = c.error});
    EXPECT_EQ(frame_of(display_at(100, 100), k.clock).error(), c.refusal) << "listing, " << c.what;
    EXPECT_EQ(listing(k.clock).error(), c.refusal) << "probe, " << c.what;
    k.fake->then_shoot({.image = FakeContentSystem::no_image, .error = c.error});
    EXPECT_EQ(frame_of(display_at(100, 100), k.clock).error(), c.refusal) << "screenshot, " << c.what;
  }
}

TEST(ScreenCaptureKit, TheProbeAnswersWithinASecond) {
  Kit k;
  EXPECT_TRUE(listing(k.clock));
  const auto start = k.clock.now();
  k.fake->then_list({.content = content(), .after = std::nullopt});  // never
  std::optional<std::expected<void, CaptureError>> got;
  std::thread t([&] { got = listing(k.clock); });
  k.fake->wait_for_listings(2);
  k.clock.advance(1s);
  t.join();
  EXPECT_EQ(got->error(), (CaptureError{Kind::TimedOut, ""}));
  EXPECT_EQ(k.clock.now() - start, 1s);
}

TEST(ScreenCaptureKit, FullResolutionAsksForEveryPixelOfADenseDisplay) {
  struct Case {
    const char* what;
    bool in_force;
    double scale;
    Configuration configured;
  };
  Configuration best = configuration(2880, 1800);
  best.capture_resolution = CaptureResolution::best;
  const std::vector<Case> cases = {
      {"on, scale 2", true, 2, best},
      {"off, scale 2", false, 2, configuration(1440, 900)},
      {"on, scale 1", true, 1, configuration(1440, 900)},
  };
  for (const Case& c : cases) {
    Kit k;
    resolution::IN_FORCE = c.in_force;
    k.fake->set_scale(1, c.scale);
    auto shot = frame_of(display_at(100, 100), k.clock);
    ASSERT_TRUE(shot) << c.what;
    ASSERT_EQ(k.fake->configurations().size(), 1u);
    EXPECT_EQ(k.fake->configurations()[0], c.configured) << c.what;
    EXPECT_EQ(shot->width, c.configured.width) << c.what;
    EXPECT_EQ(shot->scale, c.configured.width / 1440.0) << c.what;
    EXPECT_EQ(shot->bounds, (DisplayBounds{0, 0, 1440, 900})) << c.what;
  }
  const Configuration nominal = configuration(1440, 900);
  EXPECT_EQ(nominal.capture_resolution, CaptureResolution::nominal);
  EXPECT_EQ(nominal.pixel_format, platform::kPixelFormatBgra);
  EXPECT_EQ(nominal.color_space, "sRGB");
  EXPECT_FALSE(nominal.shows_cursor);
}

TEST(ScreenCaptureKit, ADisplayShotLeavesThisProgramOutByItsAppOrItsWindows) {
  {
    Kit k;  // this program is among the applications: it goes whole, but for window 51
    ASSERT_TRUE(frame_of(display_at(2000, 100, {50}), k.clock));
    EXPECT_EQ(k.fake->filters(), (std::vector<Filter>{{.form = Filter::Form::excluding_applications,
                                                       .display = 2,
                                                       .windows = {51},
                                                       .applications = {windows::own_pid()}}}));
  }
  {
    Kit k;
    k.fake->set_content(content(false));
    ASSERT_TRUE(frame_of(display_at(2000, 100, {50, 40}), k.clock));
    EXPECT_EQ(
        k.fake->filters(),
        (std::vector<Filter>{{.form = Filter::Form::excluding_windows, .display = 2, .windows = {50, 40}}}));
  }
}

TEST(ScreenCaptureKit, AWindowShotTakesTheKeptWindowsCroppedToTheDisplayPressed) {
  for (bool child_windows : {true, false}) {
    Kit k;  // answers at once, so the adapter's own clock never waits
    k.fake->set_takes_child_windows(child_windows);
    k.server->set_on_screen(std::vector<windows::platform::Entry>{
        windows::platform::FakeWindowServer::entry(40, 7, 0, 1000, 100, 1000, 500)});
    ScreenCaptureKit kit;
    auto shot = kit.window({.x = 1500, .y = 300, .number = 40, .pid = 7});
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->bounds, (DisplayBounds{1440, 100, 560, 500}));
    EXPECT_EQ(shot->width, 560u);
    EXPECT_EQ(
        k.fake->filters(),
        (std::vector<Filter>{{.form = Filter::Form::including_windows, .display = 2, .windows = {40}}}));
    Configuration cut = configuration(560, 500);
    cut.source_rect = DisplayBounds{0, 100, 560, 500};
    if (child_windows) cut.include_child_windows = true;
    EXPECT_EQ(k.fake->configurations(), std::vector<Configuration>{cut});

    // The bounds the stack had at the press win over the listed ones.
    ASSERT_TRUE(kit.window(
        {.window_bounds = DisplayBounds{1500, 100, 100, 100}, .x = 1500, .y = 300, .number = 40, .pid = 7}));
    EXPECT_EQ(k.fake->configurations().back().source_rect, (DisplayBounds{60, 100, 100, 100}));

    // A window the stack no longer shows is not found, and no listing is asked.
    EXPECT_EQ(kit.window({.x = 1500, .y = 300, .number = 41, .pid = 7}).error(),
              (CaptureError{Kind::NotFound, ""}));
    EXPECT_EQ(k.fake->listings_asked(), 2u);
  }
}

TEST(ScreenCaptureKit, AnAppShotTakesTheAppWithTheMenuBarWhereTheSystemTakesIt) {
  for (bool menu_bar : {true, false}) {
    Kit k;
    k.fake->set_takes_menu_bar(menu_bar);
    auto shot = frame_of({Subject::App{2000, 100, 7}}, k.clock);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->bounds, (DisplayBounds{1440, 0, 1920, 1080}));
    Filter app{.form = Filter::Form::including_applications, .display = 2, .applications = {7}};
    if (menu_bar) app.include_menu_bar = true;
    EXPECT_EQ(k.fake->filters(), std::vector<Filter>{app});
  }
  Kit k;
  EXPECT_EQ(frame_of({Subject::App{2000, 100, 8}}, k.clock).error(), (CaptureError{Kind::NotFound, ""}));
  EXPECT_EQ(frame_of({Subject::App{2000, 100, windows::own_pid()}}, k.clock).error(),
            (CaptureError{Kind::Failed, "this app is never recorded"}));
  EXPECT_EQ(k.fake->screenshots_asked(), 0u);
}

Image image(std::size_t width, std::size_t height, ByteOrder order, AlphaInfo alpha, std::size_t bits = 32,
            std::size_t component = 8) {
  Image i;
  i.width = width;
  i.height = height;
  i.byte_order = order;
  i.alpha_info = alpha;
  i.bits_per_pixel = bits;
  i.bits_per_component = component;
  i.bytes_per_row = width * 4 + 8;
  i.data = std::vector<std::uint8_t>(i.bytes_per_row * height, 0x40);
  return i;
}

TEST(ScreenCaptureKit, OnlyEightBitLayoutsWithTheirByteOrderAreRead) {
  const CaptureError unreadable{Kind::Failed, "the frame came back in a layout this cannot read"};
  struct Case {
    const char* what;
    Image image;
    bool read;
  };
  const std::vector<Case> cases = {
      {"RGBA, default order", image(4, 2, ByteOrder::default_, AlphaInfo::premultiplied_last), true},
      {"RGBX, big-endian", image(4, 2, ByteOrder::big32, AlphaInfo::none_skip_last), true},
      {"RGBA straight, big-endian", image(4, 2, ByteOrder::big32, AlphaInfo::last), true},
      {"BGRA, little-endian", image(4, 2, ByteOrder::little32, AlphaInfo::premultiplied_first), true},
      {"BGRX, little-endian", image(4, 2, ByteOrder::little32, AlphaInfo::none_skip_first), true},
      {"alpha last, little-endian", image(4, 2, ByteOrder::little32, AlphaInfo::premultiplied_last), false},
      {"alpha first, default order", image(4, 2, ByteOrder::default_, AlphaInfo::first), false},
      {"16-bit order", image(4, 2, ByteOrder::little16, AlphaInfo::premultiplied_first), false},
      {"no alpha channel", image(4, 2, ByteOrder::big32, AlphaInfo::none), false},
      {"alpha only", image(4, 2, ByteOrder::big32, AlphaInfo::only), false},
      {"an alpha value past the known ones", image(4, 2, ByteOrder::big32, AlphaInfo(42)), false},
      {"16 bits a component", image(4, 2, ByteOrder::big32, AlphaInfo::premultiplied_last, 64, 16), false},
      {"24 bits a pixel", image(4, 2, ByteOrder::big32, AlphaInfo::none_skip_last, 24, 8), false},
  };
  for (const Case& c : cases) {
    auto got = repacked(c.image);
    if (c.read) {
      ASSERT_TRUE(got) << c.what;
      EXPECT_EQ(got->pixels.size(), 4u * 2 * 4) << c.what;
      EXPECT_EQ(got->pixels[3], 255) << c.what;
    } else {
      EXPECT_EQ(got.error(), unreadable) << c.what;
    }
  }
  Image empty = image(4, 2, ByteOrder::little32, AlphaInfo::premultiplied_first);
  empty.data = std::nullopt;
  EXPECT_EQ(repacked(empty).error(), (CaptureError{Kind::Failed, "the frame had no pixels"}));
  Image short_one = image(4, 2, ByteOrder::little32, AlphaInfo::premultiplied_first);
  short_one.data = std::vector<std::uint8_t>(short_one.data->begin(), short_one.data->end() - 1);
  EXPECT_EQ(repacked(short_one).error(),
            (CaptureError{Kind::Failed, "the frame was short of the size reported with it"}));
}

TEST(ScreenCaptureKit, LentBytesGoBackWhenDroppedAndACopyHoldsItsOwn) {
  auto memory = std::make_shared<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3, 4});
  std::weak_ptr<std::vector<std::uint8_t>> given = memory;
  platform::Bytes lent(memory->data(), memory->size(), memory);
  memory.reset();
  platform::Bytes copy = lent;
  EXPECT_NE(copy.data(), lent.data());
  EXPECT_EQ(std::vector<std::uint8_t>(copy.begin(), copy.end()), (std::vector<std::uint8_t>{1, 2, 3, 4}));
  platform::Bytes moved = std::move(lent);
  EXPECT_EQ(lent.size(), 0u);
  EXPECT_EQ(moved.data()[2], 3);
  EXPECT_FALSE(given.expired());
  moved = platform::Bytes{};
  EXPECT_TRUE(given.expired());
  EXPECT_EQ(copy.data()[3], 4);
}

TEST(ScreenCaptureKit, AnImageWithinAPixelOfItsRectanglesShapeIsTaken) {
  const CaptureError misshapen{Kind::Failed, "the frame is not the shape of its display"};
  struct Case {
    const char* what;
    std::size_t width;
    std::size_t height;
    DisplayBounds rect;
    bool taken;
  };
  const std::vector<Case> cases = {
      {"exact", 144, 90, {0, 0, 144, 90}, true},
      {"one pixel taller", 144, 91, {0, 0, 144, 90}, true},
      {"one pixel shorter", 144, 89, {0, 0, 144, 90}, true},
      {"two pixels taller", 144, 92, {0, 0, 144, 90}, false},
      {"twice the density", 288, 180, {0, 0, 144, 90}, true},
      {"no pixels across", 0, 90, {0, 0, 144, 90}, false},
      {"a rectangle of no width", 144, 90, {0, 0, 0, 90}, false},
      {"a rectangle of infinite height", 144, 90, {0, 0, 144, INFINITY}, false},
      {"a NaN rectangle", 144, 90, {0, 0, std::nan(""), 90}, false},
  };
  for (const Case& c : cases) {
    auto got = grabbed(image(c.width, c.height, ByteOrder::little32, AlphaInfo::premultiplied_first), c.rect);
    if (!c.taken) {
      EXPECT_EQ(got.error(), misshapen) << c.what;
      continue;
    }
    ASSERT_TRUE(got) << c.what;
    EXPECT_EQ(got->width, c.width) << c.what;
    EXPECT_EQ(got->height, c.height) << c.what;
    EXPECT_EQ(got->scale, double(c.width) / c.rect.width) << c.what;
    EXPECT_EQ(got->bounds, c.rect) << c.what;
    EXPECT_EQ(got->pad_left + got->pad_top, 0u) << c.what;
    EXPECT_TRUE(got->regular(1)) << c.what;
  }
}

}  // namespace
}  // namespace recorder_core::capture::screen_capture_kit
