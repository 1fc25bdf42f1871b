#include "recorder_core/session/recording/start.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "recorder_core/capture/sample.hpp"
#include "recorder_core/capture/unblurred.hpp"
#include "recorder_core/host.hpp"
#include "recorder_core/language/language.hpp"
#include "recorder_core/preferences/preferences.hpp"
#include "recorder_core/session/recording/internal/test_fixture.hpp"
#include "recorder_core/session/recording/stop.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "recorder_core/tray.hpp"
#include "recorder_core/upload/environment/platform/linux.hpp"
#include "recorder_core/words/words.hpp"

namespace recorder_core::session::recording {
namespace {

using namespace std::chrono_literals;
using base::test_files::plant;
using shell::Json;
using testing::SessionTest;
namespace fsys = std::filesystem;

// Ties handed out and handed back, as the host's links see them.
class TestLinks : public host::Links {
 public:
  std::optional<manifest::Linked> take_for_recording() override {
    std::lock_guard lock(mutex_);
    if (throws) throw std::runtime_error("links broke");
    return std::exchange(next, std::nullopt);
  }
  void rearm(shell::App& app, manifest::Linked linked) override {
    (void)app;
    std::lock_guard lock(mutex_);
    rearmed.push_back(std::move(linked));
  }
  std::optional<manifest::Linked> next;
  std::vector<manifest::Linked> rearmed;
  bool throws = false;

 private:
  std::mutex mutex_;
};

manifest::Linked tie(std::string guide) {
  manifest::Linked linked;
  linked.guideId = std::move(guide);
  return linked;
}

class StartTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    host::Host h = host::Host::none();
    auto made = std::make_unique<TestLinks>();
    links_ = made.get();
    h.links = std::move(made);
    h.app_windows = {"library", "viewer"};
    scoped_host_.emplace(host::host_seam().scoped(std::make_shared<const host::Host>(std::move(h))));
  }
  void TearDown() override {
    SessionTest::TearDown();
    scoped_host_.reset();
    preferences::reset_for_tests();
    tray::MENU_CLICK_UNTIL = 0;
  }

  // The recording folders under the root.
  std::vector<std::string> folders() const {
    std::vector<std::string> out;
    if (!fsys::exists(root())) return out;
    for (auto& name : base::test_files::names_in(root()))
      if (store::is_id(name)) out.push_back(name);
    return out;
  }


  std::vector<std::string> calls() const {
    static const std::vector<std::string_view> kWatched = {
        "capture::ocr::",    "home::",         "window::",          "settings::",
        "setup::",           "update::",       "pane_card::",       "journey::",
        "app_window::",      "outline::",      "overlay::",         "capture::target::",
        "capture::sample::", "capture::tap::", "capture::assist::", "capture::typing::"};
    std::vector<std::string> out;
    for (const auto& line : log_.lines())
      for (auto prefix : kWatched)
        if (line.text.starts_with(prefix)) {
          out.push_back(line.text);
          break;
        }
    return out;
  }

  TestLinks* links_ = nullptr;
  std::optional<base::Seam<const host::Host>::Scoped> scoped_host_;
};

std::string message_of(const StartOutcome& outcome) {
  auto* refused = std::get_if<Refused>(&outcome);
  return refused ? refused->message : "(not refused)";
}

TEST_F(StartTest, RefusalsComeInTheirOrder) {
  // Each case sets its own obstacle and every one after it: the answer shows which comes first.
  struct Obstacle {
    const char* name;
    std::function<void()> arrange;
  };
  const std::vector<Obstacle> obstacles = {
      {"stopped", [this] { open(Phase::stopped); }},
      {"counting in", [] { COUNTING_IN = true; }},
      {"not ready", [] { capture::permissions::set_permission_state({.screen_recording = false}); }},
      {"run under way", [] { journey::UNDER_WAY = true; }},
      {"target",
       [] {
         // A chosen app that is not running.
         std::lock_guard lock(capture::target::CHOSEN.mutex);
         capture::target::CHOSEN.choice = {.app = capture::target::ChosenApp{.name = "Mail", .bundle = "com.example.mail"},
                                           .kind = capture::target::Kind::app};
       }},
  };
  const std::vector<std::function<void(const StartOutcome&)>> answers = {
      [](const StartOutcome& o) { EXPECT_EQ(message_of(o), "Choose \"Discard recording\" first."); },
      [](const StartOutcome& o) {
        ASSERT_TRUE(std::holds_alternative<Started>(o));
        EXPECT_EQ(std::get<Started>(o).session.state, state::SessionState{state::IdlePhase{}});
      },
      [](const StartOutcome& o) {
        ASSERT_TRUE(std::holds_alternative<NotReady>(o));
        EXPECT_EQ(std::get<NotReady>(o).readiness,
                  (readiness::CaptureReadiness{readiness::Blocked{{readiness::Grant::screenRecording}}}));
      },
      [](const StartOutcome& o) {
        EXPECT_EQ(message_of(o), "A Journey is running. Stop it first, or press Escape twice.");
      },
      [](const StartOutcome& o) { EXPECT_EQ(message_of(o), "The app you chose is not open."); },
  };
  for (std::size_t first = 0; first < obstacles.size(); ++first) {
    reset_for_tests();
    reset_stand_ins();
    readiness::latch_of(app()).missing_seen = false;  // a new run
    for (std::size_t i = first; i < obstacles.size(); ++i) obstacles[i].arrange();
    const auto before = folders();
    SCOPED_TRACE(obstacles[first].name);
    answers[first](start_now(app()));
    EXPECT_EQ(folders(), before) << "no folder made";
    EXPECT_TRUE(events_named("session://countdown").empty());
  }

  reset_for_tests();
  reset_stand_ins();
  open(Phase::recording);
  auto recording = start_now(app());
  ASSERT_TRUE(std::holds_alternative<Started>(recording)) << "already recording";
  EXPECT_TRUE(std::holds_alternative<state::RecordingPhase>(std::get<Started>(recording).session.state));
}

TEST_F(StartTest, TheStoreAndTheFreeSpaceRefuseWithoutLeavingAFolder) {
  plant(root(), "not a folder");
  auto expected = store::SessionStore::create(root());
  ASSERT_FALSE(expected);
  EXPECT_EQ(message_of(start_now(app())), expected.error().message()) << "the recordings folder";
  fsys::remove(root());

  store::testing::FreeSpaceFs short_fs(kLeastFreeToStart - 1);
  {
    auto scoped = base::files::fs_seam().scoped(short_fs);
    EXPECT_EQ(message_of(start_now(app())), words::t_in("capture.noRoom", language::IN_USE.get()));
  }
  EXPECT_EQ(folders(), std::vector<std::string>{}) << "the new folder is deleted again";
  EXPECT_FALSE(COUNTING_IN);
}

TEST_F(StartTest, EnoughOrUnreadableFreeSpaceStarts) {
  for (std::optional<std::uint64_t> free :
       {std::optional<std::uint64_t>(kLeastFreeToStart), std::optional<std::uint64_t>()}) {
    reset_for_tests();
    clear_events();
    store::testing::FreeSpaceFs fs(free);
    auto scoped = base::files::fs_seam().scoped(fs);
    auto outcome = started_through_count_in();
    EXPECT_TRUE(std::holds_alternative<Started>(outcome)) << message_of(outcome);
    EXPECT_EQ(PHASE.load(), Phase::recording);
    (void)discard_now(app());
  }
}

TEST_F(StartTest, AStartClearsTheScreenCountsInAndSwitchesCaptureOn) {
  const capture::unblurred::Unblurred kinds =
      capture::unblurred::Unblurred::of({capture::unblurred::SWITCHED[0]});
  preferences::change(app(), [&](preferences::Preferences& p) {
    p.unblurred = kinds;
    p.dataMasking = true;
    p.fullResolution = true;
  });
  links_->next = tie("guide-1");
  tray::MENU_CLICK_UNTIL = 77;
  clock_.set_wall_ms(1'700'000'000'000);
  std::optional<StartOutcome> second;
  const std::uint64_t generation = capture::target::watch::WATCHES.load();

  auto outcome = started_through_count_in([&] {
    EXPECT_TRUE(COUNTING_IN);
    EXPECT_TRUE(under_way());
    second = start_now(app());
  });

  ASSERT_TRUE(second && std::holds_alternative<Started>(*second));
  EXPECT_EQ(std::get<Started>(*second).session.state, state::SessionState{state::IdlePhase{}})
      << "a start during the count-in answers the idle snapshot";
  ASSERT_TRUE(std::holds_alternative<Started>(outcome)) << message_of(outcome);
  EXPECT_EQ(std::get<Started>(outcome).session.state,
            (state::SessionState{state::RecordingPhase{1'700'000'003'000, 0, false}}));
  EXPECT_EQ(calls(), (std::vector<std::string>{
                         "capture::ocr::warm_up",
                         "home::hide",
                         "window::hide",
                         "settings::hide",
                         "setup::hide",
                         "update::hide",
                         "pane_card::hide",
                         "journey::hide",
                         "app_window::hide library",
                         "app_window::hide viewer",
                         "outline::show",
                         "overlay::count_in",
                         "capture::tap::install",
                         "capture::assist::touch_focused",
                         "capture::typing::install",
                     }));
  EXPECT_EQ(events_named("session://countdown").size(), 1u);
  EXPECT_EQ(events_named("session://countdown")[0].payload, (Json{{"ms", 3000}}));
  ASSERT_EQ(events_named("session://state").size(), 1u);
  EXPECT_EQ(events_named("session://state")[0].payload["state"]["phase"], "recording");

  EXPECT_FALSE(COUNTING_IN);
  EXPECT_EQ(PHASE.load(), Phase::recording);
  EXPECT_EQ(capture::unblurred::IN_FORCE.load(), kinds);
  EXPECT_TRUE(capture::resolution::IN_FORCE.load());
  EXPECT_EQ(tray::MENU_CLICK_UNTIL.load(), 0u);
  EXPECT_TRUE(capture::sample::in_force()) << "data masking is on";
  EXPECT_EQ(capture::target::watch::WATCHES.load(), generation + 1);
  auto r = RECORDING.lock();
  EXPECT_EQ(r->kinds_left, kinds);
  EXPECT_TRUE(r->data_masking);
  EXPECT_EQ(r->linked, tie("guide-1"));
  EXPECT_TRUE(r->system.has_value());
  ASSERT_TRUE(r->store);
  EXPECT_EQ(folders(), std::vector<std::string>{r->store->folder().filename().string()});
  EXPECT_EQ(manifest_of(*r)->recording.unblurred, kinds.names());
}

TEST_F(StartTest, ARecordingSaysInItsManifestTheSystemItWasMadeOn) {
  namespace env = upload::environment;
  plant(dir_ / "os-release", "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=\"12\"\n");
  env::platform::LinuxSystemFacts::Sources sources;
  sources.os_release = {dir_ / "os-release"};
  sources.getenv = [](std::string_view) { return std::optional<std::string>(); };
  auto scoped = env::platform::facts_seam().scoped(std::make_shared<env::platform::LinuxSystemFacts>(sources));
  ASSERT_TRUE(std::holds_alternative<Started>(started_through_count_in()));
  auto r = RECORDING.lock();
  const auto manifest = manifest_of(*r);
  ASSERT_TRUE(manifest && manifest->recording.system);
  EXPECT_EQ(manifest->recording.system->os, "linux");
  EXPECT_EQ(manifest->recording.system->osVersion, "12") << "the release as written, not a Mac's 12.0";
}

TEST_F(StartTest, ARecordingOpenedDuringTheCountInWins) {
  links_->next = tie("start's");
  capture::sample::begin(true);
  fsys::path other;
  auto outcome = started_through_count_in([&] {
    other = open(Phase::stopped);
    auto r = RECORDING.lock();
    r->linked = tie("opened guide");
    DROPPED_CLICKS = 5;
  });
  EXPECT_EQ(message_of(outcome), "a session is already recording or has already stopped");
  EXPECT_EQ(folders(), std::vector<std::string>{other.filename().string()}) << "the start's folder is gone";
  EXPECT_EQ(links_->rearmed, std::vector<manifest::Linked>{tie("start's")});
  EXPECT_FALSE(COUNTING_IN);
  {
    auto r = RECORDING.lock();
    EXPECT_EQ(r->session.phase, Phase::stopped);
    EXPECT_EQ(r->linked, tie("opened guide"));
    EXPECT_EQ(r->store->folder(), other);
  }
  EXPECT_EQ(DROPPED_CLICKS.load(), 5u);
  EXPECT_EQ(calls_of("overlay::hide").size(), 1u);
  EXPECT_FALSE(capture::sample::in_force()) << "the start's samples are dropped";
  EXPECT_EQ(events_named("session://state").size(), 1u);
}

TEST_F(StartTest, ATapThatDoesNotStartUndoesTheStart) {
  links_->next = tie("start's");
  capture::tap::set_install_answer(capture::tap::StartError::Refused);
  auto outcome = started_through_count_in();
  EXPECT_EQ(message_of(outcome),
            "The system would not allow click capture. Give Travoline Accessibility access, then try again.");
  EXPECT_EQ(PHASE.load(), Phase::idle);
  EXPECT_EQ(folders(), std::vector<std::string>{});
  EXPECT_EQ(links_->rearmed, std::vector<manifest::Linked>{tie("start's")});
  EXPECT_EQ(calls_of("overlay::hide").size(), 1u);
  EXPECT_TRUE(calls_of("capture::typing::install").empty());
  auto r = RECORDING.lock();
  EXPECT_FALSE(r->store);
  EXPECT_FALSE(r->linked);
  EXPECT_EQ(r->session.phase, Phase::idle);
}

TEST_F(StartTest, AStartThatThrowsAnswersItsFallbackAndBlocksNoLaterStart) {
  links_->throws = true;
  auto answer = invoke_from("home", "start_session");
  ASSERT_TRUE(answer && std::holds_alternative<shell::OrderedJson>(*answer));
  EXPECT_EQ(std::get<shell::OrderedJson>(*answer),
            (shell::OrderedJson{{"outcome", "refused"},
                                {"message", "The recording could not be started. Try again."}}));
  EXPECT_FALSE(COUNTING_IN);
  journey::UNDER_WAY = true;
  EXPECT_EQ(message_of(start_now(app())), "A Journey is running. Stop it first, or press Escape twice.");
}

}  // namespace
}  // namespace recorder_core::session::recording
