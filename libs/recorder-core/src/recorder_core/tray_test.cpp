// The tray over the headless shell's tray, which plays both an icon that opens its menu when
// asked and an indicator whose host opens it by itself; jobs run inline on the test's thread.
#include "recorder_core/tray.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "recorder_core/capture/displays/platform/fake.hpp"
#include "recorder_core/feedback.hpp"
#include "recorder_core/flyout.hpp"
#include "recorder_core/home.hpp"
#include "recorder_core/launch.hpp"
#include "recorder_core/overlay.hpp"
#include "recorder_core/session/recording/internal/test_fixture.hpp"
#include "recorder_core/settings.hpp"
#include "recorder_core/shortcut.hpp"
#include "shell/platform/headless_tray.hpp"

namespace recorder_core::tray {
namespace {

namespace rec = session::recording;
using rec::SessionSnapshot;
using session::state::IdlePhase;
using session::state::RecordingPhase;
using session::state::StoppedPhase;
using shell::tray::Entry;
using Phase = rec::Phase;

SessionSnapshot idle() { return SessionSnapshot{}; }
SessionSnapshot recording(std::uint64_t steps, bool paused = false, bool waiting = false) {
  SessionSnapshot s;
  s.state = RecordingPhase{1000, steps, paused};
  s.waitingForMacos = waiting;
  return s;
}
SessionSnapshot stopped(std::uint64_t steps, std::optional<rec::EndReason> reason = std::nullopt,
                        bool damaged = false) {
  SessionSnapshot s;
  s.state = StoppedPhase{steps};
  s.endedBecause = reason;
  if (damaged) s.damaged = session::manifest::Unreadable::damaged;
  return s;
}

TEST(TrayLine, EachStateGivesItsLine) {
  const std::string forty = "Onboarding a new colleague to the CRM ok";  // 40 characters
  const std::string forty_one = forty + "!";
  const host::Armed armed{"Orders", "Sales", false, 0};
  struct Case {
    const char* meaning;
    SessionSnapshot snapshot;
    std::optional<std::string> refusal;
    bool overlay = true;
    bool counting = false;
    std::optional<host::Armed> armed;
    std::string line;
  };
  for (const Case& c : std::vector<Case>{
           {"idle", idle(), {}, true, false, {}, "Not recording"},
           {"counting in", idle(), "No.", true, true, armed, "About to start recording"},
           {"a refusal", idle(), "No room.", true, false, armed, "Could not start. No room."},
           {"armed", idle(), {}, true, false, armed, "Ready to record for Orders in Sales"},
           {"a 40-character title whole", idle(), {}, true, false, host::Armed{forty, "Sales", false, 0},
            "Ready to record for " + forty + " in Sales"},
           {"a 41-character title cut", idle(), {}, true, false, host::Armed{forty_one, "Sales", false, 0},
            "Ready to record for Onboarding a new colleague to the CRM o… in Sales"},
           {"a long workspace cut to 24", idle(), {}, true, false,
            host::Armed{"Orders", "The northern sales region office", false, 0},
            "Ready to record for Orders in The northern sales regi…"},
           {"a recapture", idle(), {}, true, false, host::Armed{"Orders", "Sales", true, 3},
            "Ready to recapture step 3 of Orders"},
           {"no overlay: \". \" after a line without a stop", idle(), {}, false, false, {},
            "Not recording. The recording panel could not be opened."},
           {"recording, no steps", recording(0), "No.", true, false, armed, "Recording, no steps yet"},
           {"recording, one step", recording(1), {}, true, false, {}, "Recording, 1 step"},
           {"paused", recording(4, true, true), {}, true, false, {}, "Paused, 4 steps"},
           {"waiting", recording(2, false, true), {}, true, false, {},
            "Waiting for macOS to allow screen capture, 2 steps"},
           {"stopped", stopped(3), {}, true, false, {}, "Stopped, 3 steps"},
           {"stopped at the step limit", stopped(3, rec::EndReason::stepCeiling), {}, true, false, {},
            "Stopped, 3 steps. It reached the limit on steps."},
           {"diskFull capitalised", stopped(3, rec::EndReason::diskFull), {}, true, false, {},
            "Stopped, 3 steps. This Mac is nearly out of space."},
           {"damaged", stopped(3, rec::EndReason::stepCeiling, true), {}, true, false, {},
            "The last recording could not be opened."},
           {"an end reason, then \" \" before no overlay", stopped(3, rec::EndReason::stepCeiling), {}, false,
            false, {}, "Stopped, 3 steps. It reached the limit on steps. The recording panel could not be opened."},
           {"stopped with a refusal", stopped(3), "No room.", true, false, armed,
            "Stopped, 3 steps. Could not start. No room."},
           {"stopped, armed", stopped(1), {}, true, false, armed,
            "Stopped, 1 step. Ready to record for Orders in Sales"},
           {"stopped, armed while counting in", stopped(1), {}, true, true, armed, "Stopped, 1 step"},
           {"damaged, armed", stopped(0, {}, true), {}, true, false, armed,
            "The last recording could not be opened. Ready to record for Orders in Sales"},
       })
    EXPECT_EQ(menu_line(c.snapshot, c.refusal, c.overlay, c.counting, c.armed), c.line) << c.meaning;
}

TEST(TrayLine, CutTitlesItemsAndLabels) {
  struct Cut {
    std::string text;
    std::size_t max;
    std::string cut;
  };
  for (const Cut& c : std::vector<Cut>{{"abc", 3, "abc"},
                                       {"abcd", 3, "ab…"},
                                       {"a  bcd", 4, "a…"},
                                       {"ééééé", 4, "ééé…"},
                                       {"", 0, ""}})
    EXPECT_EQ(cut(c.text, c.max), c.cut) << c.text;

  EXPECT_EQ(bar_title(Phase::recording, 4), "4");
  EXPECT_EQ(bar_title(Phase::stopped, 4), "");
  EXPECT_EQ(bar_title(Phase::idle, 0), "");

  struct Items {
    Phase phase;
    bool flag;
    ItemLook record, pause, steps;
  };
  for (const Items& c : std::vector<Items>{
           {Phase::idle, false, {"Start recording", true}, {"Pause recording", false}, {"Show steps", false}},
           {Phase::idle, true, {"Starting recording", false}, {"Pause recording", false}, {"Show steps", false}},
           {Phase::recording, false, {"Finish recording", true}, {"Pause recording", true}, {"Show steps", true}},
           {Phase::recording, true, {"Finish recording", true}, {"Resume recording", true}, {"Hide steps", true}},
           {Phase::stopped, true, {"Finish recording", true}, {"Pause recording", false}, {"Show steps", false}},
       }) {
    EXPECT_EQ(record_item(c.phase, c.flag), c.record);
    EXPECT_EQ(pause_item(c.phase, c.flag), c.pause);
    EXPECT_EQ(steps_item(c.phase, c.flag), c.steps);
  }
  EXPECT_EQ(labels().not_ready_line, "Choose \"Settings…\" to fix its permissions.");
}

TEST(TrayIcons, TheDotTheRingAndTheMark) {
  auto alpha = [](const shell::tray::Image& i, int x, int y) {
    return static_cast<std::uint8_t>(i.rgba[(std::size_t(y) * 36 + std::size_t(x)) * 4 + 3]);
  };
  auto sum = [](const shell::tray::Image& i) {
    std::uint64_t total = 0;
    for (std::size_t p = 3; p < i.rgba.size(); p += 4) total += static_cast<std::uint8_t>(i.rgba[p]);
    return total;
  };
  const auto dot = recording_icon(false);
  const auto ring = recording_icon(true);
  const auto m = mark();
  for (const auto* i : {&dot, &ring, &m}) {
    EXPECT_EQ(i->width, 36u);
    EXPECT_EQ(i->height, 36u);
    EXPECT_EQ(i->rgba.size(), 5184u);
  }
  EXPECT_FALSE(dot.is_template);
  EXPECT_TRUE(ring.is_template);
  EXPECT_TRUE(m.is_template);
  struct Pixel {
    int x, y;
    int dot, ring;
  };
  for (const Pixel& p : std::vector<Pixel>{
           {18, 18, 255, 0}, {4, 18, 253, 253}, {3, 18, 0, 0}, {7, 18, 255, 3}, {6, 18, 255, 255}, {0, 0, 0, 0}})
    EXPECT_EQ((std::pair{int(alpha(dot, p.x, p.y)), int(alpha(ring, p.x, p.y))}), (std::pair{p.dot, p.ring}))
        << p.x << "," << p.y;
  EXPECT_EQ(sum(dot), 157200u);
  EXPECT_EQ(sum(ring), 60268u);
  EXPECT_EQ(dot.rgba.substr(0, 3), "\x11\x80\x79") << "every pixel of the dot is #118079";
  EXPECT_EQ(ring.rgba.substr(4 * (18 * 36 + 4), 3), std::string(3, '\0')) << "the ring is black";
  EXPECT_EQ(m.rgba[0], '\0');
  EXPECT_GT(sum(m), 0u);
}

// ---- The tray installed

// The section Settings was asked to open at, taken so that the next case starts with none.
std::vector<std::string> taken_section() {
  auto section = settings::take_settings_section();
  return section ? std::vector<std::string>{section->name()} : std::vector<std::string>{};
}

class Tray : public rec::testing::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    tray::reset_for_tests();
    home::reset_for_tests();
    (void)settings::take_settings_section();
    feedback::ASKED = false;
    launch::reset_for_tests();
    launch::set_current(launch::Launch::Normal);
    shortcut::set_keys_for_tests(shortcut::Which::record, std::nullopt);
    shortcut::set_keys_for_tests(shortcut::Which::pause, std::nullopt);
    overlay::INSTALLED = true;
    flyout::OPEN = false;
    run_jobs_inline_for_tests(true);
    wall_.set_wall_ms(1'700'000'000'000);
    with_host({});
  }
  void TearDown() override {
    tray::reset_for_tests();
    home::reset_for_tests();
    launch::reset_for_tests();
    shortcut::set_keys_for_tests(shortcut::Which::record, std::nullopt);
    SessionTest::TearDown();
  }

  void with_host(std::optional<host::TrayItem> item, std::function<bool()> is_set_up = [] { return true; }) {
    host::Host h = host::Host::none();
    h.tray_item = std::move(item);
    h.is_set_up = std::move(is_set_up);
    h.settings_sections = R"({"sections": {"general": "", "permissions": "", "help": ""}})";
    scoped_host_.reset();
    scoped_host_.emplace(host::host_seam().scoped(std::make_shared<const host::Host>(std::move(h))));
  }

  shell::App& a() { return *app_; }
  void installed() { ASSERT_TRUE(install(a()).has_value()); }
  // The menu as the icon shows it: attached for good, or as show_menu attaches it.
  std::vector<std::string> ids(const shell::tray::TrayMenu& menu) {
    std::vector<std::string> out;
    for (const Entry& e : menu) out.push_back(e.kind == Entry::Kind::separator ? "-" : e.id);
    return out;
  }
  Entry entry(std::string_view id) {
    const auto menu = menu_for_tests();
    for (const Entry& e : menu.value_or(shell::tray::TrayMenu{}))
      if (e.id == id) return e;
    ADD_FAILURE() << "no entry " << id;
    return {};
  }
  std::vector<std::string> asked() {
    std::vector<std::string> out;
    for (auto& r : headless_->requests())
      if (r.ends_with(" show") || r.ends_with(" hide")) out.push_back(r);
    return out;
  }
  std::vector<shell::Json> home_events(std::string_view name) {
    std::vector<shell::Json> out;
    for (auto& e : headless_->events_of("home"))
      if (e.event == name) out.push_back(e.payload);
    return out;
  }

  std::shared_ptr<shell::platform::HeadlessTray> shown_ = std::make_shared<shell::platform::HeadlessTray>();
  base::Seam<shell::tray::Tray>::Scoped scoped_tray_ = shell::tray::tray_seam().scoped(shown_);
  base::clock::VirtualClock wall_;
  base::Seam<base::clock::Clock>::Scoped scoped_tray_clock_ = tray::clock_seam().scoped(wall_);
  base::Seam<base::clock::Clock>::Scoped scoped_home_clock_ = home::clock_seam().scoped(wall_);
  std::optional<base::Seam<const host::Host>::Scoped> scoped_host_;
};

const std::vector<std::string> kSlots = {
    "travoline.status",        "-",
    "travoline.record",        "travoline.pause",
    "travoline.steps",         "travoline.discard",
    "travoline.reveal",        "-",
    "travoline.target.screen", "travoline.target.app",
    "travoline.target.window", "-",
    "travoline.open",          "travoline.settings",
    "travoline.updates",       "travoline.feedback",
    "-",                       "travoline.quit"};

TEST_F(Tray, InstallBuildsTheMenuInSlotOrderAndTheIcon) {
  shortcut::set_keys_for_tests(shortcut::Which::record, "Ctrl+Alt+Cmd+R");
  installed();
  EXPECT_EQ(ids(*menu_for_tests()), kSlots);
  EXPECT_EQ(menu_for_tests()->size(), 18u);
  EXPECT_EQ(entry("travoline.status").label, "Not recording");
  EXPECT_FALSE(entry("travoline.status").enabled);
  EXPECT_EQ(entry("travoline.record").label, "Start recording");
  EXPECT_EQ(entry("travoline.record").accelerator, "Ctrl+Alt+Cmd+R");
  EXPECT_EQ(entry("travoline.pause").accelerator, "") << "the pause shortcut is not registered";
  EXPECT_FALSE(entry("travoline.updates").enabled) << "no update endpoint";
  EXPECT_FALSE(entry("travoline.discard").enabled);
  EXPECT_TRUE(entry("travoline.target.screen").checked);
  EXPECT_EQ(entry("travoline.settings").label, "Settings…");
  EXPECT_EQ(shown_->menu("travoline"), std::nullopt) << "attached only while shown";
  auto icon = shown_->icon("travoline");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->image, mark());
  EXPECT_EQ(icon->title, "");
  EXPECT_EQ(icon->tooltip, "Not recording");
}

TEST_F(Tray, TheHostsAppItemSitsUnderOpen) {
  with_host(host::TrayItem{[] { return std::string("Open Library"); }, [](shell::App&) {}});
  installed();
  auto menu = ids(*menu_for_tests());
  ASSERT_EQ(menu.size(), 19u);
  auto open = std::ranges::find(menu, "travoline.open");
  ASSERT_NE(open, menu.end());
  EXPECT_EQ(*(open + 1), "travoline.app-item");
  EXPECT_EQ(entry("travoline.app-item").label, "Open Library");
}

TEST_F(Tray, AnIconTheTrayRefusesFailsTheInstall) {
  ASSERT_TRUE(shown_->add(shell::tray::Icon{"travoline", std::nullopt, "", ""}, {}));
  auto done = install(a());
  ASSERT_FALSE(done);
  EXPECT_NE(done.error().find("already shown"), std::string::npos);
  EXPECT_EQ(menu_for_tests(), std::nullopt);
}

TEST_F(Tray, RefreshFollowsTheRecording) {
  installed();
  open(Phase::recording);
  refresh(a());
  auto icon = shown_->icon("travoline");
  EXPECT_EQ(icon->image, recording_icon(false));
  EXPECT_EQ(icon->title, "0");
  EXPECT_EQ(icon->tooltip, "Recording, no steps yet");
  EXPECT_EQ(entry("travoline.record").label, "Finish recording");
  EXPECT_TRUE(entry("travoline.pause").enabled);
  EXPECT_TRUE(entry("travoline.discard").enabled);
  EXPECT_FALSE(entry("travoline.target.app").enabled);

  rec::PAUSED = true;
  {
    auto r = rec::RECORDING.lock();
    r->session.paused = true;
  }
  refresh(a());
  EXPECT_EQ(shown_->icon("travoline")->image, recording_icon(true));
  EXPECT_EQ(entry("travoline.pause").label, "Resume recording");
}

TEST_F(Tray, SlotThreeSwapsOnlyWhileTheMenuIsClosed) {
  installed();
  open(Phase::stopped);
  MENU_OPEN = true;
  refresh(a());
  EXPECT_EQ(menu_for_tests()->at(2).id, "travoline.record");
  EXPECT_EQ(menu_for_tests()->at(2).label, "Finish recording");
  EXPECT_TRUE(menu_for_tests()->at(2).enabled);
  MENU_OPEN = false;
  refresh(a());
  EXPECT_EQ(menu_for_tests()->at(2).id, "travoline.record-again");
  EXPECT_TRUE(menu_for_tests()->at(2).enabled);
  EXPECT_EQ(ids(*menu_for_tests()).size(), 18u);
  {
    auto r = rec::RECORDING.lock();
    r->session.phase = Phase::idle;
    rec::mirror(r->session);
  }
  refresh(a());
  EXPECT_EQ(menu_for_tests()->at(2).id, "travoline.record");
  EXPECT_EQ(menu_for_tests()->at(2).label, "Start recording");
}

TEST_F(Tray, ARefusalShowsUntilThePhaseMovesAndIsThenGoneForGood) {
  remember("No room & no time.");
  refresh(a());  // no handles yet: the bookkeeping alone
  EXPECT_TRUE(refusal());
  installed();
  refresh(a());
  EXPECT_EQ(entry("travoline.status").label, "Could not start. No room && no time.");
  EXPECT_EQ(shown_->icon("travoline")->tooltip, "Could not start. No room & no time.");

  open(Phase::recording);
  refresh(a());
  EXPECT_FALSE(refusal()) << "a recording under way clears it";
  {
    auto r = rec::RECORDING.lock();
    r->session.phase = Phase::idle;
    rec::mirror(r->session);
  }
  refresh(a());
  EXPECT_EQ(entry("travoline.status").label, "Not recording");

  remember("No.");
  {
    auto r = rec::RECORDING.lock();
    r->session.phase = Phase::stopped;
    rec::mirror(r->session);
  }
  refresh(a());
  EXPECT_FALSE(refusal()) << "refused while idle, seen stopped";
}

TEST_F(Tray, ShortcutsShowOnlyForRegisteredShortcuts) {
  shortcut::set_keys_for_tests(shortcut::Which::pause, "Shift+F5");
  installed();
  shortcut::set_keys_for_tests(shortcut::Which::pause, std::nullopt);
  shortcut::set_keys_for_tests(shortcut::Which::record, "CmdOrCtrl+R");
  show_shortcuts(a());
  EXPECT_EQ(entry("travoline.record").accelerator, "CmdOrCtrl+R");
  EXPECT_EQ(entry("travoline.pause").accelerator, "Shift+F5") << "an unregistered shortcut keeps its keys";
  refresh(a());
  EXPECT_EQ(entry("travoline.record").accelerator, "CmdOrCtrl+R") << "a refresh leaves key equivalents";
}

TEST_F(Tray, IconRectangles) {
  headless_->set_displays({shell::Display{"D", {0, 0}, {2880, 1800}, {0, 50}, {2880, 1750}, 2}});
  headless_->set_pointer(shell::Point{100, 100});
  struct Case {
    const char* meaning;
    SeenRect seen;
    Rect stored;
  };
  for (const Case& c : std::vector<Case>{
           {"physical values divided by the scale", {PhysicalPosition{2000, 0}, PhysicalSize{48, 44}},
            {1000, 0, 24, 22}},
           {"points as they come", {LogicalPosition{1200.5, 1}, LogicalSize{24, 22}}, {1200.5, 1, 24, 22}},
           {"mixed", {LogicalPosition{10, 0}, PhysicalSize{48, 44}}, {10, 0, 24, 22}},
       }) {
    remember_rect(a(), c.seen);
    std::lock_guard lock(ICON_RECT.mutex);
    EXPECT_EQ(ICON_RECT.rect, c.stored) << c.meaning;
  }
  remember_rect(a(), std::nullopt);
  {
    std::lock_guard lock(ICON_RECT.mutex);
    EXPECT_EQ(ICON_RECT.rect, (Rect{10, 0, 24, 22})) << "nothing seen changes nothing";
  }
  for (double bad : {0.0, -2.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    headless_->set_displays({shell::Display{"D", {0, 0}, {2880, 1800}, {0, 50}, {2880, 1750}, bad}});
    remember_rect(a(), SeenRect{PhysicalPosition{30, 0}, PhysicalSize{20, 20}});
    std::lock_guard lock(ICON_RECT.mutex);
    EXPECT_EQ(ICON_RECT.rect, (Rect{30, 0, 20, 20})) << "a scale of " << bad << " counts as 1";
  }
}

// ---- Clicks and choices

TEST_F(Tray, ARightPressOpensTheMenuAfterItsHandler) {
  installed();
  shown_->place("travoline", shell::tray::Rect{1700, 0, 24, 22});
  bool open_meanwhile = false;
  std::size_t entries_meanwhile = 0;
  shown_->queue_choices("travoline", {}, [&] {
    open_meanwhile = MENU_OPEN.load();
    entries_meanwhile = shown_->menu("travoline").value_or(shell::tray::TrayMenu{}).size();
  });
  shell::tray::Event press;
  press.icon = "travoline";
  press.button = shell::tray::Button::right;
  ASSERT_TRUE(shown_->fire(press));
  EXPECT_EQ(MENU_CLICK_UNTIL.load(), 1'700'000'002'000u);
  EXPECT_EQ(shown_->menus_shown("travoline"), 0) << "not inside the handler";
  {
    std::lock_guard lock(ICON_RECT.mutex);
    EXPECT_EQ(ICON_RECT.rect, (Rect{1700, 0, 24, 22}));
  }
  headless_->pump();
  EXPECT_EQ(shown_->menus_shown("travoline"), 1);
  EXPECT_TRUE(open_meanwhile);
  EXPECT_EQ(entries_meanwhile, 18u);
  EXPECT_FALSE(MENU_OPEN.load());
  EXPECT_EQ(shown_->menu("travoline"), std::nullopt) << "detached once closed";
  EXPECT_EQ(MENU_CLICK_UNTIL.load(), 1'700'000'002'000u) << "no entry chosen";

  for (auto button : {shell::tray::Button::middle}) {
    press.button = button;
    shown_->fire(press);
  }
  press.kind = shell::tray::Event::Kind::double_clicked;
  shown_->fire(press);
  headless_->pump();
  EXPECT_EQ(shown_->menus_shown("travoline"), 1) << "no other press opens it";
}

TEST_F(Tray, EveryChoiceClearsTheClickDeadlineAndAnUnknownOneDoesNothingMore) {
  installed();
  for (std::string id : {"travoline.status", "travoline.nothing", "travoline.updates", "travoline.app-item"}) {
    MENU_CLICK_UNTIL = 5;
    headless_->clear_requests();
    on_menu(a(), id);
    headless_->pump();
    EXPECT_EQ(MENU_CLICK_UNTIL.load(), 0u) << id;
    EXPECT_EQ(asked(), std::vector<std::string>{}) << id;
  }
  on_menu(a(), "travoline.quit");
  headless_->pump();
  ASSERT_TRUE(headless_->outcome());
  EXPECT_EQ(headless_->outcome()->code, 0);
}

TEST_F(Tray, ALeftPressTogglesHomeOrShowsSetupWhenTheCheckSaysNo) {
  installed();
  shell::tray::Event press;
  press.icon = "travoline";
  shown_->fire(press);
  headless_->pump();
  EXPECT_TRUE(a().window("home")->is_visible());
  EXPECT_EQ(shown_->menus_shown("travoline"), 0) << "a left press never opens the menu";

  launch::reset_for_tests();
  launch::set_current(launch::Launch::Setup);
  with_host({}, [] { return false; });
  headless_->clear_requests();
  shown_->fire(press);
  headless_->pump();
  EXPECT_EQ(asked(), std::vector<std::string>{}) << "no setup window is declared here; home untouched";
  EXPECT_TRUE(a().window("home")->is_visible());
}

TEST_F(Tray, SettingsOpensAtPermissionsOnlyWhileTheNotReadyRefusalShows) {
  installed();
  struct Case {
    const char* meaning;
    std::optional<std::string> refusal;
    Phase phase;
    std::vector<std::string> shown_at;
  };
  for (const Case& c : std::vector<Case>{
           {"the not-ready line", labels().not_ready_line, Phase::idle, {"permissions"}},
           {"another line", labels().not_ready_line + " ", Phase::idle, {}},
           {"after a start", std::nullopt, Phase::idle, {}},
           {"refused idle, now stopped", labels().not_ready_line, Phase::stopped, {}},
       }) {
    (void)settings::take_settings_section();
    {
      auto r = rec::RECORDING.lock();
      r->session.phase = Phase::idle;
      rec::mirror(r->session);
    }
    remember(c.refusal);
    {
      auto r = rec::RECORDING.lock();
      r->session.phase = c.phase;
      rec::mirror(r->session);
    }
    on_menu(a(), "travoline.settings");
    EXPECT_EQ(taken_section(), c.shown_at) << c.meaning;
    EXPECT_EQ(refusal().has_value(), c.refusal.has_value()) << "nothing is cleared here: " << c.meaning;
  }
  on_menu(a(), "travoline.feedback");
  EXPECT_TRUE(feedback::ASKED.load());
  EXPECT_EQ(taken_section(), std::vector<std::string>{"help"});
}

TEST_F(Tray, ARefusedStartOpensHomeFromTheShortcutButNotFromTheMenu) {
  installed();
  capture::permissions::set_permission_state({false, false});
  on_menu(a(), "travoline.record");
  headless_->pump();
  ASSERT_TRUE(refusal());
  EXPECT_EQ(refusal()->line, labels().not_ready_line);
  EXPECT_TRUE(home_events("home://start-answered").empty());
  EXPECT_FALSE(a().window("home")->is_visible());
  EXPECT_EQ(entry("travoline.status").label, "Could not start. " + labels().not_ready_line);

  shortcut::press(a(), false);
  headless_->pump();
  auto answered = home_events("home://start-answered");
  ASSERT_EQ(answered.size(), 1u);
  EXPECT_EQ(answered[0]["outcome"], "notReady");
  EXPECT_TRUE(a().window("home")->is_visible());
}

TEST_F(Tray, RecordAgainStopsWhenAStartWouldNotBeReady) {
  installed();
  const auto folder = open(Phase::stopped);
  capture::permissions::set_permission_state({false, false});
  on_menu(a(), "travoline.record-again");
  EXPECT_TRUE(std::filesystem::exists(folder)) << "the stopped recording stays untouched";
  ASSERT_TRUE(refusal());
  EXPECT_EQ(refusal()->line, labels().not_ready_line);
  EXPECT_TRUE(refusal()->while_stopped);
  headless_->pump();
  EXPECT_EQ(entry("travoline.status").label, "Stopped, no steps yet. Could not start. " + labels().not_ready_line);

  {
    auto r = rec::RECORDING.lock();
    r->session.phase = Phase::idle;
    rec::mirror(r->session);
  }
  tray::remember(std::nullopt);
  on_menu(a(), "travoline.record-again");
  EXPECT_FALSE(refusal()) << "only while stopped";
}

TEST_F(Tray, ScreenWithOneAndTwoDisplays) {
  installed();
  auto report = std::make_shared<capture::displays::platform::FakeDisplayReport>();
  auto scoped = capture::displays::platform::report_seam().scoped(report);
  struct Case {
    std::size_t displays;
    std::size_t chooser_events;
  };
  for (const Case& c : std::vector<Case>{{1, 0}, {2, 1}}) {
    std::vector<capture::displays::platform::FakeDisplay> listed;
    for (std::uint32_t i = 0; i < c.displays; ++i)
      listed.push_back({.number = i + 1, .uuid = std::array<std::uint8_t, 16>{std::uint8_t(i + 1)},
                        .bounds = {1920.0 * i, 0, 1920, 1080}});
    report->set_displays(listed);
    capture::displays::platform::reset_for_tests();
    on_menu(a(), "travoline.target.app");  // somewhere else first
    headless_->pump();
    headless_->pump();
    const std::size_t before = home_events("home://choose-target").size();
    on_menu(a(), "travoline.target.screen");
    headless_->pump();
    EXPECT_EQ(capture::target::chosen_kind(), capture::target::Kind::screen) << c.displays;
    EXPECT_EQ(home_events("home://choose-target").size() - before, c.chooser_events) << c.displays;
  }
  EXPECT_EQ(home_events("home://choose-target").back(), "screen");
  EXPECT_TRUE(entry("travoline.target.screen").checked);
}

TEST_F(Tray, AMenuThatOpensItselfStaysAttachedAndTheNoticesSetMenuOpen) {
  shown_->set_menu_opens_itself(true);
  installed();
  ASSERT_TRUE(shown_->menu("travoline"));
  EXPECT_EQ(ids(*shown_->menu("travoline")), kSlots);
  EXPECT_TRUE(shown_->system_opens_menu("travoline", true));
  EXPECT_TRUE(MENU_OPEN.load());
  open(Phase::stopped);
  refresh(a());
  EXPECT_EQ(shown_->menu("travoline")->at(2).label, "Finish recording") << "kept while open";
  EXPECT_TRUE(shown_->system_opens_menu("travoline", false));
  EXPECT_FALSE(MENU_OPEN.load());
  EXPECT_EQ(shown_->menu("travoline")->at(2).id, "travoline.record-again");
  EXPECT_EQ(shown_->menu("travoline")->at(0).label, "Stopped, no steps yet");
  EXPECT_TRUE(shown_->choose("travoline", "travoline.open"));
  headless_->pump();
  EXPECT_TRUE(a().window("home")->is_visible());
}

TEST_F(Tray, TheRecordShortcutActsByThePhase) {
  installed();
  // A start is refused here, so its outcome tells that one was made.
  capture::permissions::set_permission_state({false, false});
  struct Case {
    const char* meaning;
    std::optional<Phase> phase;  // none: no recording
    bool counting_in;
    bool armed;
    const char* did;
  };
  for (const Case& c : std::vector<Case>{
           {"idle: a start", std::nullopt, false, false, "start"},
           {"idle while counting in: nothing", std::nullopt, true, false, "nothing"},
           {"recording: the finish", Phase::recording, false, false, "finish"},
           {"recording while counting in: the finish", Phase::recording, true, false, "finish"},
           {"stopped while counting in: nothing", Phase::stopped, true, true, "nothing"},
           {"stopped with a recapture armed: a start", Phase::stopped, false, true, "start"},
           {"stopped: the review comes forward", Phase::stopped, false, false, "review"},
       }) {
    rec::reset_for_tests();
    if (c.phase) {
      open(*c.phase);
      if (c.armed) {
        rec::RECORDING.lock()->attempt = rec::Attempt{.kind = rec::AttemptKind::Recapture, .anchor_seq = 1, .armed = true};
      }
    }
    rec::COUNTING_IN = c.counting_in;
    clear_events();
    headless_->clear_requests();
    const std::size_t answered = home_events("home://start-answered").size();
    shortcut::set_keys_for_tests(shortcut::Which::record, "Ctrl+Alt+Cmd+R");
    shortcut::on_shortcut(a(), "super+alt+ctrl+r");
    headless_->pump();
    const bool started = home_events("home://start-answered").size() > answered;
    const bool finished = c.phase == Phase::recording && rec::PHASE.load() == Phase::stopped;
    const bool reviewed = !events_named("session://review").empty();
    const std::string did = started ? "start" : finished ? "finish" : reviewed ? "review" : "nothing";
    EXPECT_EQ(did, c.did) << c.meaning;
    if (reviewed) {
      EXPECT_EQ(events_named("session://review")[0].payload, (shell::Json{{"at", nullptr}})) << c.meaning;
      const auto shown = asked();
      EXPECT_NE(std::ranges::find(shown, "main show"), shown.end()) << c.meaning;
    }
    rec::COUNTING_IN = false;
  }
}

TEST_F(Tray, ThePauseShortcutPausesAndResumesOnlyWhileRecordingAndNothingWhileSettingsCaptures) {
  installed();
  shortcut::set_keys_for_tests(shortcut::Which::record, "Ctrl+Alt+Cmd+R");
  shortcut::set_keys_for_tests(shortcut::Which::pause, "Ctrl+Alt+Cmd+P");
  shortcut::on_shortcut(a(), "Ctrl+Alt+Cmd+P");
  EXPECT_EQ(rec::PHASE.load(), Phase::idle) << "nothing records: nothing to pause";
  open(Phase::recording);
  shortcut::on_shortcut(a(), "control+option+command+p");
  headless_->pump();
  EXPECT_TRUE(rec::PAUSED.load());
  shortcut::on_shortcut(a(), "Ctrl+Alt+Cmd+P");
  headless_->pump();
  EXPECT_FALSE(rec::PAUSED.load());

  shortcut::CAPTURING = true;
  shortcut::on_shortcut(a(), "Ctrl+Alt+Cmd+P");
  shortcut::on_shortcut(a(), "Ctrl+Alt+Cmd+R");
  headless_->pump();
  EXPECT_FALSE(rec::PAUSED.load());
  EXPECT_EQ(rec::PHASE.load(), Phase::recording) << "the record shortcut stood aside too";
  shortcut::CAPTURING = false;
  shortcut::on_shortcut(a(), "Ctrl+Shift+P");
  headless_->pump();
  EXPECT_FALSE(rec::PAUSED.load()) << "a chord of neither does nothing";
  shortcut::set_keys_for_tests(shortcut::Which::pause, std::nullopt);
}

}  // namespace
}  // namespace recorder_core::tray
