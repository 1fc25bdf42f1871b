// The desktop shell's panels and window requests under a window manager (openbox on Xvfb),
// checked as the window manager and the X server see them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include <fmt/format.h>

#include "pictures.hpp"
#include "webdriver.hpp"
#include "x_windows.hpp"

namespace shell::testing {
namespace {

using namespace std::chrono_literals;


// What a command prints, or empty when it cannot run.
std::string output_of(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  std::array<char, 512> buffer{};
  while (fgets(buffer.data(), buffer.size(), pipe.get())) out += buffer.data();
  return out;
}

const std::string kIpc = "globalThis.__TRAVOLINE_IPC__";

class DesktopPanels : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto desktop = Desktop::open({.screen = "1280x800x24", .window_manager = true});
    if (!desktop) {
      skipped_ = "the desktop cannot start here: " + desktop.error();
      return;
    }
    desktop_ = std::move(*desktop);
    // A monitor on the right half of the screen, before the fixture reads them. (GTK lists only
    // monitors with an output, and Xvfb has one output: a second monitor would not be seen.)
    monitors_ = output_of("xrandr --setmonitor right 640/170x800/210+640+0 screen 2>&1");
    monitors_ += output_of("xrandr --listmonitors 2>&1");
    auto session = desktop_->session(SHELL_DESKTOP_FIXTURE, {"--automation=main", "--panels", "--card"});
    if (!session) {
      skipped_ = "no WebDriver session: " + session.error();
      return;
    }
    session_ = std::move(*session);
  }
  static void TearDownTestSuite() {
    session_.reset();
    desktop_.reset();
  }
  void SetUp() override {
    if (!session_) GTEST_SKIP() << skipped_;
  }

  static Json page(const std::string& promise) {
    auto answer = session_->execute_async(settle(promise));
    EXPECT_TRUE(answer.has_value()) << (answer ? "" : answer.error());
    return answer ? *answer : Json();
  }
  static Json call(const std::string& command, const Json& args) {
    return page(kIpc + ".invoke('" + command + "', " + args.dump() + ")")["ok"];
  }
  static std::optional<TopWindow> titled(const std::string& title, bool viewable = true) {
    std::optional<TopWindow> found;
    within(10s, [&] {
      for (auto& w : top_windows(desktop_->display()))
        if (w.title == title && w.viewable == viewable) found = w;
      return found.has_value();
    });
    return found;
  }
  static Json events() { return call("window_events", Json::object()); }
  // The card, shown at its place in the screen's bottom right corner, away from what the other
  // tests click; its X id, 0 when it never showed.
  static std::uint32_t show_card() {
    EXPECT_EQ(call("position", {{"label", "card"}, {"x", kCardX}, {"y", kCardY}}), true);
    EXPECT_EQ(call("show", {{"label", "card"}}), true);
    std::uint32_t id = 0;
    within(10s, [&] {
      Json number = call("xid", {{"label", "card"}});
      id = number.is_number() ? number.get<std::uint32_t>() : 0;
      return id != 0 && viewable(desktop_->display(), id);
    });
    return id;
  }
  static constexpr int kCardX = 920, kCardY = 560;  // 300 x 200
  static bool heard(const std::string& what) {
    return within(10s, [&] {
      for (auto& e : events())
        if (e == what) return true;
      return false;
    });
  }

  static inline std::unique_ptr<Desktop> desktop_;
  static inline std::unique_ptr<Session> session_;
  static inline std::string skipped_;
  static inline std::string monitors_;  // what xrandr said
};

TEST_F(DesktopPanels, APanelIsAboveOnEveryDesktopAndOutOfTheTaskbarAndPager) {
  ASSERT_EQ(call("show", {{"label", "keyless"}}), true);
  auto panel = titled("Fixture keyless");
  ASSERT_TRUE(panel.has_value());
  auto main = titled("Fixture");
  ASSERT_TRUE(main.has_value());
  struct Case {
    const char* meaning;
    std::uint32_t id;
    bool flagged;
  };
  for (const Case& c : std::vector<Case>{{"the panel", panel->id, true}, {"an app window", main->id, false}}) {
    std::string state;
    within(5s, [&] {
      state = output_of(fmt::format("xprop -id {} _NET_WM_STATE", c.id));
      return !c.flagged || state.find("_NET_WM_STATE_ABOVE") != std::string::npos;
    });
    for (const char* atom : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
      EXPECT_EQ(state.find(atom) != std::string::npos, c.flagged) << c.meaning << ": " << atom << " in " << state;
    // Openbox keeps a window on every desktop as desktop 0xFFFFFFFF rather than as STICKY.
    const std::string desktop = output_of(fmt::format("xprop -id {} _NET_WM_DESKTOP", c.id));
    const bool sticky = state.find("_NET_WM_STATE_STICKY") != std::string::npos ||
                        desktop.find("4294967295") != std::string::npos;
    EXPECT_EQ(sticky, c.flagged) << c.meaning << ": " << state << desktop;
  }
}

TEST_F(DesktopPanels, AKeylessPanelLeavesFocusWhereItWasAndAKeyedOneTakesItAndHearsItsBlur) {
  ASSERT_EQ(call("show", {{"label", "main"}}), true);
  ASSERT_TRUE(heard("main focused"));
  std::this_thread::sleep_for(300ms);
  const auto before = events().size();
  ASSERT_EQ(call("hide_then_show", {{"label", "keyless"}}), true);
  ASSERT_TRUE(titled("Fixture keyless").has_value());
  std::this_thread::sleep_for(300ms);  // a focus change would have come by now
  Json since = events();
  since.erase(since.begin(), since.begin() + static_cast<std::ptrdiff_t>(before));
  EXPECT_EQ(since, Json::array()) << "the keyless panel took the focus";
  ASSERT_EQ(call("show", {{"label", "keyed"}}), true);
  EXPECT_TRUE(heard("keyed focused"));
  auto main = titled("Fixture");
  ASSERT_TRUE(main.has_value());
  // The user clicks the app window.
  output_of(fmt::format("xdotool mousemove {} {} click 1", main->x + main->width / 2, main->y + main->height / 2));
  EXPECT_TRUE(heard("keyed blurred"));
}

TEST_F(DesktopPanels, AFrameIsSizedThenPlacedInPoints) {
  ASSERT_EQ(call("show", {{"label", "keyless"}}), true);
  ASSERT_EQ(call("frame", {{"label", "keyless"}, {"x", 700}, {"y", 60}, {"width", 300}, {"height", 180}}), true);
  auto panel = titled("Fixture keyless");
  ASSERT_TRUE(panel.has_value());
  std::string info;
  const bool placed = within(10s, [&] {
    info = output_of(fmt::format("xwininfo -id {}", panel->id));
    return info.find("Absolute upper-left X:  700") != std::string::npos &&
           info.find("Absolute upper-left Y:  60") != std::string::npos &&
           info.find("Width: 300") != std::string::npos && info.find("Height: 180") != std::string::npos;
  });
  EXPECT_TRUE(placed) << info;
  EXPECT_TRUE(grab_window(desktop_->display(), panel->id, "keyless-panel").has_value());
}

TEST_F(DesktopPanels, ThePointersDisplayIsTheMonitorUnderIt) {
  Json shown = call("pointer_display", Json::object());
  ASSERT_EQ(shown["displays"], (Json{{640, 0, 640, 800}})) << "xrandr's monitor: " << monitors_;
  for (bool off_main : {false, true})
    for (auto [x, want] : std::vector<std::pair<int, Json>>{{900, Json{640, 0}}, {100, Json()}}) {
      output_of(fmt::format("xdotool mousemove {} 400", x));
      Json under;
      within(5s, [&] { return (under = call("pointer_display", {{"off_main", off_main}})["under"]) == want; });
      EXPECT_EQ(under, want) << "pointer at x " << x << (off_main ? ", asked from another thread" : "");
    }
}

TEST_F(DesktopPanels, LeavingFullScreenIsHeardOnce) {
  ASSERT_EQ(call("full_screen", {{"label", "other"}, {"on", true}}), true);
  ASSERT_EQ(call("show", {{"label", "other"}}), true);
  ASSERT_TRUE(within(10s, [] { return call("full_screen_state", {{"label", "other"}}) == true; }));
  ASSERT_EQ(call("full_screen", {{"label", "other"}, {"on", false}}), true);
  ASSERT_TRUE(heard("other left_full_screen"));
  std::this_thread::sleep_for(300ms);
  int times = 0;
  for (auto& e : events()) times += e == "other left_full_screen";
  EXPECT_EQ(times, 1);
  EXPECT_EQ(call("full_screen_state", {{"label", "other"}}), false);
}

TEST_F(DesktopPanels, ACardAboveTheMenusIsNoWindowOfTheManagersAndRisesWhenShownOrPlaced) {
  const std::string& display = desktop_->display();
  const std::uint32_t card = show_card();
  ASSERT_NE(card, 0u) << "the card never showed";
  auto main = titled("Fixture");
  ASSERT_TRUE(main.has_value());
  struct Kind {
    const char* meaning;
    std::uint32_t id;
    bool redirected;  // and so a child of the root, with no frame around it
  };
  for (const Kind& k : std::vector<Kind>{{"the card", card, true}, {"an app window", main->id, false}}) {
    EXPECT_EQ(override_redirect(display, k.id), k.redirected) << k.meaning;
    EXPECT_EQ(top_level_of(display, k.id) == k.id, k.redirected) << k.meaning;
  }

  struct Case {
    const char* meaning;
    std::string command;  // what the card is asked
    Json args;
  };
  for (const Case& c : std::vector<Case>{
           {"shown again", "show", {{"label", "card"}}},
           {"hidden and shown", "hide_then_show", {{"label", "card"}}},
           {"moved", "position", {{"label", "card"}, {"x", kCardX + 10}, {"y", kCardY + 10}}},
           {"sized", "size", {{"label", "card"}, {"width", 310}, {"height", 210}}},
       }) {
    // A menu opens over the card.
    auto menu = TestWindow::open(display, kCardX + 20, kCardY + 20, 120, 80);
    ASSERT_TRUE(menu.has_value()) << menu.error();
    (*menu)->raise();
    ASSERT_TRUE(within(5s, [&] { return stacked_above(display, (*menu)->id(), card); })) << c.meaning;
    ASSERT_EQ(call(c.command, c.args), true) << c.meaning;
    EXPECT_TRUE(within(5s, [&] { return viewable(display, card) && stacked_above(display, card, (*menu)->id()); }))
        << c.meaning << ": the card stays under the menu";
  }
  EXPECT_EQ(call("hide", {{"label", "card"}}), true);
}

TEST_F(DesktopPanels, AClickGoesThroughTheCardOnlyWhileItLetsTheMouseThrough) {
  const std::string& display = desktop_->display();
  auto beneath = TestWindow::open(display, kCardX + 40, kCardY + 40, 200, 120);
  ASSERT_TRUE(beneath.has_value()) << beneath.error();
  const std::uint32_t card = show_card();
  ASSERT_NE(card, 0u) << "the card never showed";
  ASSERT_TRUE(within(5s, [&] { return stacked_above(display, card, (*beneath)->id()); }));
  struct Case {
    const char* meaning;
    bool through;
    bool hidden_first;  // hidden and shown again before the click
  };
  for (const Case& c : std::vector<Case>{
           {"letting the mouse through", true, false},
           {"taking the mouse again", false, false},
           {"letting it through, hidden and shown again", true, true},
           {"taking it, hidden and shown again", false, true},
       }) {
    ASSERT_EQ(call("ignore_cursor", {{"label", "card"}, {"on", c.through}}), true) << c.meaning;
    if (c.hidden_first) {
      ASSERT_EQ(call("hide_then_show", {{"label", "card"}}), true) << c.meaning;
      ASSERT_TRUE(within(5s, [&] { return viewable(display, card) && stacked_above(display, card, (*beneath)->id()); }))
          << c.meaning;
    }
    // The X server has the shape before the click is sent.
    ASSERT_TRUE(within(5s, [&] {
      auto shape = input_rectangles(display, card);
      return shape && (*shape == 0) == c.through;
    })) << c.meaning;
    const int presses = (*beneath)->presses();
    const Json title = call("title", {{"label", "card"}});
    output_of(fmt::format("xdotool mousemove {} {} click 1", kCardX + 100, kCardY + 80));
    if (c.through) {
      EXPECT_TRUE(within(5s, [&] { return (*beneath)->presses() > presses; })) << c.meaning << ": nothing got through";
      EXPECT_EQ(call("title", {{"label", "card"}}), title) << c.meaning << ": the card took the press too";
    } else {
      EXPECT_TRUE(within(5s, [&] { return call("title", {{"label", "card"}}) != title; }))
          << c.meaning << ": the card never took the press";
      EXPECT_EQ((*beneath)->presses(), presses) << c.meaning << ": the press went through";
    }
  }
  EXPECT_EQ(call("hide", {{"label", "card"}}), true);
}

// Without a compositor a see-through window shows only its cut: rounded areas and the band
// between a ring's two rectangles.
TEST_F(DesktopPanels, WithoutACompositorTheCardShowsOnlyItsCut) {
  const std::string& display = desktop_->display();
  const std::uint32_t card = show_card();
  ASSERT_NE(card, 0u) << "the card never showed";
  const Json cut = {{"label", "card"},
                    {"areas", Json::array({Json::array({10, 10, 100, 60, 12})})},
                    {"rings", Json::array({Json::array({Json::array({150, 40, 120, 100, 22}),
                                                        Json::array({153, 43, 114, 94, 19})})})}};
  struct Point {
    const char* meaning;
    int x, y;
    bool shows;
  };
  const Point points[] = {
      {"inside the area", 50, 40, true},
      {"the area's rounded corner", 10, 10, false},
      {"the ring's band", 151, 90, true},
      {"the ring's hole", 200, 90, false},
      {"the ring's rounded corner", 151, 41, false},
      {"outside both", 5, 150, false},
  };
  ASSERT_EQ(call("shape", cut), true);
  for (const Point& p : points)
    EXPECT_TRUE(within(5s, [&] { return shows_at(display, card, p.x, p.y) == p.shows; })) << p.meaning;
  (void)grab_window(display, card, "card-cut");
  ASSERT_EQ(call("hide_then_show", {{"label", "card"}}), true);
  ASSERT_TRUE(within(5s, [&] { return viewable(display, card); }));
  EXPECT_EQ(shows_at(display, card, 200, 90), false) << "the cut holds while hidden and shown again";
  ASSERT_EQ(call("shape", {{"label", "card"}}), true);
  EXPECT_TRUE(within(5s, [&] { return shows_at(display, card, 200, 90) == true; }))
      << "the whole window again";
  EXPECT_EQ(call("hide", {{"label", "card"}}), true);
}

}  // namespace
}  // namespace shell::testing
