#include <gtest/gtest.h>

#include "recorder_core/capture/frame.hpp"
#include "recorder_core/capture/screen_capture_kit/platform/fake.hpp"
#include "recorder_core/capture/target.hpp"
#include "recorder_core/capture/windows/platform/fake.hpp"

namespace recorder_core::capture::frame {
namespace {

using screen_capture_kit::platform::FakeContentSystem;
using screen_capture_kit::platform::ShareableContent;
using windows::Listed;
using windows::platform::Entry;
using windows::platform::FakeWindowServer;
using R = target::Resolved;
using Kind = CaptureError::Kind;

// Three displays: two side by side, one below the first. App 7 has a window across the two
// side by side.
ShareableContent content() {
  ShareableContent c;
  c.displays = {{1, {0, 0, 1440, 900}}, {2, {1440, 0, 1920, 1080}}, {3, {0, 900, 1440, 900}}};
  c.windows = {{40, 7, {1000, 100, 1000, 500}}, {41, 7, {100, 100, 200, 200}}, {42, 8, {0, 0, 50, 50}}};
  c.applications = {{7, "com.example.seven"}, {8, "com.example.eight"}};
  return c;
}

Listed listed(std::uint32_t number, std::int32_t pid, DisplayBounds b = {0, 0, 100, 100}) {
  return {number, pid, 0, b};
}
std::vector<Entry> entries(const std::vector<Listed>& windows) {
  std::vector<Entry> out;
  for (const Listed& w : windows)
    out.push_back(FakeWindowServer::entry(w.number, w.pid, w.layer, w.bounds.x, w.bounds.y, w.bounds.width,
                                          w.bounds.height));
  return out;
}
std::vector<std::uint32_t> numbers(const std::vector<Listed>& windows) {
  std::vector<std::uint32_t> out;
  for (const Listed& w : windows) out.push_back(w.number);
  return out;
}

// The fakes answer at once; the target in use is put back to the whole screen afterwards.
struct Grabbing {
  std::shared_ptr<FakeContentSystem> system = std::make_shared<FakeContentSystem>();
  base::Seam<screen_capture_kit::platform::ContentSystem>::Scoped scoped_system =
      screen_capture_kit::platform::system_seam().scoped(system);
  std::shared_ptr<FakeWindowServer> server = std::make_shared<FakeWindowServer>();
  base::Seam<windows::platform::WindowServer>::Scoped scoped_server =
      windows::platform::server_seam().scoped(server);
  const std::vector<Listed> stack = {listed(40, 7, {1000, 100, 1000, 500}), listed(41, 7), listed(42, 8)};

  explicit Grabbing(R target) {
    system->set_content(content());
    server->set_on_screen(entries(stack));
    use(target);
  }
  ~Grabbing() { use({}); }
  static void use(R target) {
    std::lock_guard lock(target::IN_USE.mutex);
    target::IN_USE.target = target;
  }
};

TEST(FrameGrabbing, ShotsOfTheTargetInUseAtThePress) {
  struct Case {
    const char* what;
    R target;
    Hints hints;
    double x;
    double y;
    std::expected<DisplayBounds, CaptureError> bounds;
  };
  const std::vector<Case> cases = {
      {"the screen, inside the first display", {}, {}, 100, 100, DisplayBounds{0, 0, 1440, 900}},
      {"the screen, on the first display's right edge",
       {},
       {},
       1440,
       100,
       DisplayBounds{1440, 0, 1920, 1080}},
      {"the screen, on the first display's bottom edge", {}, {}, 100, 900, DisplayBounds{0, 900, 1440, 900}},
      {"the screen, on the last right edge",
       {},
       {},
       3360,
       100,
       std::unexpected(CaptureError{Kind::NoDisplay, ""})},
      {"one display", {R::OnDisplay{}}, {}, 2000, 100, DisplayBounds{1440, 0, 1920, 1080}},
      {"a window across two, pressed on the left",
       {R::Window{40, 7}},
       {},
       1200,
       300,
       DisplayBounds{1000, 100, 440, 500}},
      {"a window across two, pressed on the right",
       {R::Window{40, 7}},
       {},
       1500,
       300,
       DisplayBounds{1440, 100, 560, 500}},
      {"a window gone from the screen",
       {R::Window{43, 7}},
       {},
       100,
       100,
       std::unexpected(CaptureError{Kind::NotFound, ""})},
      {"a window whose part on the display is a half-point sliver",
       {R::Window{40, 7}},
       {.window_bounds = DisplayBounds{1439.6, 100, 10, 500}},
       1000,
       300,
       std::unexpected(CaptureError{Kind::NoSize, "the window reports no size"})},
      {"an app", {R::App{7}}, {}, 100, 100, DisplayBounds{0, 0, 1440, 900}},
      {"an app not running", {R::App{9}}, {}, 100, 100, std::unexpected(CaptureError{Kind::NotFound, ""})},
      {"this program",
       {R::App{windows::own_pid()}},
       {},
       100,
       100,
       std::unexpected(CaptureError{Kind::Failed, "this app is never recorded"})},
  };
  for (const Case& c : cases) {
    Grabbing g(c.target);
    auto got = grab_at(c.hints, c.x, c.y);
    if (!c.bounds) {
      ASSERT_FALSE(got) << c.what;
      EXPECT_EQ(got.error(), c.bounds.error()) << c.what;
      continue;
    }
    ASSERT_TRUE(got) << c.what << ": " << got.error().message;
    EXPECT_EQ(got->bounds, *c.bounds) << c.what;
    EXPECT_EQ(got->width, std::uint32_t(c.bounds->width)) << c.what;
    EXPECT_EQ(got->pixels.size(), std::size_t(got->width) * got->height * 4) << c.what;
    EXPECT_FALSE(got->regular(7)) << c.what;  // the target's own test of regular apps
  }
}

TEST(FrameGrabbing, ShownAroundListsTheTargetsWindowsGoneSinceTheShotThenThoseShown) {
  struct Case {
    const char* what;
    R target;
    std::vector<Listed> before;
    std::vector<Listed> after;
    std::vector<std::uint32_t> shown;
    std::vector<std::uint32_t> shown_around;
  };
  const std::vector<Case> cases = {
      {"the screen: every window",
       {},
       {listed(1, 7), listed(2, 8), listed(3, 7)},
       {listed(3, 7), listed(4, 8)},
       {3, 4},
       {1, 2, 3, 4}},
      {"an app: its windows only",
       {R::App{7}},
       {listed(1, 7), listed(2, 8), listed(3, 7)},
       {listed(3, 7), listed(4, 8), listed(5, 7)},
       {3, 5},
       {1, 3, 5}},
      {"nothing shown after: the windows before",
       {R::App{7}},
       {listed(1, 7), listed(3, 7)},
       {listed(2, 8)},
       {},
       {1, 3}},
      {"the same windows before and after",
       {},
       {listed(1, 7), listed(2, 8)},
       {listed(1, 7), listed(2, 8)},
       {1, 2},
       {1, 2}},
      {"a window: the window and those kept with it",
       {R::Window{40, 7}},
       {listed(41, 7), listed(40, 7, {1000, 100, 1000, 500})},
       {listed(40, 7, {1000, 100, 1000, 500}), listed(41, 7)},
       {40},
       {40}},
  };
  for (const Case& c : cases) {
    Grabbing g(c.target);
    g.server->set_on_screen(entries(c.before));
    // The window list changes while the picture is taken.
    g.system->then_shoot({.image = [&](const screen_capture_kit::platform::Configuration& configuration) {
      g.server->set_on_screen(entries(c.after));
      return FakeContentSystem::drawn(configuration);
    }});
    auto got = grab_at({}, 1200, 300);
    ASSERT_TRUE(got) << c.what << ": " << got.error().message;
    EXPECT_EQ(numbers(got->shown), c.shown) << c.what;
    EXPECT_EQ(numbers(got->shown_around), c.shown_around) << c.what;
  }
}

TEST(FrameGrabbing, ShownInKeepsTheTargetsWindowsInListOrder) {
  const std::vector<Listed> stack = {listed(5, 7), listed(6, 8), listed(7, 7), listed(7, 9)};
  EXPECT_EQ(numbers(shown_in({}, stack)), (std::vector<std::uint32_t>{5, 6, 7, 7}));
  EXPECT_EQ(numbers(shown_in({R::App{7}}, stack)), (std::vector<std::uint32_t>{5, 7}));
  EXPECT_EQ(numbers(shown_in({R::Window{7, 9}}, stack)), (std::vector<std::uint32_t>{7, 7}));
  EXPECT_EQ(numbers(shown_in({R::Window{6, 7}}, stack)),
            (std::vector<std::uint32_t>{}));  // number and owner must match
}

}  // namespace
}  // namespace recorder_core::capture::frame
