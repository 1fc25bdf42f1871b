// The home panel over the headless shell, on a virtual clock: where it hangs, how tall it is,
// toggling, dismissal on focus loss, settling at launch and gliding.
#include "recorder_core/home.hpp"

#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "recorder_core/launch.hpp"
#include "recorder_core/session/recording.hpp"
#include "recorder_core/settings.hpp"
#include "recorder_core/tray.hpp"
#include "shell/platform/headless.hpp"

namespace recorder_core::home {
namespace {

namespace rec = session::recording;
using shell::Display;
using shell::platform::Headless;

// What the launch's host answers.
class Answers : public host::Links {
 public:
  std::uint8_t close_launch() override {
    ++asked;
    return choice;
  }
  bool shows_row() override { return row; }
  std::uint8_t choice = host::kNoChoice;
  bool row = false;
  int asked = 0;
};

class Home : public ::testing::Test {
 protected:
  void SetUp() override {
    reset();
    host::Host h = host::Host::none();
    auto links = std::make_unique<Answers>();
    answers = links.get();
    h.links = std::move(links);
    scoped_host_.emplace(host::host_seam().scoped(std::make_shared<const host::Host>(std::move(h))));
    build(true);
    clock->set_wall_ms(1'700'000'000'000);
  }
  void TearDown() override { reset(); }
  static void reset() {
    home::reset_for_tests();
    tray::reset_for_tests();
    rec::reset_for_tests();
    launch::GIVING_BACK_UNTIL = 0;
  }

  void build(bool with_panel) {
    headless = Headless::make({});
    shell::Context c;
    shell::WindowConfig home;
    home.label = "home";
    home.width = 320;
    home.height = 384;
    home.visible = false;
    shell::WindowConfig settings = home;
    settings.label = "settings";
    c.windows = {settings};
    if (with_panel) c.windows.push_back(home);
    shell::Builder b;
    b.on_window_event([](const shell::Window& w, const shell::WindowEvent& e) { dismiss_on_blur(w, e); });
    app = *b.build(std::move(c), headless);
    shell::run(*app, [](shell::App&, const shell::RunEvent&) {});
    headless->clear_requests();
  }
  void icon_at(std::optional<tray::Rect> r) {
    std::lock_guard lock(tray::ICON_RECT.mutex);
    tray::ICON_RECT.rect = r;
  }
  std::vector<std::string> of(std::string_view label) {
    std::vector<std::string> out;
    for (auto& r : headless->requests())
      if (r.starts_with(std::string(label) + " ")) out.push_back(r.substr(label.size() + 1));
    return out;
  }
  bool shown() { return app->window("home")->is_visible(); }
  void advance(std::chrono::milliseconds d) { clock->advance(d); }
  // The settle thread has posted its step and sleeps on the clock; false once it has ended.
  bool step_posted_and_asleep() {
    while (settle_threads_for_tests() > 0) {
      if (headless->queued() > 0 && clock->sleepers() > 0) return true;
      std::this_thread::yield();
    }
    return false;
  }

  std::shared_ptr<base::clock::VirtualClock> clock = std::make_shared<base::clock::VirtualClock>();
  base::Seam<base::clock::Clock>::Scoped scoped_clock = clock_seam().scoped(clock);
  std::shared_ptr<Headless> headless;
  std::optional<shell::App> app;
  Answers* answers = nullptr;

 private:
  std::optional<base::Seam<const host::Host>::Scoped> scoped_host_;
};

const Display kPrimary{"P", {0, 0}, {2880, 1800}, {0, 48}, {2880, 1752}, 2};  // points: 1440 x 900, work from 24
const Display kBelow{"B", {0, 1800}, {2880, 1800}, {0, 1800}, {2880, 1800}, 2};  // work from 900

TEST_F(Home, WhereItHangs) {
  struct Case {
    const char* meaning;
    std::vector<Display> displays;
    shell::Point pointer;  // device pixels
    std::optional<tray::Rect> icon;
    std::optional<Hang> hang;
  };
  for (const Case& c : std::vector<Case>{
           {"under the icon, centred, 6 below the work area's top", {kPrimary}, {2000, 10}, tray::Rect{1000, 0, 24, 22},
            Hang{{852, 28, 320, 384}, true}},
           {"near the right edge: 8 from it", {kPrimary}, {2000, 10}, tray::Rect{1420, 0, 24, 22},
            Hang{{1112, 28, 320, 384}, true}},
           {"near the left edge: 8 from it", {kPrimary}, {2000, 10}, tray::Rect{4, 0, 24, 22},
            Hang{{8, 28, 320, 384}, true}},
           {"no rectangle: top right of the work area", {kPrimary}, {2000, 10}, std::nullopt,
            Hang{{1112, 30, 320, 384}, false}},
           {"an empty rectangle counts for nothing", {kPrimary}, {2000, 10}, tray::Rect{1000, 0, 0, 22},
            Hang{{1112, 30, 320, 384}, false}},
           {"the pointer on a second display below: x from the icon, clamped into it", {kPrimary, kBelow},
            {100, 2000}, tray::Rect{600, 0, 24, 22}, Hang{{452, 900, 320, 384}, true}},
           {"no display", {}, {0, 0}, tray::Rect{1000, 0, 24, 22}, std::nullopt},
       }) {
    headless->set_displays(c.displays);
    headless->set_pointer(c.pointer);
    icon_at(c.icon);
    auto hang = where_it_hangs(*app);
    ASSERT_EQ(hang.has_value(), c.hang.has_value()) << c.meaning;
    if (!hang) continue;
    EXPECT_EQ(hang->under_icon, c.hang->under_icon) << c.meaning;
    EXPECT_EQ((std::array{hang->frame.x, hang->frame.y, hang->frame.width, hang->frame.height}),
              (std::array{c.hang->frame.x, c.hang->frame.y, c.hang->frame.width, c.hang->frame.height}))
        << c.meaning;
  }
}

TEST_F(Home, Heights) {
  struct Case {
    bool card, counting, recording, armed;
    double height;
  };
  for (const Case& c : std::vector<Case>{
           {false, false, false, false, 384}, {false, false, false, true, 452}, {false, true, false, true, 384},
           {false, false, true, true, 384},   {true, false, false, false, 452}, {true, true, false, false, 384},
           {true, false, true, false, 384},
       }) {
    CARD = c.card;
    rec::COUNTING_IN = c.counting;
    rec::PHASE = c.recording ? rec::Phase::recording : rec::Phase::stopped;
    rec::ATTEMPT_ARMED = c.armed;
    EXPECT_EQ(home_height(), c.height) << c.card << c.counting << c.recording << c.armed;
  }
}

TEST_F(Home, ToggleKeepsItClosedWithin250msOfClosing) {
  toggle(*app);
  EXPECT_TRUE(shown());
  EXPECT_EQ(OPENED_AT.load(), 1'700'000'000'000u);
  toggle(*app);
  headless->pump();
  EXPECT_FALSE(shown());
  EXPECT_EQ(CLOSED_AT.load(), 1'700'000'000'000u);
  advance(std::chrono::milliseconds(249));
  toggle(*app);
  headless->pump();
  EXPECT_FALSE(shown()) << "a click right after it closed";
  advance(std::chrono::milliseconds(250));
  toggle(*app);
  EXPECT_TRUE(shown());
}

TEST_F(Home, FocusLoss) {
  headless->set_pointer(shell::Point{100, 500});
  auto blur = [&] { headless->fire_window_event("home", shell::WindowEvent{shell::WindowEvent::Kind::blurred}); };

  blur();
  headless->pump();
  EXPECT_EQ(of("home"), std::vector<std::string>{}) << "never revealed: nothing";

  open(*app);
  headless->pump();
  headless->clear_requests();
  advance(std::chrono::milliseconds(119));
  blur();
  headless->pump();
  EXPECT_TRUE(shown()) << "within 120 ms of the reveal";
  advance(std::chrono::milliseconds(1));
  blur();
  headless->pump();
  EXPECT_FALSE(shown());

  open(*app);
  advance(std::chrono::milliseconds(500));
  icon_at(tray::Rect{98, 498, 24, 22});  // the pointer 2 points off its corner
  headless->pump();
  headless->clear_requests();
  blur();
  headless->pump();
  EXPECT_TRUE(shown()) << "over the icon: the key status taken back";
  EXPECT_EQ(of("home"), std::vector<std::string>{"focus"});
  EXPECT_TRUE(TAKEN_BACK.load());
  headless->clear_requests();
  blur();
  headless->pump();
  EXPECT_EQ(of("home"), std::vector<std::string>{}) << "once only";

  icon_at(std::nullopt);
  open(*app);
  launch::GIVING_BACK_UNTIL = 1'700'000'000'000u + 10'000;
  headless->pump();
  headless->clear_requests();
  blur();
  blur();
  headless->pump();
  EXPECT_EQ(of("home"), std::vector<std::string>{"focus"}) << "during the hand-over: taken back once";
  EXPECT_TRUE(shown());

  headless->fire_window_event("settings", shell::WindowEvent{shell::WindowEvent::Kind::blurred});
  headless->fire_window_event("home", shell::WindowEvent{shell::WindowEvent::Kind::focused});
  headless->pump();
  EXPECT_TRUE(shown()) << "other windows and events";
}

TEST_F(Home, SettlingWhenTheIconIsNeverKnown) {
  struct Case {
    const char* meaning;
    bool quiet;
    std::uint8_t choice;
    bool revealed;
  };
  for (const Case& c : std::vector<Case>{
           {"nothing chosen", false, host::kNoChoice, true},
           {"quiet", true, host::kNoChoice, false},
           {"quiet, but the host chose the panel", true, 0, true},
           {"the host's launch goes to a window of its own", false, 1, false},
           {"or its other one", false, 2, false},
       }) {
    build(true);
    home::reset_for_tests();
    answers->choice = c.choice;
    answers->asked = 0;
    headless->set_pointer(shell::Point{10, 10});
    settle(*app, c.quiet);
    // Every 25 ms a step; placed once 1.5 s have passed, decided on the next step.
    std::chrono::milliseconds passed{0};
    while (step_posted_and_asleep()) {
      headless->pump();
      if (passed < std::chrono::milliseconds(1500)) {
        EXPECT_FALSE(shown()) << c.meaning;
      }
      advance(std::chrono::milliseconds(25));
      passed += std::chrono::milliseconds(25);
    }
    headless->pump();
    EXPECT_EQ(shown(), c.revealed) << c.meaning;
    const auto placed = of("home");
    ASSERT_GE(placed.size(), 2u) << c.meaning;
    EXPECT_EQ(placed[0], "size 320x384") << c.meaning;
    EXPECT_EQ(placed[1], "position 1592,6") << c.meaning;
    EXPECT_EQ(answers->asked, 1) << c.meaning;
  }
}

TEST_F(Home, SettlingWithoutAPanelShowsSettings) {
  build(false);
  settle(*app, false);
  while (step_posted_and_asleep()) {
    headless->pump();
    advance(std::chrono::milliseconds(25));
  }
  headless->pump();
  EXPECT_TRUE(app->window("settings")->is_visible());
  EXPECT_EQ(answers->asked, 1);
}

TEST_F(Home, ASettleOutlivingItsAppEndsWithoutAskingTheHost) {
  answers->asked = 0;
  settle(*app, false);
  ASSERT_TRUE(step_posted_and_asleep());
  // The program ends: its app goes, and the host with it at exit.
  app.reset();
  headless.reset();
  while (settle_threads_for_tests() > 0) {
    advance(std::chrono::milliseconds(25));
    std::this_thread::yield();
  }
  EXPECT_EQ(answers->asked, 0) << "an ending program's launch is not closed";
}

TEST_F(Home, FitAndGlide) {
  headless->set_pointer(shell::Point{10, 10});
  EXPECT_FALSE(fit_home(*app, false)) << "the same height";
  EXPECT_FALSE(fit_home(*app, true)) << "hidden";
  EXPECT_TRUE(CARD.load());
  answers->row = true;
  open(*app);
  EXPECT_TRUE(CARD.load()) << "the host's answer";
  headless->pump();
  headless->clear_requests();
  EXPECT_TRUE(fit_home(*app, false));
  headless->pump();
  EXPECT_EQ(of("home"), std::vector<std::string>{"glide 1592,6 320x384 0.2s"});

  headless->set_reduce_motion(true);
  headless->clear_requests();
  EXPECT_TRUE(fit_home(*app, true));
  headless->pump();
  EXPECT_EQ(of("home"), (std::vector<std::string>{"size 320x452", "position 1592,6"})) << "placed at once";

}

TEST_F(Home, TheTraysRequestsReachThePage) {
  choose_target(*app, capture::target::Kind::window);
  headless->pump();
  EXPECT_TRUE(shown());
  auto events = headless->events_of("home");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, "home://choose-target");
  EXPECT_EQ(events[0].payload, "window");

  say_start_refused(*app, rec::Started{});
  EXPECT_EQ(headless->events_of("home").size(), 1u) << "started: nothing";
  say_start_refused(*app, rec::Refused{"No room."});
  EXPECT_EQ(headless->events_of("home").back().payload,
            (shell::Json{{"outcome", "refused"}, {"message", "No room."}}));
}

}  // namespace
}  // namespace recorder_core::home
