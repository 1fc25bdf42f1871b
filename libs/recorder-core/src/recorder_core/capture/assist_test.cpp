#include "recorder_core/capture/assist.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "base/testing/scratch.hpp"
#include "recorder_core/capture/assist/platform.hpp"
#include "recorder_core/capture/element/internal/test_desk.hpp"
#include "recorder_core/journey.hpp"
#include "recorder_core/session/recording.hpp"

namespace recorder_core::capture::assist {
namespace {

using element::platform::Raw;
using session::recording::Phase;

constexpr std::int32_t kApp = 50;
constexpr std::int32_t kOwn = 1;

// One folder per bundle, with the frameworks given.
std::filesystem::path bundle(const std::filesystem::path& root, std::string name,
                             std::vector<std::pair<std::string, std::vector<std::string>>> frameworks) {
  auto path = root / (name + ".app");
  std::filesystem::create_directories(path / "Contents" / "Frameworks");
  for (const auto& [framework, files] : frameworks) {
    auto resources = path / "Contents" / "Frameworks" / framework / "Resources";
    std::filesystem::create_directories(resources);
    for (const auto& f : files) std::ofstream(resources / f) << "x";
  }
  return path;
}

struct Switching : base::test_files::ScratchTest {
  Switching() {
    desk.fake->own(kOwn);
    reset();
    session::recording::PHASE = Phase::recording;
  }
  ~Switching() override {
    reset();
    session::recording::PHASE = Phase::idle;
    journey::UNDER_WAY = false;
  }
  static void reset() {
    {
      std::lock_guard lock(TOUCHED.mutex);
      TOUCHED.value = {};
    }
    std::lock_guard lock(BUILT_ON.mutex);
    BUILT_ON.value.clear();
  }
  std::optional<bool> switch_of(std::int32_t pid, std::string_view name) {
    auto v = desk.fake->copy_one(*desk.fake->application(pid), name);
    if (!v) return std::nullopt;
    return std::get<bool>(*v);
  }
  std::vector<std::tuple<std::string_view, std::int32_t, Decided>> decided() {
    std::lock_guard lock(TOUCHED.mutex);
    return TOUCHED.value.decided;
  }
  void chromium(std::int32_t pid) {
    desk.fake->bundles({{pid, bundle(dir_, "Chat", {{"Electron Framework.framework", {}}}).string()}});
  }
  void typing_in(std::int32_t pid, bool typing) {
    auto focus = desk.node(typing ? "AXTextField" : "AXButton", {}, std::nullopt, pid);
    desk.fake->set(*desk.fake->application(pid), "AXFocusedUIElement", focus);
  }

  base::clock::VirtualClock clock;
  element::testing::Desk desk{clock};
};

TEST_F(Switching, NothingOutsideARecordingOrRunNorForOwnOrBadPids) {
  session::recording::PHASE = Phase::stopped;
  EXPECT_EQ(touch(kApp, TypingHint::no), std::nullopt);
  session::recording::PHASE = Phase::recording;
  for (std::int32_t pid : {kOwn, 0, -4}) EXPECT_EQ(touch(pid, TypingHint::no), std::nullopt) << pid;
  EXPECT_EQ(desk.fake->sets(), 0u);
  EXPECT_TRUE(decided().empty());

  session::recording::PHASE = Phase::idle;
  journey::UNDER_WAY = true;  // a guided run switches too
  EXPECT_EQ(touch(kApp, TypingHint::no), kSettle);
}

TEST_F(Switching, AnAppNotOnChromiumGetsTheManualSwitchOnce) {
  EXPECT_EQ(touch(kApp, TypingHint::no), kSettle);
  EXPECT_EQ(switch_of(kApp, kManual), true);
  EXPECT_EQ(switch_of(kApp, kEnhanced), std::nullopt);
  EXPECT_EQ(decided(), (std::vector<std::tuple<std::string_view, std::int32_t, Decided>>{
                           {kManual, kApp, Decided::SwitchedOn}, {kEnhanced, kApp, Decided::NotChromium}}));
  const auto sets = desk.fake->sets();
  clock.advance(kSettle);
  EXPECT_EQ(touch(kApp, TypingHint::no), std::nullopt);
  EXPECT_EQ(desk.fake->sets(), sets);  // decided: not tried again until a restore
}

TEST_F(Switching, TypingDefersTheEnhancedSwitch) {
  chromium(kApp);
  typing_in(kApp, true);
  touch(kApp, TypingHint::undecided);
  EXPECT_EQ(switch_of(kApp, kManual), true);
  EXPECT_EQ(switch_of(kApp, kEnhanced), std::nullopt);
  touch(kApp, TypingHint::yes);
  EXPECT_EQ(switch_of(kApp, kEnhanced), std::nullopt);
  typing_in(kApp, false);
  touch(kApp, TypingHint::undecided);
  EXPECT_EQ(switch_of(kApp, kEnhanced), true);
  EXPECT_EQ(decided().size(), 2u);
}

TEST_F(Switching, TheSettleWaitRunsFromTheLatestSwitch) {
  EXPECT_EQ(touch(kApp, TypingHint::no), 150ms);
  clock.advance(100ms);
  EXPECT_EQ(touch(kApp, TypingHint::no), 50ms);
  clock.advance(50ms);
  EXPECT_EQ(touch(kApp, TypingHint::no), std::nullopt);
}

TEST_F(Switching, RestoreTurnsOffOnlyWhatItTurnedOnInOrder) {
  constexpr std::int32_t kOther = 60, kRefusing = 70;
  chromium(kOther);
  desk.fake->set(*desk.fake->application(kApp), std::string(kManual), Raw(true));  // already on
  desk.fake->refuse(kRefusing, std::string(kManual));
  touch(kApp, TypingHint::no);
  touch(kOther, TypingHint::no);
  touch(kRefusing, TypingHint::no);
  EXPECT_EQ(decided(), (std::vector<std::tuple<std::string_view, std::int32_t, Decided>>{
                           {kManual, kApp, Decided::AlreadyOn},
                           {kEnhanced, kApp, Decided::NotChromium},
                           {kManual, kOther, Decided::SwitchedOn},
                           {kEnhanced, kOther, Decided::SwitchedOn},
                           {kManual, kRefusing, Decided::Refused},
                           {kEnhanced, kRefusing, Decided::NotChromium}}));

  std::vector<std::pair<std::int32_t, std::string>> off;
  desk.fake->during_set = [&](std::int32_t pid, std::string_view name, bool value) {
    if (!value) off.emplace_back(pid, name);
  };
  restore_all();
  EXPECT_EQ(off, (std::vector<std::pair<std::int32_t, std::string>>{{kOther, std::string(kManual)},
                                                                    {kOther, std::string(kEnhanced)}}));
  EXPECT_EQ(switch_of(kApp, kManual), true);
  EXPECT_TRUE(decided().empty());
  // Afresh after a restore.
  EXPECT_EQ(touch(kOther, TypingHint::no), kSettle);
}

TEST_F(Switching, ARestoreDuringAnAttemptMakesItUndoItself) {
  bool restored = false;
  desk.fake->during_set = [&](std::int32_t, std::string_view, bool value) {
    if (value && !restored) {
      restored = true;
      restore_all();
    }
  };
  EXPECT_EQ(touch(kApp, TypingHint::no), std::nullopt);
  EXPECT_EQ(switch_of(kApp, kManual), false);
  EXPECT_TRUE(decided().empty());
  {
    std::lock_guard lock(TOUCHED.mutex);
    EXPECT_TRUE(TOUCHED.value.switched.empty());
    EXPECT_TRUE(TOUCHED.value.claimed.empty());
  }
  restore_at_exit();
  EXPECT_EQ(touch(kApp, TypingHint::no), std::nullopt);  // nothing after exit
}

TEST_F(Switching, FocusedAppAndItsTyping) {
  EXPECT_EQ(platform::focused_app(), std::nullopt);
  desk.fake->set(*desk.fake->system_wide(), "AXFocusedApplication", *desk.fake->application(kApp));
  EXPECT_EQ(platform::focused_app(), kApp);
  EXPECT_FALSE(platform::focus_is_typing(kApp));
  typing_in(kApp, true);
  EXPECT_TRUE(platform::focus_is_typing(kApp));
}

TEST_F(Switching, BundlesBuiltOnChromium) {
  struct Case {
    std::vector<std::pair<std::string, std::vector<std::string>>> frameworks;
    bool want;
    const char* meaning;
  };
  const std::vector<Case> cases{
      {{{"Electron Framework.framework", {}}}, true, "Electron, no file checked"},
      {{{"Chromium Embedded Framework.framework", {}}}, true, "the embedded framework"},
      {{{"Blink.framework", {"icudtl.dat", "resources.pak"}}}, true, "Chromium's resource files"},
      {{{"Blink.framework", {"icudtl.dat"}}}, false, "only one of them"},
      {{{"Sparkle.framework", {}}, {"Other", {"icudtl.dat", "resources.pak"}}}, false, "not a .framework"},
      {{}, false, "no frameworks"},
  };
  int n = 0;
  for (const auto& c : cases)
    EXPECT_EQ(built_on_chromium(BUILT_ON, bundle(dir_, "App" + std::to_string(n++), c.frameworks)), c.want)
        << c.meaning;
  EXPECT_FALSE(built_on_chromium(BUILT_ON, dir_ / "Missing.app"));
}

TEST_F(Switching, TheCacheKeeps64Bundles) {
  Locked<BuiltOn> cache;
  auto first = bundle(dir_, "First", {{"Electron Framework.framework", {}}});
  EXPECT_TRUE(built_on_chromium(cache, first));
  std::filesystem::remove_all(first);
  EXPECT_TRUE(built_on_chromium(cache, first)) << "examined once";
  for (int i = 1; i < 64; ++i) built_on_chromium(cache, dir_ / std::to_string(i));
  EXPECT_TRUE(built_on_chromium(cache, first)) << "still the 64th";
  built_on_chromium(cache, dir_ / "65");
  EXPECT_EQ(cache.value.size(), 64u);
  EXPECT_FALSE(built_on_chromium(cache, first)) << "pushed out, examined again";
}

}  // namespace
}  // namespace recorder_core::capture::assist
