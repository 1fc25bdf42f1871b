// The real program on a virtual display with a window manager: the home panel's material in
// both themes, the review window opened from it, and the review window's sent card.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <fmt/format.h>

#include "pictures.hpp"
#include "webdriver.hpp"

namespace {

using namespace std::chrono_literals;
using shell::testing::Child;
using shell::testing::Desktop;
using shell::testing::Json;
using shell::testing::Session;
using shell::testing::TopWindow;
using shell::testing::within;

const std::string kIpc = "globalThis.__TRAVOLINE_IPC__";
// The page's data-theme once its script has marked it.
const std::string theme_once_marked =
    "(async () => { for (let i = 0; i < 200 && !document.documentElement.dataset.theme; i++)"
    " await new Promise((r) => setTimeout(r, 25)); return document.documentElement.dataset.theme ?? null; })()";


// One desktop (Xvfb, openbox, the driver) for the binary.
class OrlumoWindows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto desktop = Desktop::open({.screen = "1280x800x24", .window_manager = true});
    if (!desktop) {
      skipped_ = "the desktop cannot start here: " + desktop.error();
      return;
    }
    desktop_ = std::move(*desktop);
  }
  static void TearDownTestSuite() {
    desktop_.reset();
  }
  void SetUp() override {
    if (!desktop_) GTEST_SKIP() << skipped_;
  }

  std::unique_ptr<Session> start(const std::string& label) {
    auto session = desktop_->session(ORLUMO_BINARY, {"--automation=" + label});
    EXPECT_TRUE(session.has_value()) << (session ? "" : session.error());
    return session ? std::move(*session) : nullptr;
  }

  static Json page(Session& s, const std::string& promise) {
    auto answer = s.execute_async(shell::testing::settle(promise));
    EXPECT_TRUE(answer.has_value()) << (answer ? "" : answer.error());
    return answer ? *answer : Json();
  }

  // The program's viewable window of that size (points equal pixels here).
  std::optional<TopWindow> shown(int width, int height) {
    for (auto& w : shell::testing::top_windows(desktop_->display()))
      if (w.viewable && w.width == width && w.height == height) return w;
    return std::nullopt;
  }
  std::optional<TopWindow> eventually_shown(int width, int height) {
    std::optional<TopWindow> found;
    within(20s, [&] { return (found = shown(width, height)).has_value(); });
    return found;
  }

  std::string listing() {
    std::string out;
    for (auto& w : shell::testing::top_windows(desktop_->display()))
      out += fmt::format("[{} {}x{} at {},{}{}] ", w.title, w.width, w.height, w.x, w.y, w.viewable ? "" : " hidden");
    return out;
  }

  // The colour of the home panel above its record button, where its page paints nothing.
  std::uint32_t material(const TopWindow& home, const std::string& picture) {
    auto grab = shell::testing::grab_window(desktop_->display(), home.id, picture);
    EXPECT_TRUE(grab.has_value()) << (grab ? "" : grab.error());
    return grab ? grab->at(grab->width / 2, 80) : 0;
  }

  static inline std::unique_ptr<Desktop> desktop_;
  static inline std::string skipped_;
};

TEST_F(OrlumoWindows, TheHomePanelFollowsTheAppearanceAndOpensTheReview) {
  auto s = start("home");
  ASSERT_TRUE(s);
  auto home = eventually_shown(320, 384);
  ASSERT_TRUE(home.has_value()) << "the home panel never showed";
  EXPECT_EQ(page(*s, theme_once_marked), (Json{{"ok", "light"}}));
  EXPECT_EQ(material(*home, "home-light"), 0xF4F6F6u);

  EXPECT_EQ(page(*s, kIpc + ".invoke('set_app_appearance', { chosen: 'dark' })"), (Json{{"ok", "dark"}}));
  const std::string dark_page =
      "(async () => { for (let i = 0; i < 200 && document.documentElement.dataset.theme !== 'dark'; i++)"
      " await new Promise((r) => setTimeout(r, 25)); return document.documentElement.dataset.theme; })()";
  EXPECT_EQ(page(*s, dark_page), (Json{{"ok", "dark"}}));
  std::uint32_t dark = 0;
  within(10s, [&] { return (dark = material(*home, "home-dark")) == 0x0D1117u; });
  EXPECT_EQ(dark, 0x0D1117u);
  auto shot = shell::testing::screenshot(*s, "home-page-dark");
  EXPECT_TRUE(shot.has_value()) << (shot ? "" : shot.error());

  EXPECT_EQ(page(*s, kIpc + ".invoke('set_app_appearance', { chosen: 'system' })"), (Json{{"ok", "system"}}));
  std::uint32_t light = 0;
  within(10s, [&] { return (light = material(*home, "home-light-again")) == 0xF4F6F6u; });
  EXPECT_EQ(light, 0xF4F6F6u);
  EXPECT_EQ(page(*s, "Promise.resolve(document.documentElement.dataset.theme)"), (Json{{"ok", "light"}}));

  EXPECT_EQ(page(*s, kIpc + ".invoke('open_review', { index: 0 })"), (Json{{"ok", nullptr}}));
  auto review = eventually_shown(900, 680);
  ASSERT_TRUE(review.has_value()) << "the review window never showed at 900 x 680";
  // Centred on the 1280 x 800 screen; the window manager's title bar may push it down a little.
  EXPECT_NEAR(review->x, (1280 - 900) / 2, 8);
  EXPECT_NEAR(review->y, (800 - 680) / 2, 40);
  auto grab = shell::testing::grab_window(desktop_->display(), review->id, "review");
  EXPECT_TRUE(grab.has_value()) << (grab ? "" : grab.error());
}

TEST_F(OrlumoWindows, TheReviewWindowShrinksToTheSentCardAndBack) {
  auto s = start("main");
  ASSERT_TRUE(s);
  ASSERT_TRUE(eventually_shown(900, 680).has_value()) << "the review window did not show at 900 x 680";
  EXPECT_EQ(page(*s, kIpc + ".invoke('fit_review', { sent: true })"), (Json{{"ok", nullptr}}));
  auto card = eventually_shown(360, 300);
  ASSERT_TRUE(card.has_value()) << "no 360 x 300 card";
  EXPECT_NEAR(card->x, (1280 - 360) / 2, 8);
  auto grab = shell::testing::grab_window(desktop_->display(), card->id, "sent-card");
  EXPECT_TRUE(grab.has_value()) << (grab ? "" : grab.error());
  EXPECT_EQ(page(*s, kIpc + ".invoke('fit_review', { sent: false })"), (Json{{"ok", nullptr}}));
  EXPECT_TRUE(eventually_shown(900, 680).has_value()) << "not restored to 900 x 680: " << listing();
}

}  // namespace
