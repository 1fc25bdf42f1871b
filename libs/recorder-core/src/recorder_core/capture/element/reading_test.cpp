#include "recorder_core/capture/element/reading.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "recorder_core/capture/assist.hpp"
#include "recorder_core/capture/element/internal/test_desk.hpp"
#include "recorder_core/capture/element/probes.hpp"
#include "recorder_core/session/recording.hpp"

namespace recorder_core::capture::element {
namespace {

using namespace std::chrono_literals;
using testing::Desk;
using platform::Raw;
using platform::RawList;
using Attrs = std::vector<std::pair<std::string, Raw>>;

constexpr std::int32_t kApp = 10;
constexpr std::int32_t kOther = 20;
constexpr std::int32_t kOwn = 1;

std::pair<std::string, Raw> a(std::string k, std::string v) { return {std::move(k), Raw(std::move(v))}; }

Attrs framed(Attrs attrs, double x, double y, double w, double h) {
  attrs.push_back(Desk::frame_pos(x, y));
  attrs.push_back(Desk::frame_size(w, h));
  return attrs;
}

struct Screen {
  base::clock::VirtualClock clock;
  Desk desk{clock};
  Ax window = desk.node("AXWindow", framed({}, 0, 0, 1000, 1000));
  Screen() {
    desk.fake->own(kOwn);
    desk.fake->processes({{kApp, "Notes"}, {kOther, "Mail"}, {30, "MenuBarAgent"}});
  }
  void hit(const Ax& e) { desk.fake->hit_list({{Rect{0, 0, 1000, 1000}, e}}); }
  std::optional<std::string> name_at(std::optional<std::int32_t> recorded = kApp) {
    auto r = platform::element_at(recorded, 50, 50);
    return r.found ? r.found->info.name : std::nullopt;
  }
};

TEST(ReadingAtAPoint, WhoseWindowIsPressed) {
  Screen s;
  auto own = s.desk.node("AXButton", framed({a("AXTitle", "Record")}, 0, 0, 100, 100), s.window, kOwn);
  s.hit(own);
  auto r = platform::element_at(kApp, 50, 50);
  EXPECT_FALSE(r.found);
  EXPECT_FALSE(r.app);
  EXPECT_FALSE(r.pid);

  auto other = s.desk.node("AXButton", framed({a("AXTitle", "Send")}, 0, 0, 100, 100), s.window, kOther);
  s.hit(other);
  r = platform::element_at(kApp, 50, 50);
  EXPECT_FALSE(r.found);
  EXPECT_EQ(r.app, "Notes");
  EXPECT_EQ(r.pid, kApp);
  EXPECT_EQ(s.name_at(30), "Send") << "a menu-bar host's recording reads the panel another process draws";
  auto host = platform::element_at(30, 50, 50);
  EXPECT_EQ(host.pid, kOther);
  EXPECT_EQ(s.name_at(std::nullopt), "Send");

  s.desk.fake->hit_list({});
  r = platform::element_at(kApp, 50, 50);
  EXPECT_FALSE(r.found);
  EXPECT_EQ(r.app, "Notes");
  EXPECT_FALSE(r.timed_out) << "an empty point is no time-out";
}

TEST(ReadingAtAPoint, WhichElementIsDescribed) {
  struct Case {
    const char* why;
    std::function<Ax(Screen&)> build;
    std::optional<std::string> name;
    std::optional<std::string> role;
  };
  const std::vector<Case> cases = {
      {"the text of a menu item is the item",
       [](Screen& s) {
         auto menu = s.desk.node("AXMenu", {}, s.window);
         auto item = s.desk.node("AXMenuItem", framed({a("AXTitle", "Paste")}, 0, 0, 100, 20), menu);
         return s.desk.node("AXStaticText", framed({a("AXValue", "Paste")}, 0, 0, 50, 20), item);
       },
       "Paste", "AXMenuItem"},
      {"deeper first, then smaller",
       [](Screen& s) {
         auto g = s.desk.node("AXGroup", framed({}, 0, 0, 200, 200), s.window);
         s.desk.node("AXButton", framed({a("AXTitle", "Big")}, 0, 0, 100, 100), g);
         auto inner = s.desk.node("AXGroup", framed({}, 0, 0, 100, 100), g);
         s.desk.node("AXButton", framed({a("AXTitle", "Wide")}, 0, 0, 90, 90), inner);
         s.desk.node("AXButton", framed({a("AXTitle", "Small")}, 40, 40, 20, 20), inner);
         return g;
       },
       "Small", "AXButton"},
      {"an unlabelled image gives way to its labelled button",
       [](Screen& s) {
         auto g = s.desk.node("AXGroup", framed({}, 0, 0, 200, 200), s.window);
         auto b = s.desk.node("AXButton", framed({a("AXTitle", "Print")}, 0, 0, 100, 100), g);
         s.desk.node("AXImage", framed({}, 40, 40, 20, 20), b);
         return g;
       },
       "Print", "AXButton"},
      {"a group inside editable text stays itself",
       [](Screen& s) {
         auto area = s.desk.node("AXTextArea", framed({}, 0, 0, 200, 200), s.window);
         auto g = s.desk.node("AXGroup", framed({{"AXEditableAncestor", area}}, 0, 0, 200, 200), area);
         s.desk.node("AXButton", framed({a("AXTitle", "Inside")}, 0, 0, 100, 100), g);
         return g;
       },
       std::nullopt, "AXGroup"},
      {"the labelled cell of the row under the point",
       [](Screen& s) {
         auto table = s.desk.node("AXTable", framed({}, 0, 0, 200, 200), s.window);
         RawList rows;
         for (int i = 0; i < 5; ++i) {
           auto row = s.desk.node("AXRow", framed({}, 0, i * 20.0, 200, 18), table);
           s.desk.node("AXCell", framed({a("AXTitle", "Cell " + std::to_string(i))}, 0, i * 20.0, 100, 18), row);
           rows.items.push_back(row);
         }
         s.desk.fake->set(table, "AXVisibleRows", rows);
         return table;
       },
       "Cell 2", "AXCell"},
      {"the toolbar's child under the point",
       [](Screen& s) {
         auto bar = s.desk.node("AXToolbar", framed({}, 0, 0, 300, 100), s.window);
         s.desk.node("AXGroup", framed({a("AXTitle", "Skipped")}, 0, 0, 300, 100), bar);
         s.desk.node("AXButton", framed({a("AXTitle", "Far")}, 200, 0, 50, 50), bar);
         s.desk.node("AXButton", framed({a("AXTitle", "Share")}, 40, 40, 20, 20), bar);
         return bar;
       },
       "Share", "AXButton"},
  };
  for (const auto& c : cases) {
    Screen s;
    s.hit(c.build(s));
    auto r = platform::element_at(kApp, 50, 50);
    ASSERT_TRUE(r.found) << c.why;
    EXPECT_EQ(r.found->info.name, c.name) << c.why;
    EXPECT_EQ(r.found->info.role, c.role) << c.why;
  }
}

TEST(ReadingAtAPoint, AWideDeepTreeStopsAtNinetySixReads) {
  Screen s;
  auto g = s.desk.node("AXGroup", framed({}, 0, 0, 200, 200), s.window);
  std::vector<Ax> first_grandchildren;
  for (int i = 0; i < 64; ++i) {
    auto child = s.desk.node("AXButton", framed({}, 0, 0, 100, 100), g);
    for (int j = 0; j < 64; ++j) {
      auto grandchild = s.desk.node("AXButton", framed({}, 0, 0, 100, 100), child);
      if (i == 0) first_grandchildren.push_back(grandchild);
    }
  }
  auto [found, walked] = read_under(g, base::clock::Deadline::after(s.clock, 150ms), never_give_up, false, 50, 50);
  EXPECT_EQ(walked.examined, 96u);
  EXPECT_TRUE(walked.cut_short);
  EXPECT_EQ(walked.depth, 2u) << "the candidates found are still ranked and tried";
  ASSERT_TRUE(found);
  // 29 grandchildren are read as candidates; the 30th is counted, not read.
  EXPECT_EQ(s.desk.fake->asked(first_grandchildren[28], "AXEditableAncestor"), 1u);
  EXPECT_EQ(s.desk.fake->asked(first_grandchildren[29], "AXEditableAncestor"), 0u);
}

TEST(ReadingAtAPoint, SettleWaitOnlyWhenItFits) {
  // Recording, so the first reading turns the app's switch on and waits for its tree to settle
  // when the time left allows.
  session::recording::PHASE = session::recording::Phase::recording;
  for (auto spent : {300ms, 750ms}) {
    Screen s;
    auto g = s.desk.node("AXGroup", framed({}, 0, 0, 200, 200), s.window);
    s.hit(g);
    s.desk.fake->during_hit = [&] { s.clock.advance(spent); };
    auto reading = std::async(std::launch::async, [&] { return platform::element_at(kApp, 50, 50); });
    if (spent == 300ms) {
      s.clock.wait_for_sleepers(1);
      // The second reading finds a button that has appeared meanwhile.
      s.desk.node("AXButton", framed({a("AXTitle", "Late")}, 0, 0, 100, 100), g);
      s.clock.advance(assist::kSettle);
    }
    auto r = reading.get();
    EXPECT_EQ(s.desk.fake->sets(), 1u) << "switched on either way";
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.found->info.name, spent == 300ms ? std::optional<std::string>("Late") : std::nullopt)
        << spent.count();
    assist::restore_all();
  }
  session::recording::PHASE = session::recording::Phase::idle;
}

TEST(ReadingAtAPoint, HitTestsNeverOverlapAndALateOneTimesOut) {
  Screen s;
  auto b = s.desk.node("AXButton", framed({a("AXTitle", "Go")}, 0, 0, 100, 100), s.window);
  s.hit(b);
  std::atomic<int> inside = 0, most = 0;
  s.desk.fake->during_hit = [&] {
    int now = ++inside;
    int seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    std::this_thread::yield();
    --inside;
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([] {
      for (int j = 0; j < 50; ++j) (void)platform::hit_at(50, 50);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(most.load(), 1);

  s.desk.fake->hit_list({});
  s.desk.fake->during_hit = [&] { s.clock.advance(1100ms); };
  auto r = platform::element_at(kApp, 50, 50);
  EXPECT_FALSE(r.found);
  EXPECT_TRUE(r.timed_out);
}

TEST(ReadingAtAPoint, SwitchStateAndContextOfTheHitElement) {
  Screen s;
  auto box = s.desk.node("AXCheckBox", framed({{"AXValue", Raw(true)}}, 0, 0, 100, 100), s.window);
  auto label = s.desk.node("AXStaticText", framed({}, 0, 0, 10, 10), box);
  s.hit(label);
  EXPECT_EQ(switch_state_at(kApp, 50, 50), true) << "the parent of the hit text";
  EXPECT_EQ(switch_state_at(kOther, 50, 50), std::nullopt);

  auto list = s.desk.node("AXGroup", framed({}, 0, 0, 300, 300), s.window);
  s.desk.node("AXStaticText", {a("AXTitle", "Account")}, list);
  auto field = s.desk.node("AXButton", framed({a("AXTitle", "Sign in")}, 0, 0, 100, 100), list);
  s.hit(field);
  auto r = platform::element_at(kApp, 50, 50);
  ASSERT_TRUE(r.found);
  EXPECT_EQ(r.found->info.context.near, fingerprint("account"));
  EXPECT_EQ(r.found->info.context.siblings, std::vector<std::string>{fingerprint("sign in")});
}

}  // namespace
}  // namespace recorder_core::capture::element
