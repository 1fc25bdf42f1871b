// A guided run on a real desktop, in this process: the driver looks over the accessibility bus,
// hears xdotool's clicks through the X11 tap, typing through the bus's observer and held keys
// from the X server, over the find window, while the card lives on the headless shell.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "find_fixture.hpp"
#include "find_world.hpp"
#include "recorder_core/capture/permissions.hpp"
#include "recorder_core/host.hpp"
#include "recorder_core/journey/find.hpp"
#include "recorder_core/journey.hpp"
#include "recorder_core/session/recording.hpp"
#include "shell/platform/headless.hpp"

namespace recorder_core::journey {
namespace {

using capture::step_check::By;
using capture::step_check::Identifier;
using capture::step_check::Label;
using find::testing::FindWindow;
using find::testing::kFindWindow;
using find::testing::Place;
using find::testing::run;
using shell::platform::Headless;
using namespace std::chrono_literals;

class Unrepaired final : public host::RunGuide {
 public:
  std::optional<payload::Shot> screenshot(std::string_view) const override { return std::nullopt; }
  void repair(std::string_view, const payload::Step&, const capture::element::ElementInfo&,
              const std::vector<std::pair<capture::element::ElementInfo, std::string>>&,
              std::string_view) const override {}
};

class Armed final : public host::ArmedRun {
 public:
  explicit Armed(std::shared_ptr<const payload::Guide> guide) : guide_(std::move(guide)) {}
  std::string title() const override { return guide_->title; }
  std::expected<host::OpenedRun, payload::Problem> open(const shell::App&) && override {
    return host::OpenedRun{guide_, std::make_shared<Unrepaired>()};
  }

 private:
  std::shared_ptr<const payload::Guide> guide_;
};

class ArmedOnce final : public host::Links {
 public:
  std::unique_ptr<host::ArmedRun> take_for_run() override {
    if (!guide) return nullptr;
    return std::make_unique<Armed>(std::exchange(guide, nullptr));
  }
  std::shared_ptr<const payload::Guide> guide;
};

payload::Step step(std::string id, std::string title, std::optional<By> by) {
  payload::Step s;
  s.id = std::move(id);
  s.title = std::move(title);
  s.app_key = kFindWindow;
  s.app_name = "Parcel desk";
  s.by = std::move(by);
  return s;
}

class ARun : public find::testing::OnFindDesktop {
 protected:
  void SetUp() override {
    OnFindDesktop::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    reset_for_tests();
    host::Host h = host::Host::none();
    auto l = std::make_unique<ArmedOnce>();
    links = l.get();
    h.links = std::move(l);
    scoped_host.emplace(host::host_seam().scoped(std::make_shared<const host::Host>(std::move(h))));
    headless = Headless::make({});
    shell::Builder b;
    app = *b.build(shell::Context{}, headless);
    shell::run(*app, [](shell::App&, const shell::RunEvent&) {});
    headless->set_displays({{"X", {0, 0}, {1280, 800}, {0, 0}, {1280, 800}, 1}});
    capture::permissions::set_permission_state({.screen_recording = true, .accessibility = true});
  }
  void TearDown() override {
    if (app) {
      hide(*app);
      until(10s, [] { return threads_for_tests() == 0 && !UNDER_WAY.load(); });
      reset_for_tests();
    }
    scoped_host.reset();
    OnFindDesktop::TearDown();
  }

  void arm(std::vector<payload::Step> steps) {
    auto g = std::make_shared<payload::Guide>();
    g->id = "0123456789abcdef0123456789abcdef";
    g->title = "Send a parcel";
    g->steps = std::move(steps);
    links->guide = g;
  }
  // Serves the card's main thread until `done` holds or the limit (stretched by the tests'
  // patience) passes.
  template <class F>
  bool until(std::chrono::milliseconds limit, F done) {
    return shell::testing::within(limit, [&] {
      headless->pump();
      if (auto v = run_card()) seen.push_back(*v);
      return done();
    });
  }
  // The card shows step `n` (from 1) with its target, in global points, on the control.
  static bool shows(const std::optional<RunCardView>& v, std::size_t n, const std::optional<Place>& control) {
    if (!v || v->phase != Phase::showing || v->step != n || !v->target || !control) return false;
    // One display at the origin: card coordinates are global ones.
    const Rect& t = *v->target;
    return std::abs(t.x - control->x) <= 2 && std::abs(t.y - control->y) <= 2 &&
           std::abs(t.width - control->width) <= 2 && std::abs(t.height - control->height) <= 2;
  }
  bool comes_to_show(std::size_t n, FindWindow& window, const std::string& control) {
    return until(20s, [&] { return shows(run_card(), n, window.at(control)); });
  }
  static std::string said(const std::optional<RunCardView>& v) {
    if (!v) return "no card";
    return fmt::format("{} at step {}", code(v->phase), v->step ? std::to_string(*v->step) : "none");
  }

  ArmedOnce* links = nullptr;
  std::optional<base::Seam<const host::Host>::Scoped> scoped_host;
  std::shared_ptr<Headless> headless;
  std::optional<shell::App> app;
  std::vector<RunCardView> seen;
};

TEST_F(ARun, ClicksTypingAChordAndAMenuItemTakeItToItsEnd) {
  auto window = open();
  ASSERT_NE(window, nullptr);
  auto typing = step("subject", "Type a subject", Label{"AXTextField", "subject"});
  typing.kind = payload::StepKind::typing;
  typing.typing_role = "AXTextField";
  auto told = step("save", "Press ⌃S", std::nullopt);
  told.kind = payload::StepKind::told;
  told.wanted = keys::Wanted{.key = "S", .control = true, .key_code = 1};
  auto file = step("file", "Click File", Label{"AXMenuBarItem", "file"});
  file.surface = payload::Surface::menu;
  file.outcome = capture::outcome::Outcome::menu;
  auto open_item = step("open", "Choose File > Open", Label{"AXMenuItem", "open"});
  open_item.surface = payload::Surface::menu;
  arm({step("send", "Click Send", Identifier{"AXButton", "send-button"}), typing, told, file, open_item});
  ASSERT_EQ(start(*app), RunStart::started);

  ASSERT_TRUE(comes_to_show(1, *window, "send")) << said(run_card());
  // Moved by the window manager mid-run: the card follows the control.
  const auto id = window_id(window->pid());
  ASSERT_FALSE(id.empty());
  const auto reports = window->reports();
  const Place before = *window->at("send");
  ASSERT_TRUE(run({"xdotool", "windowmove", "--sync", id, "300", "220"}));
  ASSERT_TRUE(until(20s, [&] { return window->reports() > reports && window->at("send")->x != before.x; }));
  ASSERT_TRUE(comes_to_show(1, *window, "send")) << "after the move: " << said(run_card());
  ASSERT_TRUE(click(*window->at("send")));

  ASSERT_TRUE(comes_to_show(2, *window, "entry")) << said(run_card());
  EXPECT_TRUE(run_card()->typing);
  ASSERT_TRUE(click(*window->at("entry")));
  ASSERT_TRUE(run({"xdotool", "type", "--delay", "80", "parcel"}));
  ASSERT_TRUE(until(20s, [] { return run_card() && run_card()->phase == Phase::told; })) << said(run_card());
  EXPECT_EQ(run_card()->step, 3u);

  // Held long enough for a turn to see it, then let go.
  ASSERT_TRUE(run({"xdotool", "keydown", "ctrl+s"}));
  const bool held = until(5s, [] {
    auto v = run_card();
    return v && (v->keys_done || v->step > 3u);
  });
  ASSERT_TRUE(run({"xdotool", "keyup", "ctrl+s"}));
  ASSERT_TRUE(held) << said(run_card());

  ASSERT_TRUE(comes_to_show(4, *window, "file")) << said(run_card());
  const auto before_menu = window->reports();
  ASSERT_TRUE(click(*window->at("file")));
  ASSERT_TRUE(until(20s, [&] { return window->reports() > before_menu && window->at("open").has_value(); }));
  ASSERT_TRUE(comes_to_show(5, *window, "open")) << said(run_card());
  ASSERT_TRUE(click(*window->at("open")));
  ASSERT_TRUE(until(20s, [] { return run_card() && run_card()->phase == Phase::done; })) << said(run_card());
  EXPECT_EQ(run_card()->steps, 5u);
  EXPECT_TRUE(until(10s, [] { return !UNDER_WAY.load(); }));
}

TEST_F(ARun, AControlThatIsGoneIsNotFoundThreeSecondsIntoItsStep) {
  auto window = open();
  ASSERT_NE(window, nullptr);
  auto archive = step("archive", "Click Archive", Label{"AXButton", "archive"});
  ASSERT_TRUE(window->child().signal(SIGUSR1));
  ASSERT_TRUE(capture::element::platform::testing::eventually([&] {
    return std::holds_alternative<find::Look::NotFound>(find::look_fully(desk, archive, [] { return false; }).kind);
  })) << "the window removed its button";
  arm({archive});
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(start(*app), RunStart::started);
  ASSERT_TRUE(until(20s, [] { return run_card() && run_card()->phase == Phase::notFound; })) << said(run_card());
  EXPECT_GE(std::chrono::steady_clock::now() - started, 3s);
  for (const auto& v : seen)
    EXPECT_TRUE(v.phase == Phase::loading || v.phase == Phase::looking || v.phase == Phase::notFound) << said(v);
}

}  // namespace
}  // namespace recorder_core::journey
