#include "recorder_core/capture/secure.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "recorder_core/capture/element/internal/test_desk.hpp"
#include "recorder_core/capture/secure/platform.hpp"
#include "recorder_core/capture/secure/platform/fake.hpp"

namespace recorder_core::capture::secure {
namespace {

using element::Rect;
using element::testing::Desk;

constexpr std::int32_t kOwn = 1;
constexpr std::int32_t kPressed = 10;
constexpr std::int32_t kFront = 20;

// Reads of one app's elements take 20 ms each.
class SlowDesk final : public element::platform::FakeDesk {
 public:
  SlowDesk(base::clock::VirtualClock& clock, std::int32_t slow) : FakeDesk(clock), clock_(clock), slow_(slow) {}
  std::optional<std::vector<element::platform::Raw>> copy_many(const Ax& element,
                                                               std::span<const std::string_view> names) override {
    if (pid_of(element) == slow_) clock_.advance(std::chrono::milliseconds(20));
    return FakeDesk::copy_many(element, names);
  }

 private:
  base::clock::VirtualClock& clock_;
  std::int32_t slow_;
};

class WalkerTest : public ::testing::Test {
 protected:
  Ax window(std::int32_t pid, Rect r) {
    return desk_.node("AXWindow", {Desk::frame_pos(r.x, r.y), Desk::frame_size(r.width, r.height)}, std::nullopt,
                      pid);
  }
  Ax field(const Ax& parent, std::string role, Rect r, std::optional<std::string> subrole = std::nullopt) {
    std::vector<std::pair<std::string, element::platform::Raw>> attrs{Desk::frame_pos(r.x, r.y),
                                                                      Desk::frame_size(r.width, r.height)};
    if (subrole) attrs.emplace_back("AXSubrole", *subrole);
    return desk_.node(std::move(role), std::move(attrs), parent, pid_of(parent));
  }
  std::int32_t pid_of(const Ax& e) { return *desk_.fake->pid_of(e); }
  Fields walk(const WalkTarget& what) {
    return fields_at(what, Sight{screen_, kOwn, [this] { return focused_app_; }, clock_});
  }

  base::clock::VirtualClock clock_{1'700'000'000'000};
  Desk desk_{clock_};
  platform::FakeScreen screen_;
  std::optional<std::int32_t> focused_app_ = kFront;
};

TEST_F(WalkerTest, APointOnNoWindowWalksOnlyTheFocusedWindows) {
  const Ax under = window(kPressed, {0, 0, 100, 100});
  const Ax other = window(kPressed, {200, 0, 100, 100});
  field(under, "AXSecureTextField", {10, 10, 50, 10});
  field(other, "AXSecureTextField", {210, 10, 50, 10});
  const Ax front = window(kFront, {0, 200, 100, 100});
  field(front, "AXTextField", {10, 210, 50, 10});
  screen_.set_windows(kPressed, {under, other});
  screen_.set_focused(kFront, front);

  const Fields off = walk(AtPress{std::nullopt, kPressed, 500, 500});
  EXPECT_EQ(off, (Fields{.secure = {}, .fields = {{10, 210, 50, 10}}, .complete = true}))
      << "the pressed app's unfocused windows are not walked";

  const Fields on = walk(AtPress{std::nullopt, kPressed, 250, 50});
  EXPECT_EQ(on.secure, (std::vector<Rect>{{210, 10, 50, 10}}));
  EXPECT_EQ(on.fields, (std::vector<Rect>{{210, 10, 50, 10}, {10, 210, 50, 10}})) << "window roots first";
}

TEST_F(WalkerTest, ThisProgramsWindowsAreNeverWalked) {
  const Ax own = window(kOwn, {0, 0, 100, 100});
  field(own, "AXSecureTextField", {10, 10, 50, 10});
  screen_.set_windows(kOwn, {own});
  screen_.set_focused(kOwn, own);
  focused_app_ = kOwn;
  EXPECT_EQ(walk(AtPress{std::nullopt, kOwn, 50, 50}), Fields{}) << "no roots: nothing found, not complete";
  EXPECT_EQ(walk(FocusedApp{kOwn}), Fields{});
  EXPECT_EQ(walk(AtPress{kOwn, kOwn, 50, 50}), Fields{});
}

TEST_F(WalkerTest, AWindowReachedTwiceIsWalkedOnce) {
  const Ax w = window(kPressed, {0, 0, 100, 100});
  field(w, "AXTextField", {10, 10, 50, 10}, "AXSecureTextField");
  screen_.set_windows(kPressed, {w});
  screen_.set_focused(kPressed, w);
  focused_app_ = kPressed;
  const Fields found = walk(AtPress{std::nullopt, kPressed, 50, 50});
  EXPECT_EQ(found, (Fields{.secure = {{10, 10, 50, 10}}, .fields = {{10, 10, 50, 10}}, .complete = true}))
      << "a text field with the secure subrole counts as secure";
}

TEST_F(WalkerTest, TheKeyboardsAppComesBeforeTheFocusedOne) {
  constexpr std::int32_t kKeyboard = 30;
  const Ax typing = window(kKeyboard, {0, 0, 10, 10});
  field(typing, "AXSecureTextField", {1, 1, 2, 2});
  const Ax front = window(kFront, {0, 0, 10, 10});
  field(front, "AXSecureTextField", {5, 5, 2, 2});
  const Ax pressed = window(kPressed, {0, 0, 10, 10});
  field(pressed, "AXComboBox", {7, 7, 2, 2});
  screen_.set_focused(kKeyboard, typing);
  screen_.set_focused(kFront, front);
  screen_.set_focused(kPressed, pressed);
  EXPECT_EQ(walk(AtPress{kKeyboard, kPressed, 500, 500}).fields, (std::vector<Rect>{{1, 1, 2, 2}, {7, 7, 2, 2}}));
  EXPECT_EQ(walk(FocusedApp{kPressed}).fields, (std::vector<Rect>{{5, 5, 2, 2}, {7, 7, 2, 2}}));
}

TEST_F(WalkerTest, EntryFieldsAreLeavesAndUnreadableElementsAreSkipped) {
  const Ax w = window(kFront, {0, 0, 100, 100});
  const Ax area = field(w, "AXTextArea", {0, 0, 100, 50});
  field(area, "AXSecureTextField", {10, 10, 50, 10});  // inside a text area: never reached
  const Ax unreadable = desk_.fake->add({.pid = kFront, .attributes = {}});
  desk_.adopt(w, unreadable);
  const Ax group = desk_.node("AXGroup", {}, w, kFront);
  field(group, "AXSecureTextField", {10, 60, 50, 10});
  field(group, "AXSecureTextField", {10, 80, 50, std::nan("")});
  const Ax sizeless = desk_.node("AXTextField", {Desk::frame_pos(1, 1)}, group, kFront);
  (void)sizeless;
  screen_.set_focused(kFront, w);
  const Fields found = walk(FocusedApp{std::nullopt});
  EXPECT_EQ(found.secure.size(), 2u);
  EXPECT_EQ(found.secure[0], (Rect{10, 60, 50, 10}));
  EXPECT_EQ(found.fields.size(), 3u) << "the text area, then the two secure fields; no rectangle for the sizeless";
  EXPECT_FALSE(found.complete) << "an element whose role could not be read";
}

TEST_F(WalkerTest, AtMost600ElementsAreReadPerRootBreadthFirst) {
  const Ax w = window(kFront, {0, 0, 100, 100});
  // 1 + 20 groups + 20 × 40 leaves: element 600 in breadth-first order is leaf 579.
  std::vector<Ax> groups;
  for (int g = 0; g < 20; ++g) groups.push_back(desk_.node("AXGroup", {}, w, kFront));
  int n = 21;
  for (const Ax& g : groups)
    for (int i = 0; i < 40; ++i) {
      ++n;
      if (n == 600 || n == 601) {
        field(g, "AXSecureTextField", {double(n), 0, 1, 1});
      } else {
        desk_.node("AXStaticText", {}, g, kFront);
      }
    }
  screen_.set_focused(kFront, w);
  const std::size_t before = desk_.fake->reads();
  const Fields found = walk(FocusedApp{std::nullopt});
  EXPECT_EQ(desk_.fake->reads() - before, 600u);
  EXPECT_EQ(found.secure, (std::vector<Rect>{{600, 0, 1, 1}})) << "the 600th is read, the 601st is not";
  EXPECT_FALSE(found.complete);
}

TEST(Walker, ASlowRootDoesNotTakeTheNextRootsTime) {
  base::clock::VirtualClock clock{1'700'000'000'000};
  auto slow = std::make_shared<SlowDesk>(clock, kPressed);
  auto scoped = element::platform::desk_seam().scoped(slow);
  auto node = [&](std::int32_t pid, std::string role, std::optional<Ax> parent, Rect r) {
    element::platform::FakeNode n{.pid = pid, .attributes = {}};
    n.attributes.emplace("AXRole", std::move(role));
    n.attributes.emplace("AXPosition", element::platform::RawPoint{r.x, r.y});
    n.attributes.emplace("AXSize", element::platform::RawSize{r.width, r.height});
    Ax ax = slow->add(std::move(n));
    if (parent) slow->set(*parent, "AXChildren", element::platform::RawList{{ax}});
    return ax;
  };
  // A deep chain under the slow root: 20 ms a read runs past 150 ms long before its end.
  const Ax slow_root = node(kPressed, "AXWindow", std::nullopt, {0, 0, 100, 100});
  Ax at = slow_root;
  for (int i = 0; i < 20; ++i) at = node(kPressed, "AXGroup", at, {0, 0, 1, 1});
  node(kPressed, "AXSecureTextField", at, {1, 1, 1, 1});
  const Ax quick = node(kFront, "AXWindow", std::nullopt, {0, 0, 100, 100});
  node(kFront, "AXSecureTextField", quick, {2, 2, 2, 2});
  platform::FakeScreen screen;
  screen.set_focused(kPressed, slow_root);
  screen.set_focused(kFront, quick);
  const Fields found = fields_at(FocusedApp{kFront}, Sight{screen, kOwn, [] { return kPressed; }, clock});
  EXPECT_EQ(found.secure, (std::vector<Rect>{{2, 2, 2, 2}}));
  EXPECT_FALSE(found.complete);
}

TEST_F(WalkerTest, OnlyThePressedAppsFirstEightWindowsAreTried) {
  std::vector<Ax> windows;
  for (int i = 0; i < 9; ++i) {
    windows.push_back(window(kPressed, {0, 0, 100, 100}));
    field(windows.back(), "AXTextField", {double(i), 0, 1, 1});
  }
  screen_.set_windows(kPressed, windows);
  focused_app_.reset();
  EXPECT_EQ(walk(AtPress{std::nullopt, kPressed, 50, 50}).fields.size(), 8u);
}

TEST_F(WalkerTest, LiesUnderIsHalfOpenAndNeedsAPositionAndASize) {
  const Ax w = window(kFront, {10, 20, 30, 40});
  const Ax no_size = desk_.node("AXWindow", {Desk::frame_pos(0, 0)});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* why;
    double x, y;
    bool want;
  };
  const std::vector<Case> cases = {
      {"top-left corner", 10, 20, true},   {"inside", 39.9, 59.9, true},  {"right edge", 40, 30, false},
      {"bottom edge", 20, 60, false},      {"left of it", 9.9, 30, false}, {"not a number", nan, 30, false},
      {"not a number down", 20, nan, false},
  };
  for (const auto& c : cases) EXPECT_EQ(lies_under(w, c.x, c.y), c.want) << c.why;
  EXPECT_FALSE(lies_under(no_size, 0, 0));
}

TEST_F(WalkerTest, TheSystemScreenReadsTheAppsWindows) {
  const Ax app = desk_.node("AXApplication", {}, std::nullopt, kFront);
  desk_.fake->app_element(kFront, app);
  const Ax a = window(kFront, {0, 0, 1, 1});
  const Ax b = window(kFront, {0, 0, 2, 2});
  desk_.fake->set(app, "AXWindows", element::platform::RawList{{a, std::nullopt, b}});
  desk_.fake->set(app, "AXFocusedWindow", b);
  platform::System system;
  EXPECT_EQ(system.windows(kFront), (std::vector<Ax>{a, b}));
  EXPECT_EQ(system.focused_window(kFront), b);
  EXPECT_TRUE(system.windows(kPressed).empty());
  EXPECT_FALSE(system.focused_window(kPressed));
  desk_.fake->set(app, "AXWindows", std::string("not a list"));
  desk_.fake->set(app, "AXFocusedWindow", std::string("not an element"));
  EXPECT_TRUE(system.windows(kFront).empty());
  EXPECT_FALSE(system.focused_window(kFront));
}

TEST(Fields, ExtendKeepsCompleteOnlyWhenBothWere) {
  Fields a{.secure = {{1, 1, 1, 1}}, .fields = {{1, 1, 1, 1}}, .complete = true};
  a.extend(Fields{.secure = {}, .fields = {{2, 2, 2, 2}}, .complete = true});
  EXPECT_EQ(a, (Fields{.secure = {{1, 1, 1, 1}}, .fields = {{1, 1, 1, 1}, {2, 2, 2, 2}}, .complete = true}));
  a.extend(Fields{});
  EXPECT_FALSE(a.complete);
}

}  // namespace
}  // namespace recorder_core::capture::secure
