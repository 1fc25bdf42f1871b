// The pane card's watch, poll by poll on made-up instants: the main window, what covers it,
// the locator's request, the steps, landing, the restart decision, the signs and Escape.
#include "recorder_core/pane_card/watch.hpp"

#include <gtest/gtest.h>

#include <map>

namespace recorder_core::pane_card {
namespace {

using namespace std::chrono_literals;
using spotlight::geometry::Display;
using spotlight::geometry::Rect;
using spotlight::geometry::Shape;
using system_settings::SeenWindow;
using system_settings::Sight;
using system_settings::WindowKind;
using Kind = Step::Kind;

constexpr std::uint64_t G = 5;
constexpr std::int32_t kPid = 77;
const std::vector<Display> kDisplays{{{0, 0, 1440, 900}, {0, 25, 1440, 875}}};
// The stand-in's card place: the bottom centre of the visible area, 12 points in.
const Rect kBottomCentre{510, 800, 420, 88};

const SeenWindow kMain{0, {100, 100, 800, 600}, 11, WindowKind::systemSettings};
const SeenWindow kAlert{0, {300, 200, 260, 150}, 12, WindowKind::privacyExtension};
const SeenWindow kPrompt{0, {500, 300, 260, 200}, 13, WindowKind::accessPrompt};
const SeenWindow kPassword{0, {500, 300, 300, 200}, 14, WindowKind::authAgent};

Sight in_front(std::vector<SeenWindow> windows, bool active = true, bool running = true) {
  return {std::move(windows), kPid, running, active};
}

locate::Located off_at(Rect r, std::uint64_t element = 1) {
  return {.number = 11, .rect = {r.x, r.y, r.width, r.height}, .off = true, .changes = element};
}
locate::Located on(std::uint64_t element = 1) { return {.number = 11, .off = false, .changes = element}; }

// One watch, fed poll by poll; the locator answers what the script holds for the window asked.
class Watching {
 public:
  explicit Watching(Watched grant, std::optional<Origin> origin = Origin::settings, bool restart_pending = false)
      : watch_({G, grant, origin, {"Travoline Orlumo"}, "Travoline Orlumo", restart_pending, t0_}) {}

  Decided at(std::chrono::milliseconds ms, Sight sight, bool granted = false) {
    Poll p;
    p.now = t0_ + ms;
    p.sight = std::move(sight);
    p.displays = kDisplays;
    p.granted = granted;
    p.trusted = trusted;
    p.returned = returned;
    p.opened = G;
    p.asking = asking;
    return watch_.poll(p, [this](const std::optional<locate::Wanted>& wanted) {
      asked.push_back(wanted);
      Report r;
      r.typing = typing;
      if (wanted) r.located = report;
      return r;
    });
  }

  std::optional<locate::Located> report;
  bool typing = false;
  bool trusted = true;
  std::uint64_t returned = 0;
  std::uint64_t asking = 0;
  std::vector<std::optional<locate::Wanted>> asked;

 private:
  base::clock::Instant t0_ = base::clock::Instant{} + std::chrono::hours(1);
  Watch watch_;
};

TEST(PaneCardWatch, SpotlightsTheSwitchFoundOff) {
  Watching w(Watched::screenRecording);
  w.report = off_at({700, 300, 40, 24});
  auto d = w.at(0ms, in_front({kMain}));
  ASSERT_EQ(d.step.kind, Kind::show);
  EXPECT_EQ(d.step.moment, Moment::switch_);
  EXPECT_EQ(d.step.spotlight, (Shape{{694, 294, 52, 36}, 18}));
  EXPECT_EQ(d.step.name, "Travoline Orlumo");
  EXPECT_TRUE(d.send);
  EXPECT_TRUE(d.hold_escape);
  EXPECT_EQ(w.asked.back(), (locate::Wanted{{100, 100, 800, 600}, kPid, 11, true}));
  // The same again is not sent; typing into System Settings lets Escape go.
  w.typing = true;
  d = w.at(40ms, in_front({kMain}));
  EXPECT_FALSE(d.send);
  EXPECT_FALSE(d.hold_escape);
  // Without the switch found, the whole window is the spotlight.
  w.report.reset();
  w.typing = false;
  d = w.at(80ms, in_front({kMain}));
  EXPECT_EQ(d.step.spotlight, (Shape{{100, 100, 800, 600}, 12}));
  EXPECT_TRUE(d.send);
}

TEST(PaneCardWatch, WithoutAMainWindowWaitsFourSecondsThenSitsAtTheBottomCentre) {
  Watching w(Watched::accessibility);
  const SeenWindow narrow{0, {100, 100, 300, 500}, 11, WindowKind::systemSettings};
  EXPECT_EQ(w.at(0ms, in_front({narrow})).step.kind, Kind::hide);
  EXPECT_FALSE(w.asked.back().has_value()) << "no main window: nothing to look at";
  EXPECT_EQ(w.at(3999ms, in_front({narrow})).step.kind, Kind::hide);
  auto d = w.at(4000ms, in_front({narrow}));
  ASSERT_EQ(d.step.kind, Kind::show);
  EXPECT_EQ(d.step.card, kBottomCentre);
  EXPECT_FALSE(d.step.spotlight.has_value());
  EXPECT_FALSE(d.hold_escape);
}

TEST(PaneCardWatch, ChoosesTheMainWindowAndKeepsIt) {
  struct Case {
    const char* meaning;
    std::vector<std::vector<SeenWindow>> polls;
    std::uint32_t want;  // the window the locator is asked about last
  };
  const SeenWindow big{0, {0, 0, 900, 700}, 21, WindowKind::systemSettings};
  const SeenWindow same{0, {0, 0, 800, 600}, 22, WindowKind::systemSettings};
  const SeenWindow layered{3, {0, 0, 1000, 800}, 23, WindowKind::systemSettings};
  for (const Case& c : std::vector<Case>{
           {"the largest", {{kMain, big}}, 21},
           {"the later of equals", {{kMain, same}}, 22},
           {"only normal windows of System Settings", {{kMain, layered}}, 11},
           {"the one chosen before while it is as large", {{kMain}, {kMain, same}}, 11},
           {"until another is larger", {{kMain}, {kMain, big}}, 21},
       }) {
    Watching w(Watched::screenRecording);
    std::chrono::milliseconds t{0};
    for (const auto& windows : c.polls) {
      w.at(t, in_front(windows));
      t += 40ms;
    }
    ASSERT_TRUE(w.asked.back().has_value()) << c.meaning;
    EXPECT_EQ(w.asked.back()->number, std::int32_t(c.want)) << c.meaning;
  }
}

TEST(PaneCardWatch, LooksOnlyWhereNothingButAnAlertCovers) {
  struct Case {
    const char* meaning;
    Sight sight;
    bool trusted;
    std::optional<bool> walk;  // none: not pointed
  };
  const SeenWindow sheet{0, {200, 150, 400, 300}, 15, WindowKind::systemSettings};
  const SeenWindow tiny{0, {300, 200, 40, 40}, 16, WindowKind::privacyExtension};
  for (const Case& c : std::vector<Case>{
           {"nothing covers", in_front({kMain}), true, true},
           {"an alert covers: pointed, no walk", in_front({kAlert, kMain}), true, false},
           {"a sheet in front of the main window", in_front({sheet, kMain}), true, false},
           {"a 40 x 40 window of the pane covers nothing", in_front({tiny, kMain}), true, true},
           {"a permission prompt", in_front({kPrompt, kMain}), true, std::nullopt},
           {"a password dialog", in_front({kPassword, kMain}), true, std::nullopt},
           {"System Settings in the background", in_front({kMain}, false), true, std::nullopt},
           {"the app not trusted", in_front({kMain}), false, std::nullopt},
       }) {
    Watching w(Watched::screenRecording);
    w.trusted = c.trusted;
    w.at(0ms, c.sight);
    if (c.walk)
      EXPECT_EQ(w.asked.back() ? std::optional(w.asked.back()->walk) : std::nullopt, c.walk) << c.meaning;
    else
      EXPECT_FALSE(w.asked.back().has_value()) << c.meaning;
  }
}

TEST(PaneCardWatch, AnAccessibilityGrantAlreadyThereNeverLands) {
  Watching w(Watched::accessibility);
  w.report = on();
  for (auto t : {0ms, 40ms, std::chrono::milliseconds(599'999)}) {
    auto d = w.at(t, in_front({kMain}), true);
    EXPECT_EQ(d.step.kind, Kind::hide) << t.count();
  }
  EXPECT_EQ(w.at(600s, in_front({kMain}), true).step.kind, Kind::stop) << "at most 600 seconds";
}

TEST(PaneCardWatch, AccessibilityLandsWhenTheCheckTurns) {
  Watching w(Watched::accessibility);
  EXPECT_EQ(w.at(0ms, in_front({kMain})).step.kind, Kind::show);
  EXPECT_EQ(w.at(40ms, in_front({kMain}), true).step.kind, Kind::done);
}

TEST(PaneCardWatch, ScreenRecordingLandsOnTheSwitchThenAsksToQuitAndReopen) {
  Watching w(Watched::screenRecording);
  w.report = off_at({700, 300, 40, 24});
  EXPECT_EQ(w.at(0ms, in_front({kMain})).step.moment, Moment::switch_);
  w.report = on();
  auto d = w.at(40ms, in_front({kMain}));
  EXPECT_EQ(d.step.kind, Kind::hide) << "landed, not a second yet";
  EXPECT_EQ(d.restart, true) << "landed while the check says no: a restart is needed";
  d = w.at(80ms, in_front({kAlert, kMain}));
  ASSERT_EQ(d.step.kind, Kind::show);
  EXPECT_EQ(d.step.moment, Moment::quitAndReopen);
  EXPECT_FALSE(d.step.spotlight.has_value());
  EXPECT_FALSE(d.restart.has_value()) << "decided once";
  EXPECT_EQ(w.at(120ms, in_front({kMain})).step.kind, Kind::done);
}

TEST(PaneCardWatch, WithoutADecisionDoneWaitsASecondUncovered) {
  Watching w(Watched::inputMonitoring);
  w.report = off_at({700, 300, 40, 24});
  w.at(0ms, in_front({kMain}));
  w.report = on();
  EXPECT_FALSE(w.at(40ms, in_front({kMain})).restart.has_value()) << "Input Monitoring has no restart decision";
  EXPECT_EQ(w.at(80ms, in_front({kAlert, kMain})).step.moment, Moment::quitAndReopen);
  // The locator lost the element it followed.
  w.report.reset();
  EXPECT_EQ(w.at(120ms, in_front({kMain})).step.kind, Kind::hide);
  EXPECT_EQ(w.at(1119ms, in_front({kMain})).step.kind, Kind::hide);
  EXPECT_EQ(w.at(1120ms, in_front({kMain})).step.kind, Kind::done);
}

TEST(PaneCardWatch, ARestartAlreadyPendingCountsAsDecided) {
  Watching w(Watched::screenRecording, Origin::settings, true);
  w.report = off_at({700, 300, 40, 24});
  w.at(0ms, in_front({kMain}));
  w.report = on();
  EXPECT_FALSE(w.at(40ms, in_front({kMain})).restart.has_value());
  w.at(80ms, in_front({kAlert, kMain}));
  w.report.reset();
  EXPECT_EQ(w.at(120ms, in_front({kMain})).step.kind, Kind::done);
}

TEST(PaneCardWatch, LandedThenQuitOrLeftInTheBackgroundStops) {
  struct Case {
    const char* meaning;
    Sight after;
    std::chrono::milliseconds at;
    Kind want;
  };
  for (const Case& c : std::vector<Case>{
           {"System Settings quit", in_front({}, false, false), 80ms, Kind::stop},
           {"in the background, the first second", in_front({kMain}, false), 80ms, Kind::hide},
           {"in the background after it", in_front({kMain}, false), 1040ms, Kind::stop},
           {"in front a second after landing", in_front({kMain}), 1040ms, Kind::done},
           {"covered a minute on", in_front({kPassword, kMain}), 60040ms, Kind::stop},
       }) {
    Watching w(Watched::screenRecording);
    w.report = off_at({700, 300, 40, 24});
    w.at(0ms, in_front({kMain}));
    w.report = on();
    w.at(40ms, in_front({kPassword, kMain}));  // the switch on under a password dialog: no landing yet
    w.at(40ms, in_front({kMain}));
    EXPECT_EQ(w.at(c.at, c.after).step.kind, c.want) << c.meaning;
  }
}

TEST(PaneCardWatch, AsksWhileItsPromptIsOnScreen) {
  Watching w(Watched::accessibility);
  EXPECT_EQ(w.at(0ms, in_front({kPrompt, kMain})).step.kind, Kind::hide) << "ASKING holds no card";
  w.asking = 4;
  EXPECT_EQ(w.at(40ms, in_front({kPrompt, kMain})).step.kind, Kind::hide) << "another card's";
  w.asking = G;
  auto d = w.at(80ms, in_front({kPrompt, kMain}, false));
  ASSERT_EQ(d.step.kind, Kind::show);
  EXPECT_EQ(d.step.moment, Moment::asking);
  EXPECT_FALSE(d.step.spotlight.has_value());
}

TEST(PaneCardWatch, SignsMoveUpOnlyAndOnlyForSetup) {
  struct Case {
    const char* meaning;
    Watched grant;
    Origin origin;
    bool restart_pending;
    std::chrono::milliseconds on_from;  // the switch shows on from then, off before
    std::vector<Sign> want;
  };
  for (const Case& c : std::vector<Case>{
           {"returned, then refused", Watched::accessibility, Origin::setup, false, 6140ms,
            {Sign::returned, Sign::refused}},
           {"refused first: returned never follows", Watched::accessibility, Origin::setup, false, 40ms, {Sign::refused}},
           {"Screen Recording's switch on from the start", Watched::screenRecording, Origin::setup, false, 0ms,
            {Sign::refused}},
           {"Screen Recording waiting for a restart: only returned", Watched::screenRecording, Origin::setup, true, 0ms,
            {Sign::returned}},
           {"from Settings: none", Watched::accessibility, Origin::settings, false, 40ms, {}},
           {"Input Monitoring: none", Watched::inputMonitoring, Origin::setup, false, 40ms, {}},
       }) {
    Watching w(c.grant, c.origin, c.restart_pending);
    std::vector<Sign> signs;
    for (auto t = 0ms; t <= 12200ms; t += 40ms) {
      w.report = t >= c.on_from ? on() : off_at({700, 300, 40, 24});
      // The user came back to the window that sent them.
      if (t == 80ms) w.returned = 1;
      if (auto d = w.at(t, in_front({kMain})); d.sign) signs.push_back(*d.sign);
    }
    EXPECT_EQ(signs, c.want) << c.meaning;
  }
}

TEST(PaneCardWatch, TheStuckMomentFollowsARefusal) {
  Watching w(Watched::accessibility, Origin::setup);
  w.report = off_at({700, 300, 40, 24});
  w.at(0ms, in_front({kMain}));
  w.report = on();
  EXPECT_EQ(w.at(40ms, in_front({kMain})).step.kind, Kind::hide) << "the switch on: nothing to say";
  std::optional<Sign> sign;
  Decided d;
  for (auto t = 80ms; t <= 6100ms; t += 40ms)
    if (auto p = w.at(t, in_front({kMain})); p.sign) sign = p.sign, d = p;
  EXPECT_EQ(sign, Sign::refused);
  d = w.at(6140ms, in_front({kMain}));
  ASSERT_EQ(d.step.kind, Kind::show);
  EXPECT_EQ(d.step.moment, Moment::stuck);
}

TEST(PaneCardWatch, NamesTheAppByTheNameTheLocatorMatched) {
  Watching w(Watched::accessibility);
  EXPECT_EQ(w.at(0ms, in_front({kMain})).step.name, "Travoline Orlumo");
  auto beyond = off_at({700, 300, 40, 24});
  beyond.name = 3;
  w.report = beyond;
  EXPECT_EQ(w.at(40ms, in_front({kMain})).step.name, "Travoline Orlumo") << "an index beyond the list";
}

}  // namespace
}  // namespace recorder_core::pane_card
