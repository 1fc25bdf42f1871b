#include "recorder_core/locate.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "recorder_core/capture/element/internal/test_desk.hpp"
#include "recorder_core/pane_card.hpp"

namespace recorder_core::locate {
namespace {

using namespace std::chrono_literals;
using capture::element::platform::Raw;
using capture::element::platform::RawPoint;
using capture::element::testing::Desk;
using Attrs = std::vector<std::pair<std::string, Raw>>;

constexpr std::int32_t kSettings = 500;
const Rect kFrame{100, 100, 700, 500};

Attrs at(Rect r, Attrs more = {}) {
  more.emplace_back(Desk::frame_pos(r.x, r.y));
  more.emplace_back(Desk::frame_size(r.width, r.height));
  return more;
}

// The settings app: one window at kFrame, its rows in a scroll area.
struct Settings {
  Desk elements;
  base::clock::VirtualClock clock;
  System screen;
  Ax app = *elements.fake->application(kSettings);
  Ax window = elements.node("AXWindow", at(kFrame), app, kSettings);
  Ax list = elements.node("AXScrollArea", at({300, 150, 400, 300}), window, kSettings);
  const std::vector<std::string> names = cleaned(std::vector<std::string>{"  Travoline\nOrlumo ", "   "});

  Settings() { elements.fake->set(app, "AXWindows", capture::element::platform::RawList{{window}}); }

  Ax node(std::string role, Attrs attrs, const Ax& parent) {
    return elements.node(std::move(role), std::move(attrs), parent, kSettings);
  }
  // A row: its name and its switch, on or off.
  Ax row(const Ax& parent, std::string name, bool on, Rect place) {
    auto r = node("AXRow", at({300, place.y - 4, 400, 34}), parent);
    node("AXStaticText", at({310, place.y, 200, 24}, {{"AXValue", std::move(name)}}), r);
    return node("AXCheckBox", at(place, {{"AXSubrole", std::string("AXSwitch")}, {"AXValue", on}}), r);
  }
  Wanted wanted(std::int32_t number = 1, Rect frame = kFrame) {
    return Wanted{.frame = frame, .pid = kSettings, .number = number, .walk = true};
  }
  std::optional<Located> step(Seeker& seeker, std::optional<Wanted> w) {
    return seeker.step(screen, w, names, clock, [] { return false; });
  }
  std::size_t walks() const { return elements.fake->asked(window, "AXChildren"); }
};

const Rect kSwitch{640, 200, 40, 24};

TEST(Locator, NamesAreCleanedAsLabels) {
  Settings s;
  EXPECT_EQ(s.names, std::vector<std::string>{"Travoline Orlumo"});
}

TEST(Locator, TheWindowIsTheOneWithinTwoPointsOfTheWantedFrame) {
  struct Case {
    double off;
    bool found;
  };
  for (const Case c : {Case{2.0, true}, Case{-2.0, true}, Case{2.5, false}}) {
    SCOPED_TRACE(c.off);
    Settings s;
    s.row(s.list, "Travoline Orlumo", true, kSwitch);
    const Rect frame{kFrame.x + c.off, kFrame.y + c.off, kFrame.width + c.off, kFrame.height + c.off};
    auto window = s.screen.window(kSettings, s.wanted(1, frame));
    EXPECT_EQ(window.has_value(), c.found);
    Seeker seeker;
    EXPECT_EQ(s.step(seeker, s.wanted(1, frame)).has_value(), c.found);
  }
}

TEST(Locator, TheNamedRowsSwitchIsReportedVisibleAndOn) {
  Settings s;
  s.row(s.list, "Bluetooth", false, {640, 160, 40, 24});
  s.row(s.list, "Travoline Orlumo", true, kSwitch);
  Seeker seeker;
  auto located = s.step(seeker, s.wanted(7));
  ASSERT_TRUE(located.has_value());
  EXPECT_EQ(*located, (Located{.number = 7, .rect = kSwitch, .visibility = Visibility::visible, .off = false,
                               .changes = 1}));
}

TEST(Locator, TwoRowsOfOneNameBackOffOneTwoFourEightEight) {
  Settings s;
  s.row(s.list, "Travoline Orlumo", true, kSwitch);
  s.row(s.list, "Travoline Orlumo", false, {640, 240, 40, 24});
  Seeker seeker;
  std::vector<double> walked_at;
  const auto start = s.clock.now();
  for (int tick = 0; tick <= 240; ++tick) {
    const auto before = s.walks();
    EXPECT_FALSE(s.step(seeker, s.wanted()).has_value());
    if (s.walks() > before) walked_at.push_back(std::chrono::duration<double>(s.clock.now() - start).count());
    s.clock.advance(100ms);
  }
  ASSERT_EQ(walked_at.size(), 6U);
  const double expected[] = {0, 1, 3, 7, 15, 23};
  for (std::size_t i = 0; i < walked_at.size(); ++i) EXPECT_NEAR(walked_at[i], expected[i], 1e-6) << i;
}

TEST(Locator, ScrolledOutAndBackWithoutANewWalk) {
  struct Case {
    std::string what;
    Raw out_of_view;  // where the switch reads while scrolled out
    Rect reported;
  };
  const Case cases[] = {
      {"placed below the scroll area", RawPoint{640, 520}, {640, 520, 40, 24}},
      // As the toolkit reads a control that is not showing: a size but no position.
      {"with no position", capture::element::platform::RawError{}, kSwitch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Settings s;
    auto on = s.row(s.list, "Travoline Orlumo", true, kSwitch);
    Seeker seeker;
    ASSERT_TRUE(s.step(seeker, s.wanted()).has_value());
    const auto walks = s.walks();

    s.elements.fake->set(on, "AXPosition", c.out_of_view);
    s.clock.advance(600ms);
    auto out = s.step(seeker, s.wanted());
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->visibility, Visibility::scrolled_out);
    EXPECT_EQ(out->rect, c.reported);

    s.elements.fake->set(on, "AXPosition", RawPoint{kSwitch.x, kSwitch.y});
    s.clock.advance(300ms);
    // Not due yet: the last result as it stood.
    EXPECT_EQ(s.step(seeker, s.wanted())->visibility, Visibility::scrolled_out);
    s.clock.advance(300ms);
    auto back = s.step(seeker, s.wanted());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->visibility, Visibility::visible);
    EXPECT_EQ(back->rect, kSwitch);
    EXPECT_EQ(back->changes, 1U);
    EXPECT_EQ(s.walks(), walks);
  }
}

TEST(Locator, ASwitchTurnedOffAndOneThatWentAway) {
  Settings s;
  auto on = s.row(s.list, "Travoline Orlumo", true, kSwitch);
  Seeker seeker;
  ASSERT_FALSE(s.step(seeker, s.wanted())->off);
  s.elements.fake->set(on, "AXValue", false);
  s.clock.advance(600ms);
  EXPECT_TRUE(s.step(seeker, s.wanted())->off);
  // Gone with its row: nothing of it reads; the row found again is another element.
  auto old_row = std::get<Ax>(*s.elements.fake->copy_one(on, "AXParent"));
  s.elements.fake->set(old_row, "AXRole", capture::element::platform::RawError{});
  s.elements.fake->set(on, "AXRole", capture::element::platform::RawError{});
  s.row(s.list, "Travoline Orlumo", true, {640, 260, 40, 24});
  s.clock.advance(600ms);
  auto next = s.step(seeker, s.wanted());
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->rect, (Rect{640, 260, 40, 24}));
  EXPECT_EQ(next->changes, 2U);
}

TEST(Locator, ANewTargetNumberStartsAgain) {
  Settings s;
  s.row(s.list, "Travoline Orlumo", true, kSwitch);
  Seeker seeker;
  ASSERT_EQ(s.step(seeker, s.wanted(1))->number, 1);
  const auto walks = s.walks();
  auto renewed = s.step(seeker, s.wanted(2));
  ASSERT_TRUE(renewed.has_value());
  EXPECT_EQ(renewed->number, 2);
  EXPECT_EQ(s.walks(), walks + 1);
  EXPECT_FALSE(s.step(seeker, std::nullopt).has_value());
}

TEST(Locator, OnlyTheContentSideOfASplitGroupIsWalked) {
  Settings s;
  auto split = s.node("AXSplitGroup", at(kFrame), s.window);
  auto sidebar = s.node("AXGroup", {}, split);
  s.row(sidebar, "Travoline Orlumo", true, {120, 200, 40, 24});
  s.node("AXSplitter", {}, split);
  auto content = s.node("AXScrollArea", at({300, 150, 400, 300}), split);
  s.row(content, "Travoline Orlumo", false, kSwitch);
  Seeker seeker;
  auto located = s.step(seeker, s.wanted());
  ASSERT_TRUE(located.has_value());
  EXPECT_EQ(located->rect, kSwitch);
  EXPECT_TRUE(located->off);
}

// Time that moves on every reading, as a long walk would.
class TickingClock final : public base::clock::Clock {
 public:
  base::clock::Instant now() const override { return start_ + (ticks_++) * 2ms; }
  std::int64_t wall_ms() const override { return 0; }
  void sleep_until(base::clock::Instant) override {}
  bool wait_until(std::unique_lock<std::mutex>&, std::condition_variable_any&, base::clock::Instant) override {
    return false;
  }

 private:
  base::clock::Instant start_{};
  mutable std::int64_t ticks_ = 0;
};

TEST(Locator, AWalkIsBoundedByCountTimeAndDepth) {
  struct Case {
    std::string what;
    int groups, per_group;  // elements met before the row
    int depth;              // groups the row is nested in
    bool ticking;
    bool found;
  };
  const Case cases[] = {
      {"1,373 elements first", 28, 49, 0, false, true},
      {"1,520 elements first", 31, 49, 0, false, false},
      {"a walk of 1,000 elements at 2 ms each", 20, 49, 0, true, false},
      {"a walk of 500 elements at 2 ms each", 10, 49, 0, true, true},
      {"the row's switch at depth 23", 0, 0, 21, false, true},
      {"the row's switch at depth 24", 0, 0, 22, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Settings s;
    for (int g = 0; g < c.groups; ++g) {
      auto group = s.node("AXGroup", {}, s.window);
      for (int i = 1; i < c.per_group; ++i) s.node("AXGroup", {}, group);
    }
    Ax parent = s.window;
    for (int d = 0; d < c.depth; ++d) parent = s.node("AXGroup", {}, parent);
    s.row(parent, "Travoline Orlumo", true, kSwitch);
    Seeker seeker;
    TickingClock ticking;
    auto located = seeker.step(s.screen, s.wanted(), s.names,
                               c.ticking ? static_cast<const base::clock::Clock&>(ticking) : s.clock,
                               [] { return false; });
    EXPECT_EQ(located.has_value(), c.found);
  }
}

struct Finding : ::testing::Test {
  Settings s;
  ~Finding() override { ++pane_card::WATCH; }
  // Moves the virtual clock on whenever the finder's thread sleeps, until `ready`.
  template <class F>
  bool passes_until(F ready) {
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < until) {
      if (ready()) return true;
      if (s.clock.sleepers() > 0) s.clock.advance(40ms);
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
};

TEST_F(Finding, TheFinderPublishesForTheWantedNumberOnly) {
  s.row(s.list, "Travoline Orlumo", true, kSwitch);
  Finder finder({"Travoline Orlumo"}, pane_card::WATCH.load(), s.clock, std::make_shared<System>());
  EXPECT_FALSE(finder.switch_(s.wanted(1)).has_value());
  ASSERT_TRUE(passes_until([&] { return finder.switch_(s.wanted(1)).has_value(); }));
  EXPECT_EQ(finder.switch_(s.wanted(1))->rect, kSwitch);
  // Another number: none at once, the old result is not reported for it.
  EXPECT_FALSE(finder.switch_(s.wanted(2)).has_value());
  ASSERT_TRUE(passes_until([&] { return finder.switch_(s.wanted(2)).has_value(); }));
  EXPECT_EQ(finder.switch_(s.wanted(2))->number, 2);
}

TEST_F(Finding, TheMatchedNameIsCountedAmongTheNamesGiven) {
  s.row(s.list, "Orlumo", true, kSwitch);
  // The first name cleans to nothing and is not looked for, yet still counts.
  Finder finder({"   ", "Travoline Orlumo", "Orlumo"}, pane_card::WATCH.load(), s.clock, std::make_shared<System>());
  ASSERT_TRUE(passes_until([&] { return finder.switch_(s.wanted()).has_value(); }));
  EXPECT_EQ(finder.switch_(s.wanted())->name, 2U);
}

TEST_F(Finding, TypingInTheSearchFieldShowsAfterThePass) {
  auto field = s.node("AXTextField", {{"AXSubrole", std::string("AXSearchField")}}, s.window);
  Finder finder({"Travoline Orlumo"}, pane_card::WATCH.load(), s.clock, std::make_shared<System>());
  finder.switch_(s.wanted());
  ASSERT_TRUE(passes_until([&] { return s.walks() > 0; }));
  EXPECT_FALSE(finder.typing());
  s.elements.fake->set(s.app, "AXFocusedUIElement", field);
  EXPECT_TRUE(passes_until([&] { return finder.typing(); }));
}

TEST_F(Finding, TheFinderEndsWhenTheWatchMovesOn) {
  s.row(s.list, "Travoline Orlumo", true, kSwitch);
  Finder finder({"Travoline Orlumo"}, pane_card::WATCH.load(), s.clock, std::make_shared<System>());
  ++pane_card::WATCH;
  s.clock.advance(40ms);
  finder.switch_(s.wanted());
  for (int i = 0; i < 5; ++i) s.clock.advance(40ms);
  EXPECT_FALSE(finder.switch_(s.wanted()).has_value());
}

}  // namespace
}  // namespace recorder_core::locate
