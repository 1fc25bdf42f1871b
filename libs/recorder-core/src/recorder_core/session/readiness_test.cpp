#include "recorder_core/session/readiness.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "base/clock.hpp"
#include "recorder_core/capture/permissions.hpp"
#include "recorder_core/capture/screen_capture_kit/platform/fake.hpp"
#include "recorder_core/commands/core.hpp"
#include "recorder_core/session/recording/internal/test_fixture.hpp"
#include "recorder_core/session/recording/persist.hpp"
#include "shell/platform/headless.hpp"

namespace recorder_core::session::readiness {
namespace {

using namespace std::chrono_literals;
using capture::screen_capture_kit::platform::FakeContentSystem;
using capture::screen_capture_kit::platform::SystemError;

enum class Probe { ok, refused, other, silent };

struct Probing {
  base::clock::VirtualClock clock;
  base::Seam<base::clock::Clock>::Scoped scoped_clock = recording::clock_seam().scoped(clock);
  std::shared_ptr<FakeContentSystem> fake = std::make_shared<FakeContentSystem>(clock);
  base::Seam<capture::screen_capture_kit::platform::ContentSystem>::Scoped scoped =
      capture::screen_capture_kit::platform::system_seam().scoped(fake);
  ~Probing() { capture::permissions::set_permission_state({}); }

  // The check with the probe answering as told, on a thread of its own so that a silent probe
  // can run out its second.
  CaptureReadiness check(ReadinessLatch& latch, Probe probe) {
    const std::size_t asked = fake->listings_asked();
    switch (probe) {
      case Probe::ok:
        fake->then_list({.content = capture::screen_capture_kit::platform::ShareableContent{}});
        break;
      case Probe::refused:
        fake->then_list(
            {.content = std::nullopt,
             .error = SystemError{std::string(capture::screen_capture_kit::platform::kStreamErrorDomain),
                                  capture::screen_capture_kit::platform::kUserDeclined}});
        break;
      case Probe::other:
        fake->then_list({.content = std::nullopt, .error = SystemError{"NSCocoaErrorDomain", 4}});
        break;
      case Probe::silent:
        fake->then_list(
            {.content = capture::screen_capture_kit::platform::ShareableContent{}, .after = std::nullopt});
        break;
    }
    std::optional<CaptureReadiness> answer;
    std::thread t([&] { answer = current_readiness(latch); });
    if (probe == Probe::silent) {
      fake->wait_for_listings(asked + 1);
      clock.advance(1s);
    }
    t.join();
    return *answer;
  }
};

TEST(Readiness, OneAnswerFromTheGrantsTheProbeAndWhatThisRunHasSeen) {
  struct Case {
    const char* why;
    bool granted;
    bool trusted;
    bool missing_seen;
    bool switch_on_seen;
    Probe probe;
    CaptureReadiness answer;
    bool missing_after;
    bool regrant_after;
    bool probed = true;
  };
  using G = Grant;
  const std::vector<Case> cases = {
      {"both granted, capture works", true, true, false, false, Probe::ok, Ready{}, false, false},
      {"missing at launch, granted since", true, true, true, false, Probe::ok, NeedsRestart{}, true, false,
       false},
      {"granted, but capture refused", true, true, false, false, Probe::refused, NeedsRegrant{}, false, true},
      {"capture refused whatever Accessibility says", true, false, false, false, Probe::refused,
       NeedsRegrant{}, false, true},
      {"another probe failure is no obstacle", true, true, false, false, Probe::other, Ready{}, false, false},
      {"a probe silent for its second is no obstacle", true, true, false, false, Probe::silent, Ready{},
       false, false},
      {"Accessibility missing", true, false, false, false, Probe::ok, Blocked{{G::accessibility}}, false,
       false},
      {"Screen Recording missing", false, true, false, false, Probe::ok, Blocked{{G::screenRecording}}, true,
       false, false},
      {"both missing, Screen Recording first", false, false, false, false, Probe::ok,
       Blocked{{G::screenRecording, G::accessibility}}, true, false, false},
      {"the switch seen on in System Settings", false, false, false, true, Probe::ok, NeedsRestart{}, true,
       false, false},
  };
  for (const Case& c : cases) {
    Probing p;
    capture::permissions::set_permission_state({.screen_recording = c.granted, .accessibility = c.trusted});
    ReadinessLatch latch(c.missing_seen);
    latch.switch_on_seen = c.switch_on_seen;
    latch.regrant_seen = !c.regrant_after;  // each check sets it from its own answer
    if (!c.probed) {
      // No probe is asked for: the scripted answer stays unused.
      EXPECT_EQ(current_readiness(latch), c.answer) << c.why;
      EXPECT_EQ(p.fake->listings_asked(), 0u) << c.why;
    } else {
      const auto start = p.clock.now();
      EXPECT_EQ(p.check(latch, c.probe), c.answer) << c.why;
      EXPECT_EQ(p.clock.now() - start, c.probe == Probe::silent ? 1s : 0s) << c.why;
    }
    EXPECT_EQ(latch.missing_seen.load(), c.missing_after) << c.why;
    EXPECT_EQ(latch.regrant_seen.load(), c.regrant_after) << c.why;
  }
}

TEST(Readiness, PressingToGrantAgainAfterARefusalAsksForARestart) {
  Probing p;
  auto headless = shell::platform::Headless::make({});
  shell::Builder builder;
  shell::Context context;
  auto app = *builder.build(std::move(context), headless);
  app.manage(std::make_shared<ReadinessLatch>(false));
  ReadinessLatch& latch = latch_of(app);
  const shell::Window window(headless->weak_from_this(), "settings");
  const shell::Channel phases(headless->weak_from_this(), "settings", 1);

  capture::permissions::press(app, window, Grant::screenRecording, phases);
  EXPECT_FALSE(latch.missing_seen) << "no refusal seen yet";
  EXPECT_EQ(p.check(latch, Probe::refused), CaptureReadiness{NeedsRegrant{}});
  capture::permissions::press(app, window, Grant::accessibility, phases);
  EXPECT_FALSE(latch.missing_seen) << "another grant";
  capture::permissions::press(app, window, Grant::screenRecording, phases);
  EXPECT_TRUE(latch.missing_seen);
  EXPECT_EQ(p.check(latch, Probe::ok), CaptureReadiness{NeedsRestart{}});
}

TEST(Readiness, AGrantIsOneOfTheTwoNames) {
  auto bodies = commands::core_bodies();
  const auto* read = bodies->types().single("Grant");
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(std::any_cast<Grant>(*(*read)(base::json::Value("accessibility"))), Grant::accessibility);
  EXPECT_EQ(std::any_cast<Grant>(*(*read)(base::json::Value("screenRecording"))), Grant::screenRecording);
  auto refused = (*read)(base::json::Value("screen"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "unknown variant `screen`, expected one of `screenRecording`, `accessibility`");
}

TEST(Readiness, TheDispatchRefusesAnotherGrantNamingTheTwo) {
  auto bodies = std::make_shared<commands::Bodies>(commands::core_table());
  register_commands(*bodies);
  bool ran = false;
  ASSERT_TRUE(
      bodies->add("reset_and_retry",
                  commands::reads(commands::arg<Grant>("grant"), commands::arg<shell::Channel>("phases")),
                  [&](commands::Call&, Grant, const shell::Channel&) -> commands::Result {
                    ran = true;
                    return base::json::Value(nullptr);
                  }));
  auto headless = shell::platform::Headless::make({});
  shell::Builder builder;
  builder.invoke_handler(commands::handler(bodies));
  shell::Context context;
  shell::WindowConfig settings;
  settings.label = "settings";
  settings.visible = false;
  context.windows = {settings};
  auto app = *builder.build(std::move(context), headless);
  shell::run(app, [](shell::App&, const shell::RunEvent&) {});
  base::tasks::Runtime inline_tasks(base::tasks::Mode::inline_);
  auto scoped = base::tasks::runtime_seam().scoped(inline_tasks);
  auto answer = headless->invoke("settings", "reset_and_retry", shell::Json{{"grant", "screen"}})->answer();
  EXPECT_EQ(answer,
            (shell::Answer{shell::Rejection{"invalid args `grant` for command `reset_and_retry`: unknown "
                                            "variant `screen`, expected one of `screenRecording`, "
                                            "`accessibility`"}}));
  EXPECT_FALSE(ran);
}

class ReadinessCommandTest : public recording::testing::SessionTest {};

TEST_F(ReadinessCommandTest, ThePagesAskForTheAnswerAsJson) {
  auto answer = invoke_from("home", "capture_readiness");
  ASSERT_TRUE(answer && std::holds_alternative<shell::OrderedJson>(*answer));
  EXPECT_EQ(std::get<shell::OrderedJson>(*answer), (shell::OrderedJson{{"status", "ready"}}));
  capture::permissions::set_permission_state({.screen_recording = false, .accessibility = false});
  answer = invoke_from("home", "capture_readiness");
  EXPECT_EQ(std::get<shell::OrderedJson>(*answer).dump(),
            R"({"status":"blocked","missing":["screenRecording","accessibility"]})");
  EXPECT_TRUE(latch_of(app()).missing_seen);
}

TEST_F(ReadinessCommandTest, TheTraysFreshStartAsksTheTargetToo) {
  EXPECT_EQ(refused_for_readiness(app()), std::nullopt);
  {
    // A chosen window that no longer exists.
    std::lock_guard lock(capture::target::CHOSEN.mutex);
    capture::target::CHOSEN.choice = {.window = capture::target::ChosenWindow{.number = 40, .pid = 7},
                                      .kind = capture::target::Kind::window};
  }
  auto refused = refused_for_readiness(app());
  ASSERT_TRUE(refused && std::holds_alternative<recording::Refused>(*refused));
  EXPECT_EQ(std::get<recording::Refused>(*refused).message, "The window you chose is closed.");
  capture::permissions::set_permission_state({.screen_recording = true, .accessibility = false});
  refused = refused_for_readiness(app());
  ASSERT_TRUE(refused && std::holds_alternative<recording::NotReady>(*refused));
  EXPECT_EQ(std::get<recording::NotReady>(*refused).readiness,
            CaptureReadiness{Blocked{{Grant::accessibility}}});
}

}  // namespace
}  // namespace recorder_core::session::readiness
