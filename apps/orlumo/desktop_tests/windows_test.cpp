// The real program on a virtual display with a window manager: the home panel's material in
// both themes, the review window opened from it, and the review window's sent card.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// Setup under way (and the kept preferences, when given) for one program's run; both removed
// at the end.
struct SetupMode {
  std::filesystem::path marker, preferences;
  explicit SetupMode(const std::optional<std::string>& kept = std::nullopt) {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    EXPECT_TRUE(data_home);
    const auto data = std::filesystem::path(data_home ? data_home : "/nonexistent") / "com.travoline.orlumo";
    std::filesystem::create_directories(data);
    marker = data / "setup-under-way";
    { std::ofstream(marker).flush(); }
    if (kept) {
      preferences = data / "preferences.json";
      std::ofstream(preferences) << *kept;
    }
  }
  ~SetupMode() {
    std::error_code ignored;
    std::filesystem::remove(marker, ignored);
    if (!preferences.empty()) std::filesystem::remove(preferences, ignored);
  }
};

// The card's line and how many bold parts it has, once the page took the moment as the bridge
// delivers an event (delivered again until the page listens: its first listener may still be on
// its way).
Json told_moment(Session& s, const std::string& moment) {
  const Json message = {{"event", "panel://pane-card"}, {"payload", {{"name", "Travoline Orlumo"}, {"moment", moment}}}};
  const std::string deliver = kIpc + ".__receive(" + Json(message.dump()).dump() + ")";
  const std::string line =
      "(async () => { const said = () => document.querySelector('.card-line')?.dataset.moment;"
      " for (let i = 0; i < 100 && said() !== '" + moment + "'; i++) { " + deliver + ";"
      " await new Promise((r) => setTimeout(r, 50)); }"
      " return [document.querySelector('.card-line').textContent,"
      " [...document.querySelectorAll('.card-line strong')].length]; })()";
  auto answer = s.execute_async(shell::testing::settle(line));
  EXPECT_TRUE(answer.has_value()) << (answer ? "" : answer.error());
  return answer ? *answer : Json();
}

// Whether the card's line shows, pixels of the line's colour where it stands (away from the
// corners that show the desktop), on the card's material; the window pictured as `picture`.
bool card_painted(const std::string& display, const TopWindow& card, const std::string& picture, bool dark) {
  return within(15s, [&] {
    auto grab = shell::testing::grab_window(display, card.id, picture);
    if (!grab || grab->width < 300 || grab->height < 60) return false;
    auto channels_below = [](std::uint32_t px, int limit) {
      return int((px >> 16) & 0xff) < limit && int((px >> 8) & 0xff) < limit && int(px & 0xff) < limit;
    };
    auto channels_above = [](std::uint32_t px, int limit) {
      return int((px >> 16) & 0xff) > limit && int((px >> 8) & 0xff) > limit && int(px & 0xff) > limit;
    };
    const std::uint32_t material = grab->at(200, 8);
    if (dark ? !channels_below(material, 0x40) : !channels_above(material, 0xC0)) return false;
    for (int y = 30; y < 58; ++y)
      for (int x = 90; x < 300; ++x)
        if (dark ? channels_above(grab->at(x, y), 0xC0) : channels_below(grab->at(x, y), 0x60)) return true;
    return false;
  });
}

// In setup mode the card over System Settings is built before setup shows; driven here, its
// page takes each moment's payload as the bridge delivers events, and Back ends the card.
TEST_F(OrlumoWindows, ThePaneCardTellsEachMomentAndBackEndsIt) {
  const SetupMode setup_mode;
  auto s = start("pane-card");
  ASSERT_TRUE(s);
  auto card = eventually_shown(420, 88);
  ASSERT_TRUE(card.has_value()) << "the card never showed: " << listing();
  EXPECT_EQ(page(*s, theme_once_marked), (Json{{"ok", "light"}}));
  struct Case {
    const char* moment;
    const char* line;
  };
  for (const Case& c : std::vector<Case>{
           {"switch", "Turn on \"Travoline Orlumo\"."},
           {"asking", "Choose \"Open System Settings\"."},
           {"quitAndReopen", "Choose \"Quit & Reopen\"."},
           {"stuck", "Choose \"Back\", then \"Reset and try again\"."},
       }) {
    const Json answer = told_moment(*s, c.moment);
    EXPECT_EQ(answer["ok"][0], Json(c.line)) << c.moment;
    EXPECT_GE(answer["ok"][1].get<int>(), 1) << c.moment;
    if (std::string(c.moment) == "switch") {
      EXPECT_TRUE(card_painted(desktop_->display(), *card, "pane-card", false)) << "the card's page never painted";
    }
  }
  // Back reaches "return_from_pane", which ends the card; setup stays in front. (No permission
  // flow starts a card here, so there is no origin to bring back.)
  EXPECT_TRUE(eventually_shown(560, 540).has_value()) << "setup is not up: " << listing();
  auto clicked = s->click(".card-back");
  ASSERT_TRUE(clicked.has_value()) << (clicked ? "" : clicked.error());
  EXPECT_TRUE(within(20s, [&] { return !shown(420, 88).has_value(); })) << "the card stayed: " << listing();
  EXPECT_TRUE(shown(560, 540).has_value()) << listing();
}

// With the dark appearance kept, the card is dark material with a light line.
TEST_F(OrlumoWindows, ThePaneCardFollowsTheDarkAppearance) {
  const SetupMode setup_mode(R"({"appearance": "dark"})");
  auto s = start("pane-card");
  ASSERT_TRUE(s);
  auto card = eventually_shown(420, 88);
  ASSERT_TRUE(card.has_value()) << "the card never showed: " << listing();
  EXPECT_EQ(page(*s, theme_once_marked), (Json{{"ok", "dark"}}));
  EXPECT_EQ(told_moment(*s, "switch")["ok"][0], Json("Turn on \"Travoline Orlumo\"."));
  EXPECT_TRUE(card_painted(desktop_->display(), *card, "pane-card-dark", true)) << "the card is not dark";
}

}  // namespace
