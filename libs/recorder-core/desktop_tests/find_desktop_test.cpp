// Finding a step's control again, and the settings locator, on a real desktop: a GTK window
// read over the accessibility bus, the capture's X11 workspace, and the window's desktop
// entry in an XDG data folder of the test's own.
#include <signal.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "atspi_fixture.hpp"
#include "find_fixture.hpp"
#include "find_world.hpp"
#include "recorder_core/capture/element/platform.hpp"
#include "recorder_core/capture/element/probes.hpp"
#include "recorder_core/capture/target/platform.hpp"
#include "recorder_core/journey/find.hpp"
#include "recorder_core/journey/find/platform.hpp"
#include "recorder_core/locate.hpp"
#include "recorder_core/pane_card.hpp"

namespace recorder_core::journey::find {
namespace {

using capture::element::platform::testing::eventually;
using capture::step_check::Identifier;
using capture::step_check::Label;
using testing::FindWindow;
using testing::kFindWindow;
using testing::Place;
using testing::run;
using namespace std::chrono_literals;

const Stop kGoOn = [] { return false; };

payload::Step step_by(std::optional<By> by, std::optional<payload::Surface> surface = std::nullopt) {
  payload::Step step;
  step.app_key = kFindWindow;
  step.by = std::move(by);
  step.surface = surface;
  return step;
}

// What a look answered, for a failure's message.
std::string said(const Look& look) {
  constexpr const char* kKinds[] = {"Found", "Closed", "Absent", "Away", "Wait", "NotFound", "LookAlikes"};
  return kKinds[look.kind.index()];
}

class OnTheDesktop : public testing::OnFindDesktop {
 protected:
  // Found, at the control's place within a point.
  void expect_found_at(const Look& look, const Place& place) {
    const auto* found = std::get_if<Look::Found>(&look.kind);
    ASSERT_NE(found, nullptr) << said(look);
    EXPECT_NEAR(found->rect.x, place.x, 1);
    EXPECT_NEAR(found->rect.y, place.y, 1);
    EXPECT_NEAR(found->rect.width, place.width, 1);
    EXPECT_NEAR(found->rect.height, place.height, 1);
  }
  // Looks until the step is found there, as the run driver keeps looking: on a loaded machine
  // one look can run out of time on the bus and answer NotFound.
  void expect_found_at(const payload::Step& step, const Place& place) {
    std::optional<Look> look;
    eventually([&] {
      look = look_fully(desk, step, kGoOn);
      const auto* found = std::get_if<Look::Found>(&look->kind);
      return found != nullptr && std::abs(found->rect.x - place.x) <= 1 && std::abs(found->rect.y - place.y) <= 1 &&
             std::abs(found->rect.width - place.width) <= 1 && std::abs(found->rect.height - place.height) <= 1;
    });
    expect_found_at(*look, place);
  }
  // Looks until the answer is of that kind, as the run driver keeps looking.
  template <class Kind>
  bool comes_to(const payload::Step& step) {
    return eventually([&] { return std::holds_alternative<Kind>(look_fully(desk, step, kGoOn).kind); });
  }
};

struct Control {
  const char* name;
  By by;
  std::optional<payload::Surface> surface = std::nullopt;
};

const Control kControls[] = {
    {"send", Identifier{"AXButton", "send-button"}},
    {"keep", Label{"AXButton", "keep"}},
    {"discard", Label{"AXButton", "discard"}},
    {"entry", Label{"AXTextField", "subject"}},
    {"file", Label{"AXMenuBarItem", "file"}, payload::Surface::menu},
};

TEST_F(OnTheDesktop, EachControlIsFoundWhereTheToolkitPutsIt) {
  auto window = open();
  ASSERT_NE(window, nullptr);
  auto find_all_controls = [&] {
    for (const auto& c : kControls) {
      SCOPED_TRACE(c.name);
      expect_found_at(step_by(c.by, c.surface), *window->at(c.name));
    }
    auto typed = step_by(std::nullopt);
    typed.typing_role = "AXTextField";
    expect_found_at(typed, *window->at("entry"));
  };
  find_all_controls();

  // The menu's item once its menu is open.
  const auto reports = window->reports();
  ASSERT_TRUE(click(*window->at("file")));
  ASSERT_TRUE(window->reported(reports));
  ASSERT_TRUE(eventually([&] { return window->at("open").has_value(); }));
  auto open_item = step_by(Label{"AXMenuItem", "open"}, payload::Surface::menu);
  ASSERT_TRUE(comes_to<Look::Found>(open_item));
  auto look = look_fully(desk, open_item, kGoOn);
  expect_found_at(look, *window->at("open"));
  if (const auto* found = std::get_if<Look::Found>(&look.kind)) {
    // The searched area is the open menu, below the bar.
    ASSERT_TRUE(found->area.has_value());
    EXPECT_GE(found->area->y, window->at("file")->y + window->at("file")->height - 1);
  }
  EXPECT_TRUE(std::holds_alternative<Look::Found>(
      look_fully(desk, step_by(Label{"AXMenuItem", "save as"}, payload::Surface::menu), kGoOn).kind));
  ASSERT_TRUE(run({"xdotool", "key", "Escape"}));

  // A dialog's button, while the dialog is in front.
  const auto before_dialog = window->reports();
  ASSERT_TRUE(click(*window->at("options")));
  ASSERT_TRUE(window->reported(before_dialog));
  ASSERT_TRUE(eventually([&] { return window->at("dialog_apply").has_value(); }));
  auto apply = step_by(Label{"AXButton", "apply"}, payload::Surface::dialog);
  ASSERT_TRUE(comes_to<Look::Found>(apply));
  expect_found_at(apply, *window->at("dialog_apply"));
  ASSERT_TRUE(run({"xdotool", "key", "Escape"}));
  ASSERT_TRUE(eventually([&] { return std::holds_alternative<Look::NotFound>(look_fully(desk, apply, kGoOn).kind); }));

  // Moved and resized by the window manager.
  const auto id = window_id(window->pid());
  ASSERT_FALSE(id.empty());
  const auto before_move = window->reports();
  const auto sent_at = *window->at("send");
  ASSERT_TRUE(run({"xdotool", "windowmove", "--sync", id, "40", "60", "windowsize", "--sync", id, "620", "520"}));
  ASSERT_TRUE(eventually([&] {
    auto now = window->at("send");
    return window->reports() > before_move && now && (now->x != sent_at.x || now->width != sent_at.width);
  }));
  ASSERT_TRUE(comes_to<Look::Found>(step_by(kControls[0].by)));
  find_all_controls();
}

TEST_F(OnTheDesktop, InAnotherThemeTheControlsAreFoundAtTheirNewPlaces) {
  std::optional<Place> plain;
  if (auto window = open()) {
    plain = window->at("keep");
    window->end();
  }
  ASSERT_TRUE(plain.has_value());
  // Larger text moves and widens every control.
  setenv("GTK_THEME", "HighContrast", 1);
  setenv("GDK_DPI_SCALE", "1.5", 1);
  auto window = open();
  unsetenv("GTK_THEME");
  unsetenv("GDK_DPI_SCALE");
  ASSERT_NE(window, nullptr);
  EXPECT_NE(window->at("keep")->width, plain->width);
  for (const auto& c : kControls) {
    SCOPED_TRACE(c.name);
    expect_found_at(step_by(c.by, c.surface), *window->at(c.name));
  }
}

TEST_F(OnTheDesktop, AButtonTheWindowRemovedIsNotFound) {
  auto window = open();
  ASSERT_NE(window, nullptr);
  auto archive = step_by(Label{"AXButton", "archive"});
  expect_found_at(archive, *window->at("archive"));
  ASSERT_TRUE(window->child().signal(SIGUSR1));
  EXPECT_TRUE(comes_to<Look::NotFound>(archive));
}

TEST_F(OnTheDesktop, AnotherWindowInFrontIsAwayUntilTheAppIsBroughtForward) {
  auto window = open();
  ASSERT_NE(window, nullptr);
  auto send = step_by(Identifier{"AXButton", "send-button"});
  // The accessibility tests' own window, another app.
  ASSERT_TRUE(run({"xdotool", "search", "--sync", "--onlyvisible", "--pid", std::to_string(world->pid), "--name",
                   "Draft letter", "windowactivate", "--sync"}));
  ASSERT_TRUE(comes_to<Look::Away>(send));
  desk.bring_forward(kFindWindow);
  EXPECT_TRUE(eventually([&] { return desk.frontmost() == window->pid(); }));
  EXPECT_TRUE(comes_to<Look::Found>(send));
}

TEST_F(OnTheDesktop, AnEndedAppIsClosedAndOpenStartsItAgain) {
  auto window = open();
  ASSERT_NE(window, nullptr);
  auto send = step_by(Identifier{"AXButton", "send-button"});
  window->end();
  EXPECT_TRUE(comes_to<Look::Closed>(send));
  auto elsewhere = send;
  elsewhere.app_key = "org.example.NoSuchEntry";
  EXPECT_TRUE(std::holds_alternative<Look::Absent>(look_fully(desk, elsewhere, kGoOn).kind));

  desk.open(kFindWindow);
  std::optional<std::int32_t> started;
  EXPECT_TRUE(eventually([&] { return (started = desk.running(kFindWindow)).has_value(); }));
  struct End {
    std::optional<std::int32_t>& pid;
    ~End() {
      if (pid) kill(*pid, SIGTERM);
    }
  } end{started};
  EXPECT_TRUE(comes_to<Look::Found>(send));
}

// The settings locator over a GTK list of rows, each a label and a switch.
class Locating : public OnTheDesktop {
 protected:
  void TearDown() override {
    ++pane_card::WATCH;
    OnTheDesktop::TearDown();
  }
};

TEST_F(Locating, TheNamedRowIsFollowedWhileScrolledAndSwitched) {
  auto window = open("rows");
  ASSERT_NE(window, nullptr);
  auto app = world->desk->application(window->pid());
  ASSERT_TRUE(app.has_value());
  std::optional<Rect> frame;
  ASSERT_TRUE(eventually([&] {
    auto windows = locate::ask(*app, "AXWindows");
    const auto* listed = capture::element::elements_of(windows);
    if (listed == nullptr || listed->empty()) return false;
    if (auto p = capture::element::place_of(listed->front())) frame = Rect{p->x, p->y, p->width, p->height};
    return frame.has_value();
  }));
  const locate::Wanted wanted{.frame = *frame, .pid = window->pid(), .number = 1, .walk = true};
  locate::Finder finder({"Travoline Orlumo"}, pane_card::WATCH.load(), base::clock::system());
  std::optional<locate::Located> located;
  auto shows = [&](locate::Visibility visibility, bool off) {
    return eventually([&] {
      located = finder.switch_(wanted);
      return located && located->visibility == visibility && located->off == off;
    });
  };
  ASSERT_TRUE(shows(locate::Visibility::visible, false));
  const auto place = *window->at("switch");
  EXPECT_NEAR(located->rect.x, place.x, 1);
  EXPECT_NEAR(located->rect.y, place.y, 1);
  EXPECT_NEAR(located->rect.width, place.width, 1);
  EXPECT_NEAR(located->rect.height, place.height, 1);

  capture::element::platform::testing::SentLog log(*world->desk);
  auto walks = [&] {
    auto sent = log.all();
    return std::ranges::count_if(sent, [](const auto& s) { return s.method == "GetChildren"; });
  };
  const auto list = *window->at("list");
  const auto x = std::to_string(int(list.cx())), y = std::to_string(int(list.cy()));
  ASSERT_TRUE(run({"xdotool", "mousemove", x, y, "click", "--repeat", "8", "5"}));
  EXPECT_TRUE(shows(locate::Visibility::scrolled_out, false));
  ASSERT_TRUE(run({"xdotool", "mousemove", x, y, "click", "--repeat", "12", "4"}));
  EXPECT_TRUE(shows(locate::Visibility::visible, false));
  EXPECT_EQ(walks(), 0);

  ASSERT_TRUE(click(place));
  EXPECT_TRUE(shows(locate::Visibility::visible, true));
  EXPECT_EQ(located->changes, 1U);
}

}  // namespace
}  // namespace recorder_core::journey::find

int main(int argc, char** argv) {
  shell::testing::in_own_session(argc, argv);
  recorder_core::journey::find::testing::OwnEntries entries;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
