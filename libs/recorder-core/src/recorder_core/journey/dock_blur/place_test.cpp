#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "recorder_core/journey/dock_blur.hpp"
#include "recorder_core/journey/dock_blur/platform/fake.hpp"
#include "shell/platform/headless.hpp"

namespace recorder_core::journey::dock_blur {
namespace {

using Made = platform::FakePainter::Made;

constexpr const char* kCard = "run-card";

struct Placing {
  std::optional<Rect> dock;
  bool shot_open = false;
};

struct BlurCase {
  const char* name;
  double scale;                  // the card's 800 × 600 points are this many pixels each
  std::vector<Placing> placings;
  std::vector<Made> made;        // every blur, as the last placing left it
};
void PrintTo(const BlurCase& c, std::ostream* os) { *os << c.name; }

constexpr Rect kDock{100, 500, 600, 80};
constexpr Rect kDockFlipped{100, 20, 600, 80};  // 600 - 500 - 80 from the bottom
constexpr Rect kContent{0, 0, 800, 600};

Made dock_blur(std::optional<Rect> frame, bool visible) { return {kCard, kDockRadius, frame, visible, false}; }
Made shot_blur(std::optional<Rect> frame, bool visible) { return {kCard, kShotRadius, frame, visible, false}; }

class DockBlurTest : public ::testing::Test {
 protected:
  DockBlurTest() {
    forget();
    app_ = *shell::Builder{}.build(shell::Context{}, headless_);
    shell::run(*app_, [](shell::App&, const shell::RunEvent&) {});
  }
  ~DockBlurTest() override { forget(); }
  shell::Window card(double scale) {
    shell::WindowConfig config;
    config.label = kCard;
    config.width = 800;
    config.height = 600;
    EXPECT_TRUE(app_->build_window(config).has_value());
    headless_->set_window_place(kCard, shell::WindowPlace{0, 0, 800 * scale, 600 * scale, scale});
    return *app_->window(kCard);
  }

  std::shared_ptr<platform::FakePainter> painter_ = std::make_shared<platform::FakePainter>();
  base::Seam<platform::Painter>::Scoped scoped_painter_ = platform::painter_seam().scoped(painter_);
  std::shared_ptr<shell::platform::Headless> headless_ = shell::platform::Headless::make({});
  std::optional<shell::App> app_;
};

class DockBlurCases : public DockBlurTest, public ::testing::WithParamInterface<BlurCase> {};

TEST_P(DockBlurCases, ShowsMovesAndHidesTheTwoBlurs) {
  const BlurCase& c = GetParam();
  const shell::Window window = card(c.scale);
  for (const Placing& p : c.placings) place(window, p.dock, p.shot_open);
  EXPECT_EQ(painter_->made(), c.made);
}

INSTANTIATE_TEST_SUITE_P(
    Place, DockBlurCases,
    ::testing::Values(
        BlurCase{"TheDockIsBlurredAtItsPlaceFlippedToTheBottom", 1, {{kDock, false}},
                 {dock_blur(kDockFlipped, true)}},
        BlurCase{"PointsNotPixelsOnADenseDisplay", 2, {{kDock, false}}, {dock_blur(kDockFlipped, true)}},
        BlurCase{"NoDockLeavesItsBlurHidden", 1, {{std::nullopt, false}}, {dock_blur(std::nullopt, false)}},
        BlurCase{"TheOpenShotCoversThePageAndHidesTheDocks", 1, {{kDock, true}},
                 {shot_blur(kContent, true), dock_blur(std::nullopt, false)}},
        BlurCase{"ClosingTheShotHidesItsBlurAndBringsTheDocksBack", 1, {{kDock, false}, {kDock, true}, {kDock, false}},
                 {dock_blur(kDockFlipped, true), shot_blur(kContent, false)}},
        BlurCase{"AMovedDockMovesTheSameBlur", 1, {{Rect{0, 0, 10, 10}, false}, {kDock, false}},
                 {dock_blur(kDockFlipped, true)}},
        BlurCase{"ADockThatGoesAwayIsHiddenWhereItWas", 1, {{kDock, false}, {std::nullopt, false}},
                 {dock_blur(kDockFlipped, false)}}),
    [](const ::testing::TestParamInfo<BlurCase>& info) { return std::string(info.param.name); });

TEST_F(DockBlurTest, NothingIsPaintedOffTheMainThreadOrWithoutTheWindowsView) {
  const shell::Window window = card(1);
  std::thread([&] { place(window, kDock, true); }).join();
  EXPECT_TRUE(painter_->made().empty()) << "off the main thread";

  place(shell::Window(headless_, "gone"), kDock, true);
  EXPECT_TRUE(painter_->made().empty()) << "a window that does not exist";

  headless_->fail_questions(kCard, true);
  place(window, kDock, true);
  EXPECT_TRUE(painter_->made().empty()) << "a window whose size cannot be read";
}

TEST_F(DockBlurTest, ACardWindowMadeAnewGetsBlursOfItsOwn) {
  place(card(1), kDock, false);
  ASSERT_TRUE(app_->window(kCard)->close());
  place(card(1), kDock, false);
  const std::vector<Made> made = painter_->made();
  ASSERT_EQ(made.size(), 2u);
  EXPECT_TRUE(made[0].gone);
  EXPECT_EQ(made[1], dock_blur(kDockFlipped, true));
}

}  // namespace
}  // namespace recorder_core::journey::dock_blur
