// The spotlight: its masks and the card's place as pure geometry, the dims over the in-memory
// surface, and the Escape key's hold over the headless shell's in-memory grabs.
#include "recorder_core/spotlight.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "recorder_core/capture/displays/platform/fake.hpp"
#include "recorder_core/pane_card.hpp"
#include "recorder_core/spotlight/platform.hpp"
#include "recorder_core/spotlight/platform/fake.hpp"
#include "shell/global_shortcut.hpp"
#include "shell/platform/headless.hpp"
#include "shell/platform/headless_global_shortcut.hpp"

namespace recorder_core::spotlight {
namespace {

using namespace std::chrono_literals;
using geometry::Display;
using geometry::Mask;
using geometry::Rect;
using geometry::Shape;

const Rect kMain{0, 0, 1440, 900};
const Rect kLeft{-1920, 0, 1920, 1080};

TEST(SpotlightMasks, CutOutAndHaloPerDisplay) {
  struct Case {
    const char* meaning;
    std::vector<Rect> displays;
    Shape spot;
    std::vector<Mask> want;
  };
  const std::vector<Case> cases = {
      {"inside one display: the cut-out and the halo 5.5 points out, bottom-left local",
       {kMain},
       {{100, 100, 40, 20}, 6},
       {{Shape{{100, 780, 40, 20}, 6}, Shape{{94.5, 774.5, 51, 31}, 11.5}, kMain}}},
      {"at the left edge of the only display: the halo keeps 1.5 points inside it",
       {kMain},
       {{0, 400, 40, 20}, 0},
       {{Shape{{0, 480, 40, 20}, 0}, Shape{{1.5, 474.5, 44, 31}, 5.5}, kMain}}},
      {"at the left edge with a display beyond it: the halo runs on into it",
       {kMain, kLeft},
       {{0, 400, 40, 20}, 0},
       {{Shape{{0, 480, 40, 20}, 0}, Shape{{-5.5, 474.5, 51, 31}, 5.5}, kMain},
        {std::nullopt, Shape{{1914.5, 654.5, 51, 31}, 5.5}, kLeft}}},
      {"centre on no display but overlapping one: that display clips the halo",
       {kMain},
       {{1420, 100, 40, 20}, 4},
       {{Shape{{1420, 780, 40, 20}, 4}, Shape{{1414.5, 774.5, 24, 31}, 9.5}, kMain}}},
      {"on no display: no cut-out, and the unclipped halo reaches none",
       {kMain},
       {{2000, 100, 40, 20}, 3},
       {{std::nullopt, std::nullopt, kMain}}},
      {"radius 0 on 10 x 4: the halo's radius is 5.5",
       {kMain},
       {{100, 100, 10, 4}, 0},
       {{Shape{{100, 796, 10, 4}, 0}, Shape{{94.5, 790.5, 21, 15}, 5.5}, kMain}}},
      {"a radius past half the halo: half its height",
       {kMain},
       {{100, 100, 20, 10}, 30},
       {{Shape{{100, 790, 20, 10}, 30}, Shape{{94.5, 784.5, 31, 21}, 10.5}, kMain}}},
      {"no displays: no masks", {}, {{100, 100, 20, 10}, 3}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(geometry::masks(c.displays, c.spot), c.want) << c.meaning;
}

TEST(SpotlightCard, BesideTheWindowOrTheSpotElseAtTheBottomCentre) {
  const Display primary{{0, 0, 1440, 900}, {0, 25, 1440, 875}};
  const Display right{{1440, 0, 1920, 1080}, {1440, 0, 1920, 1050}};
  const Shape control{{694, 294, 52, 36}, 18};
  struct Case {
    const char* meaning;
    std::optional<Shape> spot;
    std::optional<Rect> anchor;
    std::vector<Display> displays;
    Rect want;
  };
  const std::vector<Case> cases = {
      {"no displays", control, std::nullopt, {}, {0, 0, 420, 88}},
      {"no spot: the bottom centre, 12 points above the visible frame's bottom",
       std::nullopt, std::nullopt, {primary, right}, {510, 800, 420, 88}},
      {"room right of the window: 16 points beside it, centred on the control",
       control, Rect{100, 100, 800, 600}, {primary}, {916, 268, 420, 88}},
      {"no window: 16 points right of the spot's margin", control, std::nullopt, {primary}, {769, 268, 420, 88}},
      {"a window as wide as the display: below it", control, Rect{100, 100, 1300, 600}, {primary},
       {510, 716, 420, 88}},
      {"the display whose frame holds the control", Shape{{2000, 500, 40, 20}, 4}, std::nullopt, {primary, right},
       {2063, 466, 420, 88}},
      {"a control on no display: the first one's frame", Shape{{5000, 500, 40, 20}, 4}, std::nullopt,
       {primary, right}, {1008, 543, 420, 88}},
      {"every place collides: the bottom-centre fallback", Shape{{100, 30, 40, 20}, 4}, std::nullopt,
       {{{0, 0, 430, 100}, {0, 0, 430, 100}}}, {12, 12, 420, 88}},
  };
  for (const Case& c : cases) EXPECT_EQ(geometry::card(c.spot, c.anchor, c.displays), c.want) << c.meaning;
}

// A headless app on the test's thread, which is its main thread.
class SpotlightApp : public ::testing::Test {
 protected:
  void SetUp() override {
    fresh();
    headless = shell::platform::Headless::make({});
    shell::Builder b;
    b.plugin(shell::global_shortcut::plugin([](shell::App&, std::string_view) {}));
    app = *b.build(shell::Context{}, headless);
    shell::run(*app, [](shell::App&, const shell::RunEvent&) {});
  }
  void TearDown() override {
    settled();
    fresh();
  }
  // The holds handed over from the main thread are all made (a bounded wait).
  static bool settled() {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (holds_in_flight_for_tests() > 0)
      if (std::chrono::steady_clock::now() > until) return false;
      else std::this_thread::yield();
    return true;
  }
  static void fresh() {
    platform::DIMS.clear();
    std::lock_guard lock(ESCAPE.mutex);
    ESCAPE.state = {};
    HOLDER = 0;
  }
  // Runs `work` on a thread that is not the app's main one.
  static void off_main(const std::function<void()>& work) { std::thread(work).join(); }

  std::shared_ptr<platform::FakeSurface> surface = std::make_shared<platform::FakeSurface>();
  base::Seam<platform::Surface>::Scoped scoped_surface = platform::surface_seam().scoped(surface);
  std::shared_ptr<shell::platform::Headless> headless;
  std::optional<shell::App> app;
};

using SpotlightDims = SpotlightApp;

TEST_F(SpotlightDims, OneDimPerDisplayReusedAndTheExtraOnesOrderedOut) {
  const Mask a{Shape{{10, 10, 5, 5}, 1}, std::nullopt, kMain};
  const Mask b{std::nullopt, std::nullopt, kLeft};
  platform::draw(*app, {a, b});
  EXPECT_EQ(surface->shown(), (std::vector<Mask>{a, b}));
  EXPECT_EQ(surface->log(), (std::vector<std::string>{"made 1", "made 2", "show 1", "show 2"}));

  // Drawn again: the same windows, shown already.
  surface->clear_log();
  const Mask moved{Shape{{20, 10, 5, 5}, 1}, std::nullopt, kMain};
  platform::draw(*app, {moved, b});
  EXPECT_EQ(surface->shown(), (std::vector<Mask>{moved, b}));
  EXPECT_TRUE(surface->log().empty());

  // One display fewer, then none.
  platform::draw(*app, {moved});
  EXPECT_EQ(surface->log(), (std::vector<std::string>{"order out 2"}));
  platform::draw(*app, {});
  EXPECT_EQ(surface->log(), (std::vector<std::string>{"order out 2", "order out 1"}));
  EXPECT_TRUE(surface->shown().empty());
  EXPECT_EQ(platform::DIMS.size(), 2u);

  // Off the main thread nothing happens.
  surface->clear_log();
  off_main([&] { platform::draw(*app, {a, b}); });
  off_main([&] { draw(*app, Shape{{10, 10, 5, 5}, 1}); });
  EXPECT_TRUE(surface->log().empty());
}

TEST_F(SpotlightDims, ListsTheNumbersThatFit32Bits) {
  const std::size_t before = windows().size();
  surface->set_next_number(0xFFFF'FFFFull);
  platform::draw(*app, {Mask{}, Mask{}});
  auto listed = windows();
  ASSERT_EQ(listed.size(), before + 1);
  EXPECT_EQ(listed.back(), 0xFFFF'FFFFu) << "0x1'0000'0000 does not fit and is left out";
  EXPECT_EQ(surface->windows().count(0x1'0000'0000ull), 1u);

  // A surface that makes no window: no dim, nothing listed.
  platform::DIMS.clear();
  surface->refuse(true);
  platform::draw(*app, {Mask{}});
  EXPECT_TRUE(platform::DIMS.empty());
  EXPECT_EQ(windows().size(), before + 1);
}

TEST_F(SpotlightDims, DrawsTheActiveDisplaysAroundTheSpot) {
  auto report = std::make_shared<capture::displays::platform::FakeDisplayReport>();
  auto scoped_report = capture::displays::platform::report_seam().scoped(report);
  report->set_displays({{.number = 1, .bounds = {0, 0, 1440, 900}},
                        {.number = 2, .bounds = {-1920, 0, 1920, 1080}},
                        {.number = 3, .bounds = {0, 900, 800, 600}, .active = false}});
  const Shape spot{{0, 400, 40, 20}, 0};
  draw(*app, spot);
  EXPECT_EQ(surface->shown(), geometry::masks({kMain, kLeft}, spot));
  clear(*app);
  EXPECT_TRUE(surface->shown().empty());
  EXPECT_EQ(platform::DIMS.size(), 2u);
}

// The in-memory grabs, counting the registrations and the threads they came from.
class CountedKeys final : public shell::platform::HeadlessGlobalShortcut {
 public:
  std::expected<void, std::string> register_shortcut(std::string_view shortcut,
                                                     shell::global_shortcut::Pressed pressed) override {
    {
      std::lock_guard lock(mutex);
      ++registrations;
      from = std::this_thread::get_id();
    }
    return HeadlessGlobalShortcut::register_shortcut(shortcut, std::move(pressed));
  }
  std::mutex mutex;
  int registrations = 0;
  std::thread::id from;
};

class SpotlightEscape : public SpotlightApp {
 protected:
  int registrations() {
    std::lock_guard lock(keys->mutex);
    return keys->registrations;
  }
  bool registered() const { return keys->is_registered(kEscapeKey); }
  Escape state() {
    std::lock_guard lock(ESCAPE.mutex);
    return ESCAPE.state;
  }
  std::shared_ptr<CountedKeys> keys = std::make_shared<CountedKeys>();
  base::Seam<shell::global_shortcut::GlobalShortcut>::Scoped scoped_keys =
      shell::global_shortcut::global_shortcut_seam().scoped(keys);
};

TEST_F(SpotlightEscape, HoldsAndLetsGoAsItsHoldersAsk) {
  struct Step {
    std::uint8_t holder;
    bool on;
  };
  struct Case {
    const char* meaning;
    bool refused;
    std::vector<Step> steps;
    std::uint8_t holder;
    bool registered;
    int registrations;
    bool failed;
  };
  const std::vector<Case> cases = {
      {"two holders' on register once", false, {{1, true}, {2, true}}, 2, true, 1, false},
      {"an off by a holder that does not hold it changes nothing", false, {{1, true}, {2, true}, {1, false}}, 2,
       true, 1, false},
      {"the holder's off lets go", false, {{2, true}, {2, false}}, 0, false, 1, false},
      {"an off with no holder clears", false, {{1, false}}, 0, false, 0, false},
      {"a refused grab is not asked again while held", true, {{1, true}, {2, true}}, 2, false, 1, true},
      {"a refused grab is asked again once let go", true, {{1, true}, {1, false}, {2, true}}, 2, false, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    fresh();
    keys = std::make_shared<CountedKeys>();
    auto scoped = shell::global_shortcut::global_shortcut_seam().scoped(keys);
    if (c.refused) keys->refuse(kEscapeKey, "taken");
    for (const Step& s : c.steps) off_main([&] { hold(*app, s.holder, s.on); });
    EXPECT_EQ(holder(), c.holder);
    EXPECT_EQ(registered(), c.registered);
    EXPECT_EQ(registrations(), c.registrations);
    EXPECT_EQ(state().registered, c.registered);
    EXPECT_EQ(state().failed, c.failed);
  }
}

TEST_F(SpotlightEscape, OnTheMainThreadTheHoldIsMadeOnAnotherInTheOrderAsked) {
  hold(*app, 1, true);
  ASSERT_TRUE(settled());
  EXPECT_TRUE(registered());
  {
    std::lock_guard lock(keys->mutex);
    EXPECT_NE(keys->from, std::this_thread::get_id());
  }
  EXPECT_EQ(holder(), 1);
  // Let go at once and taken again by the run, then let go: the last word stands.
  hold(*app, 1, false);
  hold(*app, 2, true);
  hold(*app, 2, false);
  ASSERT_TRUE(settled());
  EXPECT_FALSE(registered());
  EXPECT_EQ(holder(), 0);
  EXPECT_EQ(registrations(), 2);
}

TEST_F(SpotlightEscape, AKeyDownGoesToItsHolderAndAKeyUpDoesNothing) {
  // Holder 1: the card over System Settings ends, and lets the key go.
  off_main([&] { hold(*app, 1, true); });
  std::uint64_t watch = pane_card::WATCH.load();
  escape_key(*app, false);
  EXPECT_EQ(pane_card::WATCH.load(), watch) << "a key-up";
  ASSERT_TRUE(keys->press(kEscapeKey));
  headless->pump();
  EXPECT_EQ(pane_card::WATCH.load(), watch + 1);
  ASSERT_TRUE(settled());
  EXPECT_FALSE(registered());
  EXPECT_EQ(holder(), 0);

  // Holder 2: the guided run hears it; the card is left alone.
  off_main([&] { hold(*app, 2, true); });
  watch = pane_card::WATCH.load();
  ASSERT_TRUE(keys->press(kEscapeKey));
  headless->pump();
  EXPECT_EQ(pane_card::WATCH.load(), watch);
  EXPECT_EQ(holder(), 2);
}

TEST_F(SpotlightEscape, WithoutTheShortcutsPluginTheGrabFails) {
  auto bare = shell::platform::Headless::make({});
  shell::App other = *shell::Builder{}.build(shell::Context{}, bare);
  off_main([&] { hold(other, 1, true); });
  EXPECT_TRUE(state().failed);
  EXPECT_EQ(registrations(), 0);
  off_main([&] { hold(other, 1, false); });
  EXPECT_FALSE(state().failed);
  EXPECT_EQ(holder(), 0);
}

}  // namespace
}  // namespace recorder_core::spotlight
