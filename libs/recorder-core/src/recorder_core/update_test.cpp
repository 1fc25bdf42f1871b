// The update state, schedule, checks, offers and installs over the headless shell and the
// in-memory updater, on virtual time.
#include "recorder_core/update.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "base/clock.hpp"
#include "base/ids.hpp"
#include "base/tasks.hpp"
#include "base/testing/clock.hpp"
#include "recorder_core/commands/core.hpp"
#include "recorder_core/dock.hpp"
#include "recorder_core/events.hpp"
#include "recorder_core/identity.hpp"
#include "recorder_core/journey.hpp"
#include "recorder_core/preferences/preferences.hpp"
#include "recorder_core/session/recording.hpp"
#include "shell/platform/headless.hpp"
#include "shell/platform/headless_updater.hpp"

namespace recorder_core::update {
namespace {

using namespace std::chrono_literals;
using shell::Json;
using shell::platform::Headless;
using shell::platform::HeadlessUpdater;
using Failure = shell::updater::Failure;
using Kind = shell::updater::Failure::Kind;

constexpr std::string_view kAddress = "https://downloads.example/orlumo/update.json";

shell::updater::Release release_of(std::string version, std::optional<std::string> notes = std::nullopt) {
  return {version, std::move(notes), "https://downloads.example/orlumo-" + version, {{"x-from", "test"}},
          "sig-" + version};
}

// Waits, in real time, for a thread of the code under test to make `done` true.
void eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 10'000 && !done(); ++i) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(done());
}

// A headless app with an "update" window entry (built on first use), the updater plugin, the
// in-memory updater, a clock of the test's choice and an inline runtime.
class UpdateApp {
 public:
  explicit UpdateApp(std::shared_ptr<base::clock::Clock> clock = std::make_shared<base::clock::SleepThroughClock>(),
                     std::string address = std::string(kAddress), Json updater_settings = {{"pubkey", "key"}})
      : clock(std::move(clock)) {
    reset_all();
    scoped_address_.emplace(address_seam().scoped(std::make_shared<std::string>(std::move(address))));
    scoped_updater_.emplace(shell::updater::updater_seam().scoped(updater));
    scoped_clock_.emplace(clock_seam().scoped(this->clock));
    headless = Headless::make({});
    shell::Context c;
    c.product_name = "Travoline Orlumo";
    c.identifier = "com.example.orlumo";
    c.version = "1.5.1";
    c.config = {{"plugins", {{"updater", std::move(updater_settings)}}}};
    shell::WindowConfig w;
    w.label = "update";
    w.page = "update.html";
    w.width = 440;
    w.height = 204;
    w.visible = false;
    w.at_start = false;
    c.windows.push_back(w);
    identity::install(c);
    configure(c);
    shell::Builder b;
    b.plugin(shell::updater::plugin());
    b.invoke_handler(commands::core_handler());
    b.on_window_event(events::update_closes_later);
    app = *b.build(std::move(c), headless);
    shell::run(*app, [this](shell::App&, const shell::RunEvent& e) {
      if (e.kind == shell::RunEvent::Kind::exit) exits++;
    });
  }
  ~UpdateApp() { reset_all(); }

  static void reset_all() {
    update::reset_for_tests();
    identity::reset_for_tests();
    preferences::reset_for_tests();
    dock::reset_for_tests();
    session::recording::PHASE = session::recording::Phase::idle;
    session::recording::COUNTING_IN = false;
    journey::UNDER_WAY = false;
  }

  State state() {
    auto& held = STATE();
    std::lock_guard lock(held.mutex);
    return held.state;
  }
  void set(const std::function<void(State&)>& edit) {
    auto& held = STATE();
    std::lock_guard lock(held.mutex);
    edit(held.state);
  }
  std::size_t announcements() {
    std::size_t n = 0;
    for (auto& e : headless->events_of("update"))
      if (e.event == "update://state" && e.payload.is_null()) ++n;
    return n;
  }
  bool shown() {
    auto w = app->window("update");
    return w && w->is_visible();
  }
  Json call(std::string command) {
    auto answer = headless->invoke("update", std::move(command), Json::object())->answer();
    headless->pump();
    if (!answer) return "<no answer>";
    if (auto* o = std::get_if<shell::OrderedJson>(&*answer)) return Json::parse(o->dump());
    if (auto* j = std::get_if<Json>(&*answer)) return *j;
    return "<other>";
  }
  std::vector<std::string> sizes() {
    std::vector<std::string> out;
    for (auto& r : headless->requests())
      if (r.starts_with("update size ")) out.push_back(r.substr(12));
    return out;
  }
  void automatic_updates(bool on) {
    preferences::change_at(std::nullopt, [on](preferences::Preferences& p) { p.updatesOff = !on; });
  }

  std::shared_ptr<base::clock::Clock> clock;
  std::shared_ptr<HeadlessUpdater> updater = std::make_shared<HeadlessUpdater>();
  base::tasks::Runtime runtime{base::tasks::Mode::inline_};
  base::Seam<base::tasks::Runtime>::Scoped scoped_runtime = base::tasks::runtime_seam().scoped(runtime);
  std::shared_ptr<Headless> headless;
  std::optional<shell::App> app;
  int exits = 0;

 private:
  std::optional<base::Seam<std::string>::Scoped> scoped_address_;
  std::optional<base::Seam<shell::updater::Updater>::Scoped> scoped_updater_;
  std::optional<base::Seam<base::clock::Clock>::Scoped> scoped_clock_;
};

// ---- The manifest address and the configuration

TEST(UpdateEndpoint, OnlyAnAbsoluteHttpsAddressCounts) {
  struct Case {
    const char* text;
    std::optional<std::string> endpoint;
  };
  for (const Case& c : std::vector<Case>{
           {"https://downloads.example/orlumo/update.json", "https://downloads.example/orlumo/update.json"},
           {"  https://downloads.example/orlumo/update.json\n", "https://downloads.example/orlumo/update.json"},
           {"HTTPS://downloads.example/u.json", "HTTPS://downloads.example/u.json"},
           {"", std::nullopt},
           {"   \t", std::nullopt},
           {"http://downloads.example/orlumo/update.json", std::nullopt},
           {"ftp://downloads.example/u.json", std::nullopt},
           {"/orlumo/update.json", std::nullopt},
           {"downloads.example/orlumo/update.json", std::nullopt},
           {"https://", std::nullopt},
       }) {
    auto e = endpoint_of(c.text);
    ASSERT_EQ(e.has_value(), c.endpoint.has_value()) << c.text;
    if (e) {
      EXPECT_EQ(e->text, *c.endpoint);
      EXPECT_FALSE(e->insecure);
    }
  }
}

TEST(UpdateEndpoint, WithoutOneNothingUpdates) {
  for (const char* address : {"", "   ", "http://downloads.example/update.json"}) {
    auto clock = std::make_shared<base::clock::VirtualClock>();
    UpdateApp u(clock, address);
    EXPECT_FALSE(has_updater()) << address;
    start(*u.app);
    EXPECT_FALSE(STARTED.load()) << address;
    EXPECT_EQ(u.call("check_for_updates"), Json(nullptr));
    check_from_menu(*u.app);
    u.headless->pump();
    EXPECT_EQ(u.state().phase, Phase::idle) << address;
    EXPECT_TRUE(u.updater->checks().empty()) << address;
    EXPECT_FALSE(u.shown()) << "the menu item does nothing: " << address;
    EXPECT_EQ(u.call("update_state")["updater"], false) << address;
    EXPECT_EQ(u.app->context().config["plugins"]["updater"], Json({{"pubkey", "key"}})) << address;
  }
}

TEST(UpdateConfigure, OnlyTheUpdaterSettingsTwoKeysChange) {
  auto scoped = address_seam().scoped(std::make_shared<std::string>(" https://downloads.example/u.json "));
  update::reset_for_tests();
  struct Case {
    const char* meaning;
    Json config;
    Json after;
  };
  const Json rest = {{"productName", "Travoline Orlumo"}};
  for (const Case& c : std::vector<Case>{
           {"the updater's settings",
            {{"plugins",
              {{"updater", {{"pubkey", "k"}, {"endpoints", {"https://old/"}}, {"dangerousInsecureTransportProtocol", true}}},
               {"other", 1}}}},
            {{"plugins",
              {{"updater",
                {{"pubkey", "k"}, {"endpoints", {"https://downloads.example/u.json"}}, {"dangerousInsecureTransportProtocol", false}}},
               {"other", 1}}}}},
           {"no plugin settings at all", rest, rest},
           {"no updater settings", {{"plugins", {{"other", 1}}}}, {{"plugins", {{"other", 1}}}}},
           {"updater settings that are no object", {{"plugins", {{"updater", "x"}}}}, {{"plugins", {{"updater", "x"}}}}},
       }) {
    shell::Context context;
    context.config = c.config;
    configure(context);
    EXPECT_EQ(context.config, c.after) << c.meaning;
  }
  update::reset_for_tests();
}

// ---- The schedule

TEST(UpdateSchedule, TheFirstTickChecksAfterTenSecondsAndTheNextAfterSixHours) {
  auto clock = std::make_shared<base::clock::VirtualClock>(1'700'000'000'000);
  UpdateApp u(clock);
  u.updater->publish(release_of("2.0.0", "Faster."), "archive");
  start(*u.app);
  start(*u.app);
  EXPECT_TRUE(STARTED.load());
  clock->wait_for_sleepers(1);
  clock->advance(9'999ms);
  clock->wait_for_sleepers(1);
  EXPECT_TRUE(u.updater->checks().empty()) << "not before 10 s";
  clock->advance(1ms);
  eventually([&] { return u.state().phase == Phase::available; });
  clock->wait_for_sleepers(1);
  ASSERT_EQ(u.updater->checks().size(), 1u);
  EXPECT_EQ(u.updater->checks()[0].timeout, 30s);
  EXPECT_EQ(u.updater->checks()[0].settings["endpoints"], Json::array({std::string(kAddress)}));
  EXPECT_EQ(u.state().phase, Phase::available);
  u.headless->pump();
  EXPECT_TRUE(u.shown()) << "the scheduled check offers the release at once";
  for (int i = 0; i < 3; ++i) {
    clock->advance(5s);
    clock->wait_for_sleepers(1);
  }
  EXPECT_EQ(u.updater->checks().size(), 1u) << "a tick every 5 s, no check before six hours";
  stop();
  EXPECT_EQ(clock->sleepers(), 0u) << "the schedule's thread has ended";
  clock->advance(kBetweenChecks);
  EXPECT_EQ(u.updater->checks().size(), 1u) << "a stopped schedule ticks no more";
}

TEST(UpdateSchedule, ATickChecksWhenDueFreeAndTheWindowIsNotShowing) {
  struct Case {
    const char* meaning;
    std::function<void(UpdateApp&)> before;
    bool checks;
  };
  const std::int64_t kHours6 = 21'600'000;
  const std::vector<Case> cases = {
      {"no check yet in this process", [](UpdateApp&) {}, true},
      {"the last check 21,599 s ago",
       [&](UpdateApp& u) { u.set([&](State& s) { s.last_check_ms = u.clock->wall_ms() - kHours6 + 1000; }); }, false},
      {"the last check 21,600 s ago",
       [&](UpdateApp& u) { u.set([&](State& s) { s.last_check_ms = u.clock->wall_ms() - kHours6; }); }, true},
      {"the clock set back before the last check",
       [](UpdateApp& u) { u.set([&](State& s) { s.last_check_ms = u.clock->wall_ms() + 60'000; }); }, true},
      {"automatic updates off", [](UpdateApp& u) { u.automatic_updates(false); }, false},
      {"the update window showing",
       [](UpdateApp& u) {
         present(*u.app);
         ASSERT_TRUE(u.shown());
       },
       false},
      {"a check under way", [](UpdateApp& u) { u.set([](State& s) { s.phase = Phase::checking; }); }, false},
      {"a download under way", [](UpdateApp& u) { u.set([](State& s) { s.phase = Phase::downloading; }); }, false},
  };
  for (const Case& c : cases) {
    auto clock = std::make_shared<base::clock::VirtualClock>(1'700'000'000'000);
    UpdateApp u(clock);
    u.updater->publish(release_of("1.5.1"), "archive");
    c.before(u);
    tick(*u.app);
    EXPECT_EQ(u.updater->checks().size(), c.checks ? 1u : 0u) << c.meaning;
  }
}

// ---- Checks

TEST(UpdateCheck, AResultReplacesTheStateAndAFailureKeepsTheRelease) {
  UpdateApp u;
  auto clock = std::static_pointer_cast<base::clock::SleepThroughClock>(u.clock);
  u.updater->publish(release_of("2.0.0", "  Faster steps.\n"), "archive");
  session::recording::PHASE = session::recording::Phase::recording;  // so the offer stays pending
  check(*u.app, Asker::schedule);
  State s = u.state();
  EXPECT_EQ(s.phase, Phase::available);
  EXPECT_EQ(s.version, "2.0.0");
  EXPECT_EQ(s.notes, "Faster steps.");
  EXPECT_EQ(s.release, release_of("2.0.0", "  Faster steps.\n"));
  EXPECT_TRUE(s.offer_pending);
  EXPECT_EQ(clock->sleeps(), 0) << "the schedule does not wait";

  u.updater->fail_next(HeadlessUpdater::Step::check, Failure{Kind::network, "timed out"});
  check(*u.app, Asker::settings);
  s = u.state();
  EXPECT_EQ(s.phase, Phase::checkFailed);
  EXPECT_EQ(s.version, "2.0.0");
  EXPECT_EQ(s.notes, "Faster steps.");
  EXPECT_EQ(s.release, release_of("2.0.0", "  Faster steps.\n"));
  EXPECT_TRUE(s.offer_pending) << "a failed check keeps what the last one found";

  u.updater->publish(release_of("2.0.1", " \n\t"), "archive");
  check(*u.app, Asker::settings);
  s = u.state();
  EXPECT_EQ(s.version, "2.0.1");
  EXPECT_EQ(s.notes, std::nullopt) << "notes of white space only are none";
  EXPECT_FALSE(s.offer_pending) << "a person's check leaves nothing pending";

  u.updater->publish(release_of("1.5.1", "Same."), "archive");
  check(*u.app, Asker::settings);
  s = u.state();
  EXPECT_EQ(s.phase, Phase::upToDate);
  EXPECT_EQ(s.version, std::nullopt);
  EXPECT_EQ(s.release, std::nullopt);
}

TEST(UpdateCheck, AManifestWithoutThisPlatformIsUpToDate) {
  UpdateApp u;
  u.set([](State& s) { s.version = "2.0.0"; });
  check(*u.app, Asker::settings);  // nothing published: no entry for this platform
  EXPECT_EQ(u.state().phase, Phase::upToDate);
  EXPECT_EQ(u.state().version, std::nullopt);
  u.updater->fail_next(HeadlessUpdater::Step::check, Failure{Kind::other, "bad manifest"});
  check(*u.app, Asker::settings);
  EXPECT_EQ(u.state().phase, Phase::checkFailed);
}

TEST(UpdateCheck, APersonSeesCheckingForAtLeastNineTenthsOfASecond) {
  UpdateApp u;
  auto clock = std::static_pointer_cast<base::clock::SleepThroughClock>(u.clock);
  u.updater->publish(release_of("2.0.0"), "archive");
  for (Asker asker : {Asker::settings, Asker::menu}) {
    const auto began = clock->now();
    check(*u.app, asker);
    EXPECT_EQ(clock->now() - began, 900ms);
  }
  const auto began = clock->now();
  check(*u.app, Asker::schedule);
  EXPECT_EQ(clock->now(), began);
}

TEST(UpdateCheck, AskersGetTheWindowAsTheirPlaceWants) {
  {
    UpdateApp u;
    u.updater->publish(release_of("2.0.0"), "archive");
    check_from_menu(*u.app);
    u.headless->pump();
    EXPECT_TRUE(u.shown()) << "the menu opens the window whatever the check finds";
  }
  {
    UpdateApp u;
    check(*u.app, Asker::settings);
    u.headless->pump();
    EXPECT_FALSE(u.shown()) << "Settings' check shows nothing when up to date";
    u.updater->publish(release_of("2.0.0"), "archive");
    session::recording::PHASE = session::recording::Phase::recording;
    u.set([](State& s) { s.dismissed = "2.0.0"; });
    EXPECT_EQ(u.call("check_for_updates"), Json(nullptr));
    u.headless->pump();
    EXPECT_TRUE(u.shown()) << "Settings' check shows a release, during a recording and when dismissed";
  }
  {
    UpdateApp u;
    u.set([](State& s) { s.phase = Phase::downloading; });
    check(*u.app, Asker::settings);
    EXPECT_EQ(u.state().phase, Phase::downloading) << "a check in a busy phase is dropped";
    EXPECT_TRUE(u.updater->checks().empty());
  }
}

// ---- Offers

TEST(UpdateOffer, APendingOfferShowsOnlyToAFreeUser) {
  struct Case {
    const char* meaning;
    std::function<void(UpdateApp&)> before;
    bool shows;
  };
  const std::vector<Case> cases = {
      {"free", [](UpdateApp&) {}, true},
      {"nothing pending", [](UpdateApp& u) { u.set([](State& s) { s.offer_pending = false; }); }, false},
      {"not available", [](UpdateApp& u) { u.set([](State& s) { s.phase = Phase::failed; }); }, false},
      {"automatic updates off", [](UpdateApp& u) { u.automatic_updates(false); }, false},
      {"a count-in", [](UpdateApp&) { session::recording::COUNTING_IN = true; }, false},
      {"recording", [](UpdateApp&) { session::recording::PHASE = session::recording::Phase::recording; }, false},
      {"a recording to review", [](UpdateApp&) { session::recording::PHASE = session::recording::Phase::stopped; },
       false},
      {"a guided run", [](UpdateApp&) { journey::UNDER_WAY = true; }, false},
      {"this version dismissed", [](UpdateApp& u) { u.set([](State& s) { s.dismissed = "2.0.0"; }); }, false},
      {"another version dismissed", [](UpdateApp& u) { u.set([](State& s) { s.dismissed = "1.9.0"; }); }, true},
  };
  for (const Case& c : cases) {
    UpdateApp u;
    u.set([](State& s) {
      s.phase = Phase::available;
      s.version = "2.0.0";
      s.release = release_of("2.0.0");
      s.offer_pending = true;
    });
    c.before(u);
    offer_if_free(*u.app);
    u.headless->pump();
    EXPECT_EQ(u.shown(), c.shows) << c.meaning;
    EXPECT_EQ(u.state().offer_pending, !c.shows && c.meaning != std::string("nothing pending")) << c.meaning;
  }
}

TEST(UpdateOffer, LaterHoldsBackThatVersionUntilANewerOneComes) {
  UpdateApp u;
  u.updater->publish(release_of("2.0.0"), "archive");
  check(*u.app, Asker::schedule);
  u.headless->pump();
  ASSERT_TRUE(u.shown());
  EXPECT_EQ(u.call("dismiss_update"), Json(nullptr));
  EXPECT_FALSE(u.shown());
  EXPECT_EQ(u.state().dismissed, "2.0.0");
  EXPECT_EQ(u.state().phase, Phase::available) << "dismissing changes no phase";

  u.set([](State& s) { s.last_check_ms.reset(); });
  tick(*u.app);
  u.headless->pump();
  EXPECT_FALSE(u.shown()) << "2.0.0 again shows nothing";
  EXPECT_TRUE(u.state().offer_pending) << "it stays pending, unshown";

  u.updater->publish(release_of("2.0.1"), "archive");
  u.set([](State& s) { s.last_check_ms.reset(); });
  tick(*u.app);
  u.headless->pump();
  EXPECT_TRUE(u.shown()) << "2.0.1 is offered";

  // The window's close button acts as "Later".
  u.updater->publish(release_of("2.0.2"), "archive");
  check(*u.app, Asker::settings);
  u.headless->pump();
  ASSERT_TRUE(u.shown());
  u.headless->fire_window_event("update", shell::WindowEvent{shell::WindowEvent::Kind::close_requested});
  u.headless->pump();
  EXPECT_TRUE(u.app->window("update").has_value()) << "the close is prevented";
  EXPECT_FALSE(u.shown());
  EXPECT_EQ(u.state().dismissed, "2.0.2");
}

TEST(UpdateOffer, AReleaseFoundDuringARecordingShowsOnceTheUserIsFree) {
  UpdateApp u;
  u.updater->publish(release_of("2.0.0"), "archive");
  session::recording::PHASE = session::recording::Phase::recording;
  tick(*u.app);
  u.headless->pump();
  EXPECT_FALSE(u.shown());
  session::recording::PHASE = session::recording::Phase::stopped;
  tick(*u.app);
  u.headless->pump();
  EXPECT_FALSE(u.shown()) << "not while the recording awaits review";
  session::recording::PHASE = session::recording::Phase::idle;
  tick(*u.app);
  u.headless->pump();
  EXPECT_TRUE(u.shown()) << "the next tick after it was saved or discarded";
  EXPECT_EQ(u.updater->checks().size(), 1u);
}

// ---- Versions

TEST(UpdateVersions, OnlyAStrictlyHigherVersionIsNewer) {
  struct Case {
    const char* current;
    const char* offered;
    bool newer;
  };
  for (const Case& c : std::vector<Case>{
           {"1.5.1", "1.5.2", true},
           {"1.5.1", "1.5.1", false},
           {"1.5.1", "1.5.0", false},
           {"1.5.1+build.1", "1.5.1+build.2", true},
           {"1.5.1", "1.5.1+build.1", true},
           {"1.5.1+build.1", "1.5.1", false},
           {"1.6.0", "1.6.0-beta.1", false},
           {"1.6.0-beta.1", "1.6.0", true},
           {"1.6.0-beta.1", "1.6.0-beta.2", true},
           {"1.9.9", "1.10.0", true},
           {"1.5.1", "2", false},
           {"1.5.1", "v2.0.0", false},
           {"not a version", "2.0.0", false},
       }) {
    EXPECT_EQ(newer(c.current, c.offered), c.newer) << c.current << " -> " << c.offered;
  }
}

// ---- The state as the pages read it

TEST(UpdateState, TheViewHoldsEveryKeyInOrderAndTheWindowFollowsTheNotes) {
  UpdateApp u;
  Json view = u.call("update_state");
  ASSERT_TRUE(view.is_object());
  EXPECT_EQ(view, Json({{"updater", true}, {"current", "1.5.1"}, {"phase", "idle"}, {"version", nullptr},
                        {"notes", nullptr}, {"downloaded", 0}, {"total", nullptr}, {"reason", nullptr}}));
  std::vector<std::string> keys;
  const base::json::Ordered ordered = to_json(update_state(*u.app));
  for (auto& [k, _] : ordered.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"updater", "current", "phase", "version", "notes", "downloaded", "total",
                                            "reason"}));

  present(*u.app);
  u.headless->clear_requests();
  u.updater->publish(release_of("2.0.0", "Notes."), "archive");
  check(*u.app, Asker::settings);
  u.headless->pump();
  EXPECT_EQ(u.sizes().back(), "440x356");
  u.updater->publish(release_of("2.0.1", "   "), "archive");
  check(*u.app, Asker::settings);
  u.headless->pump();
  EXPECT_EQ(u.sizes().back(), "440x204");
  EXPECT_GE(u.announcements(), 4u) << "each change is announced";
}

// ---- Installing

// An app whose state offers 2.0.0 for install.
void offered(UpdateApp& u, std::string archive = "the new program") {
  u.updater->publish(release_of("2.0.0"), std::move(archive));
  check(*u.app, Asker::settings);
  ASSERT_EQ(u.state().phase, Phase::available);
}

TEST(UpdateInstall, NothingStartsOutsideAnOfferOrAFailure) {
  for (Phase phase : {Phase::idle, Phase::upToDate, Phase::checkFailed, Phase::checking, Phase::downloading,
                      Phase::installing}) {
    UpdateApp u;
    u.set([&](State& s) {
      s.phase = phase;
      s.release = release_of("2.0.0");
    });
    EXPECT_EQ(u.call("install_update"), Json(nullptr));
    EXPECT_EQ(u.state().phase, phase) << code(phase);
    EXPECT_EQ(u.updater->installed(), std::nullopt);
  }
  UpdateApp u;
  u.set([](State& s) { s.phase = Phase::available; });
  install_update(*u.app);
  EXPECT_EQ(u.state().phase, Phase::available) << "nothing found, nothing to install";
}

TEST(UpdateInstall, ABusyUserFailsTheAttemptAtOnceWithTheFirstReason) {
  struct Case {
    const char* meaning;
    std::function<void()> busy;
    Reason reason;
  };
  for (const Case& c : std::vector<Case>{
           {"a count-in", [] { session::recording::COUNTING_IN = true; }, Reason::recording},
           {"a recording", [] { session::recording::PHASE = session::recording::Phase::recording; }, Reason::recording},
           {"a recording to review", [] { session::recording::PHASE = session::recording::Phase::stopped; },
            Reason::review},
           {"a guided run", [] { journey::UNDER_WAY = true; }, Reason::run},
           {"a recording and a guided run",
            [] {
              session::recording::PHASE = session::recording::Phase::recording;
              journey::UNDER_WAY = true;
            },
            Reason::recording},
       }) {
    UpdateApp u;
    offered(u);
    c.busy();
    install_update(*u.app);
    EXPECT_EQ(u.state().phase, Phase::failed) << c.meaning;
    EXPECT_EQ(u.state().reason, c.reason) << c.meaning;
    EXPECT_EQ(u.state().release, release_of("2.0.0")) << "kept for trying again: " << c.meaning;
    EXPECT_EQ(u.updater->installed(), std::nullopt) << c.meaning;
  }
}

TEST(UpdateInstall, AnInstalledReleaseHandsTheSessionOverAndRelaunches) {
  UpdateApp u;
  offered(u);
  EXPECT_EQ(u.call("install_update"), Json(nullptr));
  u.headless->pump();
  EXPECT_EQ(u.updater->installed(), release_of("2.0.0"));
  EXPECT_EQ(u.state().phase, Phase::installing);
  ASSERT_TRUE(u.headless->outcome());
  EXPECT_TRUE(u.headless->outcome()->restart);
  EXPECT_EQ(u.exits, 1);
}

TEST(UpdateInstall, EachFailureEndsWithItsReasonAndKeepsTheRelease) {
  struct Case {
    const char* meaning;
    std::optional<HeadlessUpdater::Step> step;
    Kind kind = Kind::other;
    std::optional<Reason> reason;
    Json settings = {{"pubkey", "key"}};
  };
  for (const Case& c : std::vector<Case>{
           {"a failed download", HeadlessUpdater::Step::download, Kind::network, Reason::network},
           {"a signature that does not hold", HeadlessUpdater::Step::verify, Kind::unverified, Reason::unverified},
           {"no public key", std::nullopt, Kind::other, Reason::unverified, Json::object()},
           {"a public key that is no text", std::nullopt, Kind::other, Reason::unverified, {{"pubkey", 5}}},
           {"the program not replaced", HeadlessUpdater::Step::install, Kind::not_replaced, Reason::notReplaced},
           {"another install failure", HeadlessUpdater::Step::install, Kind::other, std::nullopt},
       }) {
    UpdateApp u(std::make_shared<base::clock::SleepThroughClock>(), std::string(kAddress), c.settings);
    offered(u);
    if (c.step) u.updater->fail_next(*c.step, Failure{c.kind, "no"});
    install_update(*u.app);
    u.headless->pump();
    EXPECT_EQ(u.state().phase, Phase::failed) << c.meaning;
    EXPECT_EQ(u.state().reason, c.reason) << c.meaning;
    EXPECT_EQ(u.state().version, "2.0.0") << c.meaning;
    EXPECT_EQ(u.state().release, release_of("2.0.0")) << c.meaning;
    EXPECT_EQ(u.updater->installed(), std::nullopt) << c.meaning;
    EXPECT_FALSE(u.headless->outcome()) << c.meaning;
    EXPECT_EQ(u.call("update_state")["reason"], c.reason ? Json(std::string(code(*c.reason))) : Json(nullptr));
  }
}

// The in-memory updater's download with a hook in its progress.
class HookedDownload : public HeadlessUpdater {
 public:
  std::function<void()> during;
  std::expected<shell::Bytes, Failure> download(const shell::updater::Release& release,
                                                const shell::updater::Progress& progress) override {
    return HeadlessUpdater::download(release, [&](std::uint64_t piece, std::optional<std::uint64_t> total) {
      if (during) during();
      progress(piece, total);
    });
  }
};

TEST(UpdateInstall, ARecordingStartedDuringTheDownloadStopsTheInstall) {
  UpdateApp u;
  auto hooked = std::make_shared<HookedDownload>();
  auto scope = shell::updater::updater_seam().scoped(hooked);
  hooked->during = [] { session::recording::PHASE = session::recording::Phase::recording; };
  hooked->publish(release_of("2.0.0"), std::string(3 * HeadlessUpdater::kPieceBytes, 'p'));
  check(*u.app, Asker::settings);
  install_update(*u.app);
  EXPECT_EQ(u.state().phase, Phase::failed);
  EXPECT_EQ(u.state().reason, Reason::recording);
  EXPECT_EQ(hooked->installed(), std::nullopt);
  EXPECT_EQ(u.state().downloaded, 3 * HeadlessUpdater::kPieceBytes) << "the whole archive came first";
}

TEST(UpdateProgress, TheFirstPieceIsAnnouncedThenAtMostEveryTenthOfASecond) {
  auto clock = std::make_shared<base::clock::VirtualClock>();
  UpdateApp u(clock);
  u.set([](State& s) { s.phase = Phase::downloading; });
  present(*u.app);  // its page hears the announcements
  auto said = [&] { return u.announcements(); };
  const std::size_t base = said();
  downloaded(*u.app, 10, 1000);
  EXPECT_EQ(said(), base + 1) << "the first piece";
  for (int i = 0; i < 9; ++i) {
    clock->advance(10ms);
    downloaded(*u.app, 10, 1000);
  }
  EXPECT_EQ(said(), base + 1) << "nine more within 100 ms";
  clock->advance(10ms);
  downloaded(*u.app, 10, 1000);
  EXPECT_EQ(said(), base + 2) << "100 ms after the last announcement";
  EXPECT_EQ(u.state().downloaded, 110u);
  EXPECT_EQ(u.state().total, 1000u);

  downloaded(*u.app, std::numeric_limits<std::uint64_t>::max() - 5, std::nullopt);
  EXPECT_EQ(u.state().downloaded, std::numeric_limits<std::uint64_t>::max()) << "held at the largest count";
  EXPECT_EQ(u.state().total, std::nullopt) << "a total absent or garbled is none";
  EXPECT_EQ(u.call("update_state")["total"], Json(nullptr));
}

}  // namespace
}  // namespace recorder_core::update
