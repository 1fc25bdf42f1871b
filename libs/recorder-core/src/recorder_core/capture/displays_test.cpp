#include "recorder_core/capture/displays.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "recorder_core/capture/displays/platform.hpp"
#include "recorder_core/capture/displays/platform/fake.hpp"

namespace recorder_core::capture::displays {
namespace {

using platform::FakeDisplay;
using platform::FakeDisplayReport;

constexpr std::array<std::uint8_t, 16> kUuidA = {0x1e, 0x6c, 0x1b, 0x2a, 0x00, 0xff, 0x4d, 0x0a,
                                                 0x9b, 0x3c, 0x5e, 0x77, 0x10, 0x20, 0xab, 0xcd};
constexpr std::array<std::uint8_t, 16> kUuidB = {0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff, 0x00, 0x11,
                                                 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99};
const std::string kTextA = "1E6C1B2A-00FF-4D0A-9B3C-5E771020ABCD";
const std::string kTextB = "AABBCCDD-EEFF-0011-2233-445566778899";

struct Displays {
  std::shared_ptr<FakeDisplayReport> fake = std::make_shared<FakeDisplayReport>();
  base::Seam<platform::DisplayReport>::Scoped scoped = platform::report_seam().scoped(fake);
  Displays() { platform::reset_for_tests(); }
  ~Displays() { platform::reset_for_tests(); }
};

TEST(DisplayIdentity, UuidsAreUpperCaseGroupedAndKeysAreFnv1a32) {
  EXPECT_EQ(uuid_text(kUuidA), kTextA);
  // Published FNV-1a 32 values.
  EXPECT_EQ(key_of(""), 0x811c9dc5u);
  EXPECT_EQ(key_of("a"), 0xe40c292cu);
  EXPECT_EQ(key_of("foobar"), 0xbf9cf968u);
}

TEST(DisplayIdentity, TheBaseDropsOnlyATrailingHashAndDigits) {
  struct Case {
    std::string identity;
    std::string base;
  };
  const std::vector<Case> cases = {
      {kTextA + "#12", kTextA},         {kTextA, kTextA}, {kTextA + "#", kTextA + "#"},
      {kTextA + "#1a", kTextA + "#1a"}, {"#7", ""},       {"a#1#2", "a#1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base_of(c.identity), c.base) << c.identity;
    EXPECT_EQ(base_key_of(c.identity), key_of(c.base)) << c.identity;
  }
}

TEST(Displays, TwoSharingAUuidGetNumberedIdentitiesWithEqualBaseKeys) {
  Displays d;
  d.fake->set_displays({{.number = 5, .uuid = kUuidA, .bounds = {0, 0, 1920, 1080}},
                        {.number = 9, .uuid = kUuidA, .bounds = {1920, 0, 1920, 1080}},
                        {.number = 3, .uuid = kUuidB, .bounds = {0, 1080, 1280, 800}},
                        {.number = 4, .uuid = std::nullopt}});
  auto read = platform::read();
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 3u);  // no UUID, not listed
  EXPECT_EQ((*read)[0].identity, kTextA + "#5");
  EXPECT_EQ((*read)[1].identity, kTextA + "#9");
  EXPECT_EQ((*read)[2].identity, kTextB);
  EXPECT_NE(key_of((*read)[0].identity), key_of((*read)[1].identity));
  EXPECT_EQ(base_key_of((*read)[0].identity), base_key_of((*read)[1].identity));
  EXPECT_EQ(platform::key_of_number(9), key_of(kTextA + "#9"));
  EXPECT_EQ(platform::key_of_number(3), key_of(kTextB));
  EXPECT_EQ(platform::key_of_number(4), std::nullopt);
}

TEST(Displays, FoundIsExactFirstThenByAUniqueBase) {
  auto display = [](std::uint32_t number, std::string identity) {
    Attached a;
    a.number = number;
    a.identity = std::move(identity);
    return a;
  };
  const std::vector<Attached> one_left = {display(1, kTextB), display(7, kTextA + "#7")};
  const std::vector<Attached> two_left = {display(7, kTextA + "#7"), display(8, kTextA + "#8")};
  struct Case {
    const char* what;
    const std::vector<Attached>* displays;
    Sought sought;
    std::optional<std::size_t> found;
  };
  const std::vector<Case> cases = {
      {"exact key", &two_left, sought_of(kTextA + "#8"), 1},
      {"exact key beats a base match before it", &two_left, sought_of(kTextA + "#8", 7), 1},
      {"renumbered, one display with the base", &one_left, sought_of(kTextA + "#3"), 1},
      {"renumbered, the base and the number", &two_left, sought_of(kTextA + "#3", 8), 1},
      {"renumbered, the base but another number", &one_left, sought_of(kTextA + "#3", 4), std::nullopt},
      {"two with the base: ambiguous", &two_left, sought_of(kTextA + "#3"), std::nullopt},
      {"plain UUID remembered, now numbered", &one_left, sought_of(kTextA), 1},
      {"nothing like it", &one_left, sought_of("elsewhere"), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(found(*c.displays, c.sought), c.found) << c.what;
}

TEST(Displays, ListedDropsMirrorsAndInactiveOnesAndRunsLeftToRightThenTopDown) {
  Displays d;
  d.fake->set_displays({
      {.number = 1, .uuid = kUuidA, .bounds = {0, 0, 1440, 900}, .name = "Built-in"},
      {.number = 2, .uuid = kUuidB, .bounds = {0, 0, 1440, 900}, .mirrors = 1},
      {.number = 3, .uuid = std::array<std::uint8_t, 16>{3}, .bounds = {0, -1080, 1920, 1080}},
      {.number = 4, .uuid = std::array<std::uint8_t, 16>{4}, .bounds = {-1920, 300, 1920, 1080}},
      {.number = 5, .uuid = std::array<std::uint8_t, 16>{5}, .bounds = {1440, 0, 800, 600}, .active = false},
      {.number = 6, .uuid = std::array<std::uint8_t, 16>{6}, .bounds = {-0.0, 900, 100, 100}},
  });
  std::vector<double> ys;
  std::vector<double> xs;
  for (const Display& shown : listed()) {
    xs.push_back(shown.arranged.x);
    ys.push_back(shown.arranged.y);
  }
  // -0 sorts before +0 in total order, whatever its y.
  EXPECT_EQ(xs, (std::vector<double>{-1920, -0.0, 0, 0}));
  EXPECT_EQ(ys, (std::vector<double>{300, 900, -1080, 0}));

  d.fake->fail_active(true);
  EXPECT_EQ(listed(), std::vector<Display>{});
  EXPECT_EQ(attached(sought_of(kTextA)), std::nullopt);
  d.fake->fail_active(false);
  d.fake->fail_online(true);
  EXPECT_EQ(platform::read(), std::nullopt);
  EXPECT_EQ(bounds_of(sought_of(kTextA)), std::nullopt);
  EXPECT_EQ(platform::key_of_number(1), std::nullopt);
}

TEST(Displays, BoundsOfAMirrorAreThoseOfTheDisplayItMirrorsWhileThatIsActive) {
  Displays d;
  d.fake->set_displays({
      {.number = 1, .uuid = kUuidA, .bounds = {0, 0, 1440, 900}},
      {.number = 2, .uuid = kUuidB, .bounds = {5000, 5000, 10, 10}, .mirrors = 1},
      {.number = 3, .uuid = std::array<std::uint8_t, 16>{3}, .bounds = {1440, 0, 800, 600}, .active = false},
  });
  EXPECT_EQ(bounds_of(sought_of(kTextB)), (DisplayBounds{0, 0, 1440, 900}));
  EXPECT_EQ(bounds_of(sought_of(uuid_text({3}))), std::nullopt);  // online, not active
  EXPECT_EQ(attached(sought_of(uuid_text({3}))), true);
  EXPECT_EQ(attached(sought_of("gone")), false);

  d.fake->set_displays({
      {.number = 1, .uuid = kUuidA, .bounds = {0, 0, 1440, 900}, .active = false},
      {.number = 2, .uuid = kUuidB, .bounds = {5000, 5000, 10, 10}, .mirrors = 1},
  });
  EXPECT_EQ(bounds_of(sought_of(kTextB)), std::nullopt);
}

TEST(Displays, PlacedFillsEightyFourPercentOfTheTileInItsTighterDirection) {
  auto one = placed({{0, 0, 1920, 1080}}, 256, 160);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_NEAR(one[0].x, 0.08, 1e-12);
  EXPECT_NEAR(one[0].y, 0.122, 1e-12);
  EXPECT_NEAR(one[0].width, 0.84, 1e-12);
  EXPECT_NEAR(one[0].height, 0.756, 1e-12);

  // Two side by side: the union is 3360 wide, so width binds; the right one starts where
  // the left one ends.
  auto two = placed({{0, 0, 1440, 900}, {1440, 0, 1920, 1080}}, 256, 160);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_NEAR(two[0].x, 0.08, 1e-12);
  EXPECT_NEAR(two[1].x, two[0].x + two[0].width, 1e-12);
  EXPECT_NEAR(two[1].x + two[1].width, 0.92, 1e-12);

  const Place nowhere{0.5, 0.5, 0, 0};
  struct Case {
    const char* what;
    std::vector<DisplayBounds> bounds;
    double width;
    double height;
  };
  const std::vector<Case> degenerate = {
      {"a union of zero width", {{10, 0, 0, 900}, {10, 900, 0, 900}}, 256, 160},
      {"a tile of zero size", {{0, 0, 1440, 900}}, 0, 0},
      {"a NaN rectangle alone", {{std::nan(""), 0, 10, 10}}, 256, 160},
  };
  for (const Case& c : degenerate)
    EXPECT_EQ(placed(c.bounds, c.width, c.height), std::vector<Place>(c.bounds.size(), nowhere)) << c.what;
  EXPECT_EQ(placed({}, 256, 160), std::vector<Place>{});
  EXPECT_EQ(base::json::to_ordered(Place{0.25, 0.5, 0.125, 1}).dump(),
            R"({"x":0.25,"y":0.5,"width":0.125,"height":1.0})");
}

TEST(Displays, ShownNamesAndTheLinesThatTellThemApart) {
  auto named = [](std::optional<std::string> name) { return Display{.name = std::move(name)}; };
  EXPECT_EQ(shown({named("Studio\t  Display"), named(" \u00a0\t"), named(std::nullopt), named("LG")}),
            (std::vector<std::string>{"Studio Display", "Display 2", "Display 3", "LG"}));
  EXPECT_EQ(apart({"LG", "LG", "Built-in"}),
            (std::vector<std::optional<std::string>>{"Display 1", "Display 2", std::nullopt}));
  EXPECT_EQ(apart({"Display 1", "Display 2"}),
            (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt}));
}

TEST(Displays, FollowReadsTheNamesOnTheMainThreadAndAgainOnEveryChange) {
  Displays d;
  d.fake->set_displays({{.number = 1, .uuid = kUuidA, .name = "Built-in"}, {.number = 2, .uuid = kUuidB}});

  std::thread elsewhere([] { platform::follow(); });
  elsewhere.join();
  EXPECT_EQ(platform::NAMES.copy(), (std::vector<std::pair<std::uint32_t, std::string>>{}));
  EXPECT_FALSE(platform::FOLLOWING.holds());
  EXPECT_EQ(d.fake->observers(), 0u);

  platform::follow();
  EXPECT_EQ(platform::NAMES.copy(), (std::vector<std::pair<std::uint32_t, std::string>>{{1, "Built-in"}}));
  EXPECT_EQ(platform::read()->at(0).name, "Built-in");
  EXPECT_EQ(shown(listed()), (std::vector<std::string>{"Built-in", "Display 2"}));

  d.fake->set_displays(
      {{.number = 1, .uuid = kUuidA, .name = "Built-in"}, {.number = 2, .uuid = kUuidB, .name = "LG"}});
  d.fake->change();
  EXPECT_EQ(platform::NAMES.copy(),
            (std::vector<std::pair<std::uint32_t, std::string>>{{1, "Built-in"}, {2, "LG"}}));

  // A second follow replaces the observer rather than adding one.
  platform::follow();
  EXPECT_EQ(d.fake->observers(), 1u);
  // A notice delivered off the main thread changes nothing.
  d.fake->set_displays({{.number = 1, .uuid = kUuidA, .name = "Renamed"}});
  std::thread off([&] { d.fake->change(); });
  off.join();
  EXPECT_EQ(platform::NAMES.copy().size(), 2u);
}

}  // namespace
}  // namespace recorder_core::capture::displays
