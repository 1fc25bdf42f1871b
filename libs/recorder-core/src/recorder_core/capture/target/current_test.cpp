#include <gtest/gtest.h>

#include "recorder_core/capture/target.hpp"
#include "recorder_core/capture/target/internal/test_support.hpp"

namespace recorder_core::capture::target {
namespace {

using namespace testing;

TEST(Current, WhatARecordingWouldCaptureNow) {
  const FakeDisplay studio_a{.number = 1, .uuid = uuid(1), .bounds = {0, 0, 1440, 900}, .name = "Studio"};
  const FakeDisplay studio_b{.number = 2, .uuid = uuid(2), .bounds = {1440, 0, 1920, 1080}, .name = "Studio"};
  const FakeDisplay side{.number = 3, .uuid = uuid(3), .bounds = {3360, 0, 800, 600}, .name = "Side"};
  const auto on = [](std::uint8_t d) { return Choice{.display = ChosenDisplay{identity(d)}}; };
  const auto says_ = [](Unready u) { return std::optional<std::string>(says(u)); };
  struct Case {
    const char* meaning;
    Choice choice;
    std::vector<FakeDisplay> displays;
    Current want;
  };
  const std::vector<Case> cases = {
      {"no display chosen", {}, {studio_a, side}, {.displays = 2}},
      {"one display attached, another remembered", on(2), {side}, {.displays = 1}},
      {"two listed, the chosen one unplugged",
       on(2),
       {studio_a, side},
       {.displays = 2, .unready = says_(Unready::DisplayNotConnected)}},
      {"two of the same name: told apart by position",
       on(2),
       {studio_a, studio_b},
       {.name = "Studio", .sub = "Display 2", .displays = 2, .display = displays::key_of(identity(2))}},
      {"a unique name has no second line",
       on(3),
       {studio_a, studio_b, side},
       {.name = "Side", .displays = 3, .display = displays::key_of(identity(3))}},
      {"the chosen one mirrors another: the mirrored one",
       on(4),
       {studio_a, studio_b, {.number = 4, .uuid = uuid(4), .bounds = {0, 0, 1440, 900}, .mirrors = 1}},
       {.name = "Studio", .sub = "Display 1", .displays = 2, .display = displays::key_of(identity(1))}},
      {"app kind, no app",
       {.kind = Kind::app},
       {studio_a, side},
       {.kind = Kind::app, .unready = says_(Unready::NoApp)}},
      {"app not open",
       {.app = ChosenApp{"Old name", "b.gone", 70}, .kind = Kind::app},
       {},
       {.kind = Kind::app, .name = "Old name", .unready = says_(Unready::AppNotOpen)}},
      {"app running: its name now, never the kept one",
       {.app = ChosenApp{"Old name", "b.mail"}, .kind = Kind::app},
       {studio_a, studio_b, side},
       {.kind = Kind::app, .name = "Mail", .pid = 7}},
      {"window kind, no window",
       {.kind = Kind::window},
       {},
       {.kind = Kind::window, .unready = says_(Unready::NoWindow)}},
      {"window with a blank title",
       {.window = ChosenWindow{41, 7}, .kind = Kind::window},
       {studio_a, side},
       {.kind = Kind::window, .app = "Mail", .pid = 7, .window = 41}},
      {"window with a title",
       {.window = ChosenWindow{40, 7}, .kind = Kind::window},
       {},
       {.kind = Kind::window, .name = "Inbox one", .app = "Mail", .pid = 7, .window = 40}},
      {"window closed",
       {.window = ChosenWindow{44, 7}, .kind = Kind::window},
       {},
       {.kind = Kind::window, .unready = says_(Unready::WindowClosed)}},
      {"a window of a process that is no running app",
       {.window = ChosenWindow{50, 8}, .kind = Kind::window},
       {},
       {.kind = Kind::window, .pid = 8, .window = 50}},
  };
  for (const Case& c : cases) {
    Live live;
    live.processes({{7, {.name = "Mail", .bundle = "b.mail"}}, {8, {.application = false}}});
    live.windows({{listed(40, 7), " Inbox\n one "}, {listed(41, 7), "  "}, {listed(50, 8), std::nullopt}});
    live.displays(c.displays);
    EXPECT_EQ(current(c.choice, System{}), c.want) << c.meaning;
  }
}

TEST(Current, KnowingNothingOfTheSystem) {
  Live live;
  live.processes({{7, {.name = "Mail", .bundle = "b.mail"}}});
  live.displays(
      {{.number = 1, .uuid = uuid(1)}, {.number = 2, .uuid = uuid(2), .bounds = {1440, 0, 10, 10}}});
  struct Case {
    Choice choice;
    Current want;
  };
  const std::vector<Case> cases = {
      {{.display = ChosenDisplay{identity(1)}}, {}},
      {{.kind = Kind::app}, {.kind = Kind::app, .unready = says(Unready::NoApp)}},
      {{.app = ChosenApp{"Mail", "b.mail", 7}, .kind = Kind::app},
       {.kind = Kind::app, .name = "Mail", .unready = says(Unready::AppNotOpen)}},
      {{.window = ChosenWindow{40, 7}, .kind = Kind::window},
       {.kind = Kind::window, .unready = says(Unready::WindowClosed)}},
  };
  for (const Case& c : cases) EXPECT_EQ(current(c.choice, Unknown{}), c.want) << code(c.choice.kind);
}

TEST(Current, EveryKeyInItsOrder) {
  EXPECT_EQ(base::json::write(base::json::to_ordered(Current{.kind = Kind::window, .pid = -1, .window = 4}))
                .value(),
            R"({"kind":"window","name":null,"sub":null,"displays":0,"display":null,"app":null,"pid":-1,)"
            R"("window":4,"icon":null,"unready":null,"screenOnly":false})");
}

}  // namespace
}  // namespace recorder_core::capture::target
