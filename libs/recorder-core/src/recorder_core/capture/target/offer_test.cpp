#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "recorder_core/capture/target.hpp"
#include "recorder_core/capture/target/internal/test_support.hpp"

namespace recorder_core::capture::target {
namespace {

using namespace testing;

Seen seen(Listed w, std::optional<std::string> title = std::nullopt) { return {w, std::move(title)}; }

TEST(Offer, OrdinaryAppsWithAUsableWindowOnScreen) {
  constexpr std::int32_t kOwn = 3;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Running> running = {{"Mail", "b.mail", 7, true},
                                        {"Agent", "b.agent", 9, false},
                                        {"", std::nullopt, 8, true},
                                        {"Own", "b.own", kOwn, true}};
  const std::vector<Seen> windows = {
      seen(listed(1, 7, {0, 0, 800, 600}), "Inbox"),
      seen(listed(2, kOwn, {0, 0, 800, 600}), "our own"),
      seen(listed(3, 7, {0, 0, 800, 600}, 3), "a floating panel"),
      seen(listed(4, 7, {0, 0, 63.5, 600}), "too narrow"),
      seen(listed(5, 7, {0, 0, 600, 63.9}), "too short"),
      seen(listed(6, 7, {0, 0, nan, 600}), "no size"),
      seen(listed(7, 9, {0, 0, 300, 300}), "menu-bar agent"),
      seen(listed(8, 11, {0, 0, 300, 300}), "not running"),
      seen(listed(9, 8, {0, 0, 64, 64})),
      seen(listed(10, 7, {0, 0, 64, 64}), " \t"),
      seen(listed(11, 7, {500, 0, 100, 100}), "Drafts"),
  };
  const Offer got = offer(windows, running, kOwn);
  EXPECT_TRUE(got.displays.empty());
  EXPECT_EQ(got.apps, (std::vector<OfferedApp>{{7, "Mail", std::nullopt}, {8, "", std::nullopt}}));
  EXPECT_EQ(got.windows, (std::vector<OfferedWindow>{{1, 7, "Mail", "Inbox"},
                                                     {9, 8, "", std::nullopt},
                                                     {10, 7, "Mail", std::nullopt},
                                                     {11, 7, "Mail", "Drafts"}}));
}

TEST(Offer, TitlesAsShown) {
  std::string long_title;
  for (int i = 0; i < 130; ++i) long_title += "\u00e9";  // two bytes each
  struct Case {
    const char* meaning;
    std::optional<std::string> title;
    std::optional<std::string> shown;
  };
  const std::vector<Case> cases = {
      {"none", std::nullopt, std::nullopt},
      {"empty", "", std::nullopt},
      {"blanks only, Unicode ones too", " \u00a0\u3000\n", std::nullopt},
      {"runs of white space joined by one blank", "  Inbox \n\t  one\u2003two  ", "Inbox one two"},
      {"130 characters cut to 120, never inside one", long_title, long_title.substr(0, 240)},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(c.title), c.shown) << c.meaning;
}

TEST(Offer, DisplaysByTheirKeysNamesAndPlaces) {
  const std::vector<displays::Display> listed = {
      {identity(1), "Studio", {0, 0, 1000, 500}, {0, 0, 1000, 500}},
      {identity(2), "Studio", {1000, 0, 1000, 500}, {1000, 0, 1000, 500}},
      {identity(3), "Built-in", {2000, 0, 500, 500}, {2000, 0, 500, 500}},
  };
  const auto got = offered_displays(listed);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].key, displays::key_of(identity(1)));
  EXPECT_EQ(got[0].identity, identity(1));
  EXPECT_EQ(got[0].name, "Studio");
  EXPECT_EQ(got[1].name, "Studio");
  EXPECT_EQ(got[0].sub, "Display 1");
  EXPECT_EQ(got[1].sub, "Display 2");
  EXPECT_EQ(got[2].sub, std::nullopt);
  EXPECT_EQ(got[2].place,
            displays::placed({{0, 0, 1000, 500}, {1000, 0, 1000, 500}, {2000, 0, 500, 500}}, 256, 160)[2]);
  EXPECT_EQ(base::json::write(base::json::to_ordered(got[2])).value(),
            fmt::format(R"({{"key":{},"name":"Built-in","sub":null,"place":{}}})", got[2].key,
                        base::json::write(base::json::to_ordered(got[2].place)).value()));
}

class Offering : public TargetTest {};

TEST_F(Offering, TheOfferOfTheMomentAndWhatItConsulted) {
  live_.processes({{7, {.name = "Mail", .bundle = "b.mail"}}, {9, {.name = "Agent", .regular = false}}});
  live_.windows({{listed(40, 7, {0, 0, 800, 600}), "Inbox"},
                 {listed(60, 9, {0, 0, 300, 300})},
                 {listed(41, 7, {0, 0, 800, 600}), "Drafts"},
                 {listed(70, 12, {0, 0, 300, 300})}});
  live_.displays({{.number = 1, .uuid = uuid(1), .bounds = {0, 0, 1440, 900}, .name = "Built-in"}});

  auto [got, running] = offered();
  EXPECT_EQ(running, (std::vector<Running>{{"Mail", "b.mail", 7, true}, {"Agent", std::nullopt, 9, false}}));
  ASSERT_EQ(got.displays.size(), 1u);
  EXPECT_EQ(got.displays[0].name, "Built-in");
  EXPECT_EQ(offered_windows(), (std::vector<std::pair<std::uint32_t, std::int32_t>>{{40, 7}, {41, 7}}));

  const auto place =
      base::json::write(base::json::to_ordered(displays::placed({{0, 0, 1440, 900}}, 256, 160)[0]));
  EXPECT_EQ(call("recording_targets"),
            fmt::format(R"({{"displays":[{{"key":{},"name":"Built-in","sub":null,"place":{}}}],)"
                        R"("apps":[{{"pid":7,"name":"Mail","icon":null}}],)"
                        R"("windows":[{{"id":40,"pid":7,"app":"Mail","title":"Inbox"}},)"
                        R"({{"id":41,"pid":7,"app":"Mail","title":"Drafts"}}]}})",
                        displays::key_of(identity(1)), place.value()));

  live_.server->set_on_screen(std::nullopt);
  EXPECT_EQ(call("recording_targets").substr(0, 14), R"({"displays":[{)") << "no window list: displays still";
}

}  // namespace
}  // namespace recorder_core::capture::target
