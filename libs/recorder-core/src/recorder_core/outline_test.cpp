// The screen outline: what it frames, how a frame is cut into pieces, the displays' corners,
// "outline.json", and the drawing threads' generations over an in-memory desk and virtual time.
#include "recorder_core/outline.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "base/tasks.hpp"
#include "base/testing/scratch.hpp"
#include "recorder_core/capture/displays.hpp"
#include "recorder_core/capture/displays/platform/fake.hpp"
#include "recorder_core/capture/windows/platform/fake.hpp"
#include "recorder_core/commands/core.hpp"
#include "recorder_core/outline/platform.hpp"
#include "recorder_core/session/recording.hpp"
#include "shell/platform/headless.hpp"

namespace recorder_core::outline {
namespace {

using capture::frame::DisplayBounds;
using capture::target::Resolved;
using capture::windows::Listed;
using K = Piece::Kind;
namespace fake_displays = capture::displays::platform;
using capture::windows::platform::FakeWindowServer;

const Screen kMain{0, 0, 1440, 900, 0, 0};
const Screen kRight{1440, 0, 1920, 1080, 0, 0};

Listed window(std::uint32_t number, std::int32_t pid, DisplayBounds b, std::int64_t layer = 0) {
  return {number, pid, layer, b};
}

TEST(OutlineRects, FrameWhatTheTargetShows) {
  struct Case {
    const char* meaning;
    Resolved target;
    std::vector<Listed> windows;
    std::optional<DisplayBounds> bounds;
    std::vector<Outlined> want;
    std::vector<Screen> screens = {kMain, kRight};
  };
  const Resolved::Window w7{7, 40};
  for (const Case& c : std::vector<Case>{
           {"a window mid-screen: 3 points outside on every side", {w7}, {window(7, 40, {100, 100, 400, 300})}, {},
            {{97, 97, 406, 306, 0, 0}}},
           {"a maximised window keeps its own edges", {w7}, {window(7, 40, {0, 0, 1440, 900})}, {},
            {{0, 0, 1440, 900, 0, 0}}, {kMain}},
           {"its right edge meets the next display: widened there", {w7}, {window(7, 40, {1000, 0, 440, 900})}, {},
            {{997, 0, 446, 900, 0, 0}}},
           {"a window off every display is not widened", {w7}, {window(7, 40, {-900, 100, 400, 300})}, {},
            {{-900, 100, 400, 300, 0, 0}}},
           {"6 points or less after widening: no frame", {w7}, {window(7, 40, {0, 0, 3, 800})}, {}, {}},
           {"7 points: framed", {w7}, {window(7, 40, {0, 0, 4, 800})}, {}, {{0, 0, 7, 803, 0, 0}}},
           {"the first window of that number", {w7},
            {window(3, 40, {0, 0, 100, 100}), window(7, 40, {10, 10, 100, 100}), window(7, 40, {50, 50, 300, 300})},
            {}, {{7, 7, 106, 106, 0, 0}}},
           {"an app: its normal windows of 64 x 64 and more", {Resolved::App{40}},
            {window(1, 40, {100, 100, 200, 200}), window(2, 40, {400, 100, 63, 200}), window(3, 40, {400, 400, 64, 64}),
             window(4, 40, {10, 10, 300, 300}, 3), window(5, 41, {600, 100, 200, 200})},
            {}, {{97, 97, 206, 206, 0, 0}, {397, 397, 70, 70, 0, 0}}},
           {"the whole screen: every display", {Resolved::AnyScreen{}}, {}, {},
            {{0, 0, 1440, 900, 0, 0}, {1440, 0, 1920, 1080, 0, 0}}},
           {"a display: the one holding its centre", {Resolved::OnDisplay{}}, {}, DisplayBounds{1440, 0, 1920, 1080},
            {{1440, 0, 1920, 1080, 0, 0}}},
           {"a display whose centre lies on none", {Resolved::OnDisplay{}}, {}, DisplayBounds{5000, 0, 100, 100}, {}},
           {"a display gone", {Resolved::OnDisplay{}}, {}, std::nullopt, {}},
       })
    EXPECT_EQ(rects(c.target, c.windows, c.screens, c.bounds), c.want) << c.meaning;
}

TEST(OutlinePieces, CutAFrameIntoStripsAndCorners) {
  struct Case {
    const char* meaning;
    Outlined rect;
    std::vector<Piece> want;
  };
  for (const Case& c : std::vector<Case>{
           {"square corners: four strips", {10, 20, 100, 50, 2.9, 0},
            {{K::strip, {}, 10, 20, 100, 3}, {K::strip, {}, 10, 67, 100, 3}, {K::strip, {}, 10, 23, 3, 44},
             {K::strip, {}, 107, 23, 3, 44}}},
           {"radius 10: strips between four corners", {0, 0, 100, 50, 10, 10},
            {{K::strip, {}, 10, 0, 80, 3},
             {K::strip, {}, 10, 47, 80, 3},
             {K::strip, {}, 0, 10, 3, 30},
             {K::strip, {}, 97, 10, 3, 30},
             {K::corner, Corner::top_left, 0, 0, 10, 10},
             {K::corner, Corner::top_right, 90, 0, 10, 10},
             {K::corner, Corner::bottom_left, 0, 40, 10, 10},
             {K::corner, Corner::bottom_right, 90, 40, 10, 10}}},
           {"rounded top only, as under a camera housing", {0, 0, 100, 50, 12, 0},
            {{K::strip, {}, 12, 0, 76, 3},
             {K::strip, {}, 0, 47, 100, 3},
             {K::strip, {}, 0, 12, 3, 35},
             {K::strip, {}, 97, 12, 3, 35},
             {K::corner, Corner::top_left, 0, 0, 12, 12},
             {K::corner, Corner::top_right, 88, 0, 12, 12}}},
           {"narrower than twice the radius: corners of half its width", {0, 0, 16, 100, 10, 10},
            {{K::strip, {}, 8, 0, 0, 3},
             {K::strip, {}, 8, 97, 0, 3},
             {K::strip, {}, 0, 8, 3, 84},
             {K::strip, {}, 13, 8, 3, 84},
             {K::corner, Corner::top_left, 0, 0, 8, 8},
             {K::corner, Corner::top_right, 8, 0, 8, 8},
             {K::corner, Corner::bottom_left, 0, 92, 8, 8},
             {K::corner, Corner::bottom_right, 8, 92, 8, 8}}},
       })
    EXPECT_EQ(pieces(c.rect), c.want) << c.meaning;
}

class OutlineDisplays : public ::testing::Test {
 protected:
  void SetUp() override { platform::reset_for_tests(); }
  void TearDown() override { platform::reset_for_tests(); }
  std::shared_ptr<fake_displays::FakeDisplayReport> report = std::make_shared<fake_displays::FakeDisplayReport>();
  base::Seam<fake_displays::DisplayReport>::Scoped scoped = fake_displays::report_seam().scoped(report);
  std::shared_ptr<platform::MemoryDesk> desk = std::make_shared<platform::MemoryDesk>();
  base::Seam<platform::Desk>::Scoped scoped_desk = platform::desk_seam().scoped(desk);
};

TEST_F(OutlineDisplays, RoundTheCornersOfBuiltInScreens) {
  report->set_displays({
      {.number = 1, .bounds = {0, 0, 1512, 982}, .built_in = true, .width_mm = 302},
      {.number = 2, .bounds = {1512, 0, 1440, 900}, .built_in = true, .width_mm = 0},
      {.number = 3, .bounds = {-1920, 0, 1920, 1080}},
      {.number = 4, .bounds = {-1920, 0, 1920, 1080}, .mirrors = 3},
      {.number = 5, .bounds = {0, 982, 1280, 800}, .built_in = true, .width_mm = 280},
  });
  desk->set_housings({1, 2});
  platform::read_housings();
  // 1512 / 302 * 20.19 / 5.019753660237043 = 20.14: 20.
  EXPECT_EQ(platform::displays(), (std::vector<Screen>{
                                      {0, 0, 1512, 982, 20, 10},
                                      {1512, 0, 1440, 900, 20, 10},
                                      {-1920, 0, 1920, 1080, 0, 0},
                                      {0, 982, 1280, 800, 10, 10},
                                  }))
      << "housed, housed without a width, external, a mirror left out, built in without a housing";

  // The housings follow the screens.
  platform::reset_for_tests();
  shell::Builder b;
  auto headless = shell::platform::Headless::make({});
  auto app = *b.build(shell::Context{}, headless);
  shell::run(app, [](shell::App&, const shell::RunEvent&) {});
  desk->set_housings({5});
  platform::follow_housings(app);
  EXPECT_EQ(platform::displays().back(), (Screen{0, 982, 1280, 800, 18, 10}));
  desk->set_housings({});
  desk->change_screens();
  EXPECT_EQ(platform::displays().back(), (Screen{0, 982, 1280, 800, 10, 10}));

  report->fail_active(true);
  EXPECT_TRUE(platform::displays().empty());
}

class OutlineKept : public base::test_files::ScratchTest {
 protected:
  base::tasks::Runtime runtime{base::tasks::Mode::inline_};
  base::Seam<base::tasks::Runtime>::Scoped scoped_runtime = base::tasks::runtime_seam().scoped(runtime);
  void TearDown() override {
    reset_for_tests();
    ScratchTest::TearDown();
  }
};

TEST_F(OutlineKept, TheChoiceReadsStrictlyAndIsWrittenCompact) {
  struct Case {
    const char* text;
    std::optional<bool> want;
  };
  for (const Case& c : std::vector<Case>{
           {R"({"shown":false})", false},
           {R"({ "shown": true, "other": 3 })", true},
           {"[false]", false},
           {R"({"shown":false,"shown":false})", std::nullopt},
           {R"({"shown":false} x)", std::nullopt},
           {R"({"shown":"no"})", std::nullopt},
           {"{}", std::nullopt},
           {"", std::nullopt},
       })
    EXPECT_EQ(read_kept(c.text), c.want) << c.text;

  const auto path = dir_ / "nested" / "outline.json";
  ASSERT_TRUE(write_kept(path, false).has_value());
  EXPECT_EQ(base::test_files::slurp(path), R"({"shown":false})");
  EXPECT_EQ(base::test_files::names_in(path.parent_path()), std::vector<std::string>{"outline.json"});
}

TEST_F(OutlineKept, LoadTakesTheFileAndCountsADamagedOneAsShown) {
  shell::platform::Headless::Options o;
  o.data_dir = dir_;
  auto headless = shell::platform::Headless::make(o);
  shell::Builder b;
  b.invoke_handler(commands::core_handler());
  auto app = *b.build(shell::Context{}, headless);
  shell::run(app, [](shell::App&, const shell::RunEvent&) {});
  for (auto [text, want] : std::vector<std::pair<std::string, bool>>{
           {R"({"shown":false})", false}, {R"({"shown":false} trailing)", true}, {"[true]", true}}) {
    SHOWN = !want;
    base::test_files::plant(dir_ / "outline.json", text);
    load(app);
    EXPECT_EQ(SHOWN.load(), want) << text;
  }
  std::filesystem::remove(dir_ / "outline.json");
  SHOWN = false;
  load(app);
  EXPECT_TRUE(SHOWN.load()) << "no file";

  // The command changes the value at once and keeps it.
  auto call = [&](std::string_view command, std::string_view args) {
    auto c = headless->invoke_text("settings", std::string(command), args);
    headless->pump();
    return std::get<shell::Json>(*c->answer());
  };
  EXPECT_EQ(call("set_outline_shown", R"({"shown": false})"), shell::Json(nullptr));
  EXPECT_FALSE(SHOWN.load());
  EXPECT_EQ(call("outline_shown", "{}"), shell::Json(false));
  EXPECT_EQ(base::test_files::slurp(dir_ / "outline.json"), R"({"shown":false})");
  SHOWN = true;
  load(app);
  EXPECT_FALSE(SHOWN.load()) << "the choice survives a restart";
}

// A recording's drawing over the in-memory desk, the fake window server and displays, on
// virtual time.
class OutlineDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_for_tests();
    session::recording::PAUSED = false;
    app = *shell::Builder{}.build(shell::Context{}, headless);
    shell::run(*app, [](shell::App&, const shell::RunEvent&) {});
    report->set_displays({{.number = 1, .uuid = std::array<std::uint8_t, 16>{1}, .bounds = {0, 0, 1440, 900}}});
    server->set_on_screen(std::vector{FakeWindowServer::entry(7, 40, 0, 100, 100, 400, 300)});
  }
  void TearDown() override {
    hide(*app);
    while (threads_for_tests() > 0) {
      clock->advance(std::chrono::milliseconds(33));
      std::this_thread::yield();
    }
    headless->pump();
    session::recording::PAUSED = false;
    reset_for_tests();
  }
  // Lets every drawing thread run one cycle, then draws what they posted.
  void cycle() {
    const std::uint64_t before = cycles_for_tests();
    clock->advance(std::chrono::milliseconds(33));
    while (cycles_for_tests() == before || clock->sleepers() < 1) std::this_thread::yield();
    headless->pump();
  }
  void started(const Resolved& target) {
    const std::uint64_t before = cycles_for_tests();
    show(*app, target);
    while (cycles_for_tests() == before || clock->sleepers() < 1) std::this_thread::yield();
    headless->pump();
  }

  std::shared_ptr<base::clock::VirtualClock> clock = std::make_shared<base::clock::VirtualClock>();
  base::Seam<base::clock::Clock>::Scoped scoped_clock = clock_seam().scoped(clock);
  std::shared_ptr<platform::MemoryDesk> desk = std::make_shared<platform::MemoryDesk>();
  base::Seam<platform::Desk>::Scoped scoped_desk = platform::desk_seam().scoped(desk);
  std::shared_ptr<fake_displays::FakeDisplayReport> report = std::make_shared<fake_displays::FakeDisplayReport>();
  base::Seam<fake_displays::DisplayReport>::Scoped scoped_report = fake_displays::report_seam().scoped(report);
  std::shared_ptr<FakeWindowServer> server = std::make_shared<FakeWindowServer>();
  base::Seam<capture::windows::platform::WindowServer>::Scoped scoped_server =
      capture::windows::platform::server_seam().scoped(server);
  std::shared_ptr<shell::platform::Headless> headless = shell::platform::Headless::make({});
  std::optional<shell::App> app;
  const std::vector<Piece> around_seven = pieces({97, 97, 406, 306, 0, 0});
};

TEST_F(OutlineDrawing, FollowsTheWindowAndPostsOnlyWhatChanged) {
  started(Resolved{Resolved::Window{7, 40}});
  EXPECT_EQ(desk->drawn(), around_seven);
  EXPECT_EQ(windows().size(), 4u) << "every strip's window is left out of screenshots";

  // Nothing moved: nothing is posted.
  cycle();
  EXPECT_EQ(headless->queued(), 0u);
  server->set_on_screen(std::vector{FakeWindowServer::entry(7, 40, 0, 200, 100, 400, 300)});
  cycle();
  EXPECT_EQ(desk->drawn(), pieces({197, 97, 406, 306, 0, 0}));
  EXPECT_EQ(desk->windows().size(), 4u) << "the pools' windows are reused";
  EXPECT_EQ(desk->windows().begin()->second.shown, 1) << "a window already shown is only moved";
}

TEST_F(OutlineDrawing, PausedOrSwitchedOffDrawsNothingAndKeepsFollowing) {
  started(Resolved{Resolved::Window{7, 40}});
  for (auto [paused, shown] : {std::pair{true, true}, std::pair{false, false}}) {
    session::recording::PAUSED = paused;
    SHOWN = shown;
    cycle();
    EXPECT_TRUE(desk->drawn().empty()) << paused;
    EXPECT_EQ(threads_for_tests(), 1);
    session::recording::PAUSED = false;
    SHOWN = true;
    cycle();
    EXPECT_EQ(desk->drawn(), around_seven);
  }
}

TEST_F(OutlineDrawing, ANewerGenerationOrAHideVoidsWhatAnOlderOnePosted) {
  started(Resolved{Resolved::Window{7, 40}});
  // A drawing posted for a generation that has moved on is dropped on the main thread.
  place(*app, FOLLOWS.load() - 1, {});
  headless->pump();
  EXPECT_EQ(desk->drawn(), around_seven);

  started(Resolved{Resolved::AnyScreen{}});
  cycle();
  // The older thread ends at its next check.
  while (threads_for_tests() > 1) std::this_thread::yield();
  EXPECT_EQ(desk->drawn(), pieces({0, 0, 1440, 900, 0, 0}));

  hide(*app);
  headless->pump();
  EXPECT_TRUE(desk->drawn().empty()) << "hide hides every outline window";
}

TEST_F(OutlineDrawing, ADisplaysBoundsAreReadAgainEveryHalfSecond) {
  const std::array<std::uint8_t, 16> one{1}, two{2};
  report->set_displays({{.number = 1, .uuid = one, .bounds = {0, 0, 1440, 900}},
                        {.number = 2, .uuid = two, .bounds = {1440, 0, 1920, 1080}}});
  started(Resolved{Resolved::OnDisplay{capture::displays::sought_of(capture::displays::uuid_text(one))}});
  EXPECT_EQ(desk->drawn(), pieces({0, 0, 1440, 900, 0, 0}));
  // The display moves: the bounds read before stand until 0.5 s have passed.
  report->set_displays({{.number = 1, .uuid = one, .bounds = {1440, 1080, 800, 600}},
                        {.number = 2, .uuid = two, .bounds = {1440, 0, 1920, 1080}}});
  for (int i = 0; i < 15; ++i) cycle();
  EXPECT_TRUE(desk->drawn().empty()) << "the old centre lies on no display now";
  cycle();
  EXPECT_EQ(desk->drawn(), pieces({1440, 1080, 800, 600, 0, 0}));
}

TEST_F(OutlineDrawing, NumbersBeyond32BitsAreNotLeftOut) {
  desk->set_next_number(0xFFFFFFFEull);
  started(Resolved{Resolved::Window{7, 40}});
  EXPECT_EQ(windows(), (std::vector<std::uint32_t>{0xFFFFFFFEu, 0xFFFFFFFFu}));
  EXPECT_EQ(desk->drawn().size(), 4u);
}

}  // namespace
}  // namespace recorder_core::outline
