#include "recorder_core/capture/permissions.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "base/tasks.hpp"
#include "recorder_core/capture/permissions/platform/fake.hpp"
#include "recorder_core/commands/core.hpp"
#include "recorder_core/commands/dispatch.hpp"
#include "recorder_core/grant_trip.hpp"
#include "recorder_core/session/readiness.hpp"
#include "recorder_core/session/recording.hpp"
#include "recorder_core/system_settings.hpp"
#include "recorder_core/system_settings/platform/fake.hpp"
#include "recorder_core/troubleshoot/platform/fake.hpp"
#include "shell/platform/headless.hpp"

namespace recorder_core::capture::permissions {
namespace {

using namespace std::chrono_literals;
using session::readiness::Grant;
using shell::Json;

constexpr const char* ID = "com.example.recorder";

struct Pressing : ::testing::Test {
  std::shared_ptr<shell::platform::Headless> headless = shell::platform::Headless::make({});
  platform::FakeGrants grants;
  troubleshoot::platform::FakeGrantResetter resetter;
  base::tasks::Runtime inline_tasks{base::tasks::Mode::inline_};
  base::Seam<platform::Grants>::Scoped scoped_grants = platform::grants_seam().scoped(grants);
  base::Seam<troubleshoot::platform::GrantResetter>::Scoped scoped_resetter =
      troubleshoot::platform::resetter_seam().scoped(resetter);
  base::Seam<base::tasks::Runtime>::Scoped scoped_tasks = base::tasks::runtime_seam().scoped(inline_tasks);
  std::optional<shell::App> app;
  shell::Channel phases{headless->weak_from_this(), "settings", 4};

  Pressing() {
    grant_trip::reset_for_tests();
    grant_trip::hold_for_tests(true);
    system_settings::reset_for_tests();
    shell::Builder builder;
    builder.invoke_handler(commands::core_handler());
    shell::Context context;
    context.identifier = ID;
    shell::WindowConfig settings;
    settings.label = "settings";
    settings.visible = false;
    context.windows = {settings};
    app = *builder.build(std::move(context), headless);
    app->manage(std::make_shared<session::readiness::ReadinessLatch>(false));
    shell::run(*app, [](shell::App&, const shell::RunEvent&) {});
  }
  ~Pressing() override {
    session::recording::COUNTING_IN = false;
    session::recording::PHASE = session::recording::Phase::idle;
    grant_trip::reset_for_tests();
    grant_trip::hold_for_tests(false);
    system_settings::reset_for_tests();
  }

  shell::Window window() const { return {headless->weak_from_this(), "settings"}; }
  void press(Grant grant) { permissions::press(*app, window(), grant, phases); }
  // The reset thread hands its result to the main thread.
  void run_handed_over() {
    ASSERT_TRUE(headless->wait_for_queued(1, 10s));
    headless->pump();
  }
  grant_trip::Started trip(Grant grant, bool prompted, bool reset) const {
    return {grant, std::string(pane_of(grant)), prompted, reset, phases.id(), std::nullopt};
  }
  using Calls = std::vector<std::pair<std::string, std::string>>;
  static std::shared_ptr<system_settings::platform::FakeSystem> system() {
    return std::dynamic_pointer_cast<system_settings::platform::FakeSystem>(
        system_settings::platform::system_seam().get());
  }
  static system_settings::SeenWindow prompt_window(std::uint32_t number) {
    return {.layer = 0, .bounds = {500, 300, 260, 200}, .number = number,
            .kind = system_settings::WindowKind::accessPrompt};
  }
};

TEST_F(Pressing, AskPromptsOnlyWhereThatHelps) {
  struct Case {
    const char* why;
    Grant grant;
    bool granted;
    std::uint32_t version;
    bool reset_done;
    bool reset_here;
    int screen_requests;
    int prompts;
    bool prompted;
    bool reset;
  };
  const Case cases[] = {
      {"granted: nothing asked", Grant::accessibility, true, 26, true, true, 0, 0, false, false},
      {"granted screen", Grant::screenRecording, true, 26, false, false, 0, 0, false, false},
      {"screen always requests", Grant::screenRecording, false, 30, false, false, 1, 0, true, false},
      {"screen reset here", Grant::screenRecording, false, 30, false, true, 1, 0, true, true},
      {"accessibility before 27", Grant::accessibility, false, 26, false, false, 0, 1, true, false},
      {"accessibility after a reset", Grant::accessibility, false, 27, true, false, 0, 1, true, false},
      {"accessibility reset here", Grant::accessibility, false, 27, false, true, 0, 1, true, true},
      {"accessibility from 27, no reset", Grant::accessibility, false, 27, false, false, 0, 0, false, false},
      {"unknown version prompts", Grant::accessibility, false, 0, false, false, 0, 1, true, false},
  };
  for (const auto& c : cases) {
    grant_trip::reset_for_tests();
    grants.screen_requests = 0;
    grants.accessibility_prompts = 0;
    grant_trip::RESET_HERE[grant_trip::slot(c.grant)] = c.reset_here;
    ask(*app, c.grant, c.granted, c.version, c.reset_done, phases, 3);
    EXPECT_EQ(grants.screen_requests, c.screen_requests) << c.why;
    EXPECT_EQ(grants.accessibility_prompts, c.prompts) << c.why;
    auto want = trip(c.grant, c.prompted, c.reset);
    want.card = 3;
    EXPECT_EQ(grant_trip::starts(), std::vector{want}) << c.why;
  }
  EXPECT_TRUE(resetter.calls.empty());
}

TEST_F(Pressing, TheFirstMissingPressResetsOnceThenAsksWithItsResult) {
  struct Case {
    const char* why;
    std::uint32_t version;
    int reset_status;
    bool prompted;
  };
  const Case cases[] = {
      {"before 27 prompts", 26, 0, true},
      {"from 27 after a reset", 27, 0, true},
      {"from 27 when the reset failed", 27, 1, false},
  };
  for (const auto& c : cases) {
    grant_trip::reset_for_tests();
    resetter.calls.clear();
    resetter.answers["Accessibility"] = c.reset_status;
    grants.trusted = false;
    grants.version = c.version;
    grants.accessibility_prompts = 0;

    press(Grant::accessibility);
    run_handed_over();
    EXPECT_EQ(resetter.calls, (Calls{{"Accessibility", ID}})) << c.why;
    EXPECT_EQ(grant_trip::starts(), std::vector{trip(Grant::accessibility, c.prompted, false)}) << c.why;
    EXPECT_TRUE(grant_trip::CLEARED[1]) << c.why;
    EXPECT_FALSE(grant_trip::CLEARED[0]) << c.why;

    // The second press of the process asks at once, without a reset.
    press(Grant::accessibility);
    EXPECT_EQ(headless->queued(), 0u) << c.why;
    EXPECT_EQ(resetter.calls.size(), 1u) << c.why;
    EXPECT_EQ(grant_trip::starts().back(), trip(Grant::accessibility, c.version < 27, false)) << c.why;
  }
}

TEST_F(Pressing, ScreenRecordingIsRequestedOnEveryMissingPress) {
  grants.screen = false;
  press(Grant::screenRecording);
  run_handed_over();
  press(Grant::screenRecording);
  EXPECT_EQ(resetter.calls, (Calls{{"ScreenCapture", ID}}));
  EXPECT_EQ(grants.screen_requests, 2);
  EXPECT_EQ(grant_trip::starts(), (std::vector{trip(Grant::screenRecording, true, false),
                                               trip(Grant::screenRecording, true, false)}));
}

TEST_F(Pressing, AGrantHeldStartsTheTripWithoutResetOrPrompt) {
  press(Grant::accessibility);
  press(Grant::screenRecording);
  EXPECT_TRUE(resetter.calls.empty());
  EXPECT_EQ(grants.screen_requests + grants.accessibility_prompts, 0);
  EXPECT_FALSE(grant_trip::CLEARED[0] || grant_trip::CLEARED[1]);
  EXPECT_EQ(grant_trip::starts(), (std::vector{trip(Grant::accessibility, false, false),
                                               trip(Grant::screenRecording, false, false)}));
}

TEST_F(Pressing, APromptStillOnScreenIsBroughtForward) {
  grants.trusted = false;
  grant_trip::PROMPT.prompt = {.grant = Grant::accessibility, .window = 7};
  system_settings::reset_for_tests({.windows = {prompt_window(3), prompt_window(7)}});
  press(Grant::accessibility);
  EXPECT_EQ(system()->activated(), std::vector<std::int64_t>{system_settings::platform::FakeSystem::kPromptPid});
  EXPECT_EQ(grant_trip::starts(), std::vector{trip(Grant::accessibility, true, false)});
  EXPECT_TRUE(resetter.calls.empty());
  EXPECT_EQ(grants.accessibility_prompts, 0);

  // A prompt gone from the screen, or one for the other grant, is asked afresh.
  for (auto [remembered, on_screen] : {std::pair{Grant::accessibility, 8u}, std::pair{Grant::screenRecording, 7u}}) {
    grant_trip::reset_for_tests();
    grant_trip::CLEARED[1] = true;
    grant_trip::PROMPT.prompt = {.grant = remembered, .window = 7};
    system_settings::reset_for_tests({.windows = {prompt_window(on_screen)}});
    press(Grant::accessibility);
    EXPECT_TRUE(system()->activated().empty());
    EXPECT_EQ(grants.accessibility_prompts, 1);
    grants.accessibility_prompts = 0;
  }
}

TEST_F(Pressing, DuringACountInOrARecordingOnlyEndedIsSent) {
  grants.trusted = false;
  for (auto [counting, phase] : {std::pair{true, session::recording::Phase::idle},
                                 std::pair{false, session::recording::Phase::recording}}) {
    session::recording::COUNTING_IN = counting;
    session::recording::PHASE = phase;
    press(Grant::accessibility);
    ask(*app, Grant::screenRecording, false, 26, true, phases, std::nullopt);
  }
  EXPECT_EQ(headless->channel_messages("settings", phases.id()),
            (std::vector<Json>{"ended", "ended", "ended", "ended"}));
  EXPECT_TRUE(grant_trip::starts().empty());
  EXPECT_TRUE(resetter.calls.empty());
  EXPECT_EQ(grants.screen_requests + grants.accessibility_prompts, 0);
  EXPECT_FALSE(grant_trip::CLEARED[1]);
}

TEST_F(Pressing, ResetAndRetryRefusesWhileRecordingOrWhenTheResetFails) {
  auto retry = [&] {
    return headless->invoke("settings", "reset_and_retry",
                            Json{{"grant", "accessibility"}, {"phases", {{"__channel__", 4}}}})
        ->answer();
  };
  session::recording::COUNTING_IN = true;
  EXPECT_EQ(retry(), shell::Answer(shell::Rejection{"recordingUnderWay"}));
  EXPECT_TRUE(resetter.calls.empty());
  session::recording::COUNTING_IN = false;

  resetter.answers["Accessibility"] = 1;
  EXPECT_EQ(retry(), shell::Answer(shell::Rejection{"failed"}));
  resetter.answers["Accessibility"] = troubleshoot::platform::Ran(std::unexpected(troubleshoot::platform::CouldNotStart{}));
  EXPECT_EQ(retry(), shell::Answer(shell::Rejection{"failed"}));
  EXPECT_FALSE(grant_trip::RESET_HERE[1] || grant_trip::CLEARED[1]);
  EXPECT_TRUE(grant_trip::starts().empty());
}

TEST_F(Pressing, ResetAndRetrySetsTheFlagsAndPressesWithoutResettingAgain) {
  grants.trusted = false;
  grants.version = 27;
  auto answer = headless->invoke("settings", "reset_and_retry",
                                 Json{{"grant", "accessibility"}, {"phases", {{"__channel__", 4}}}})
                    ->answer();
  EXPECT_EQ(answer, shell::Answer(Json(nullptr)));
  EXPECT_TRUE(grant_trip::RESET_HERE[1] && grant_trip::CLEARED[1]);
  EXPECT_FALSE(grant_trip::RESET_HERE[0] || grant_trip::CLEARED[0]);
  EXPECT_TRUE(grant_trip::starts().empty()) << "the press is handed to the main thread";
  headless->pump();
  EXPECT_EQ(resetter.calls, (Calls{{"Accessibility", ID}}));
  EXPECT_EQ(grants.accessibility_prompts, 1);
  EXPECT_EQ(grant_trip::starts(), std::vector{trip(Grant::accessibility, true, true)});
}

}  // namespace
}  // namespace recorder_core::capture::permissions
