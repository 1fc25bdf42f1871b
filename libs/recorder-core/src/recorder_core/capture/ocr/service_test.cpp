#include "recorder_core/capture/ocr/service.hpp"

#include <gtest/gtest.h>

#include <future>
#include <system_error>

#include "recorder_core/capture/ocr/platform/fake.hpp"

namespace recorder_core::capture::ocr {
namespace {

using platform::Script;

std::vector<pii::Range> no_ranges(std::string_view) { return {}; }
std::vector<pii::Range> whole(std::string_view text) { return {{0, text.size()}}; }

struct Rig {
  explicit Rig(base::clock::Clock& clock, bool warm = false) : warmed(warm) {
    service = std::make_unique<Service>(Service::Setup{
        .engine = [s = script] { return std::make_unique<platform::FakeEngine>(s); },
        .clock = &clock,
        .warmed = &warmed,
        .start = [this](std::function<void(std::stop_token)> body) {
          ++starts;
          if (fail_starts > 0) {
            --fail_starts;
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
          }
          return std::jthread(std::move(body));
        }});
  }
  Answer read() { return service->read({pixels, 4, 2}, whole); }
  std::future<Answer> read_later() {
    return std::async(std::launch::async, [this] { return read(); });
  }
  // A read the engine holds, once it is the engine's `nth` and its caller waits on `time`.
  std::future<Answer> held_read(base::clock::VirtualClock& time, std::size_t nth) {
    script->add({.hold = true});
    auto answer = read_later();
    script->wait_for_reads(nth);
    time.wait_for_sleepers(1);
    return answer;
  }
  // Lets every held read go before the worker is joined.
  ~Rig() {
    for (int i = 0; i < 4; ++i) script->release();
    service.reset();
  }

  std::shared_ptr<Script> script = std::make_shared<Script>();
  std::atomic<bool> warmed;
  int starts = 0;
  int fail_starts = 0;
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(4 * 2 * 4, 0xFF);
  std::unique_ptr<Service> service;
};

TEST(Tiles, CutsRowsAndColumnsWithOverlap) {
  struct Case {
    std::uint32_t width, height;
    std::vector<double> xs, ys;  // offsets, the grid listed row by row
    double w, h;
    const char* meaning;
  };
  const std::vector<Case> cases{
      {1280, 800, {0}, {0}, 1280, 800, "at most one tile each way"},
      {1280, 801, {0}, {0, 1}, 1280, 800, "one row more, ending at the bottom edge"},
      {1000, 1520, {0}, {0, 720}, 1000, 800, "a narrow picture is one column wide"},
      {1281, 600, {0, 1}, {0}, 1280, 600, "one column more, ending at the right edge"},
      {3000, 2000, {0, 920, 1720}, {0, 720, 1200}, 1280, 800, "three by three"},
  };
  for (const auto& c : cases) {
    std::vector<PixelRect> want;
    for (double y : c.ys)
      for (double x : c.xs) want.push_back({x, y, c.w, c.h});
    EXPECT_EQ(tiles(c.width, c.height), want) << c.meaning;
  }
  EXPECT_TRUE(tiles(0, 800).empty());
  EXPECT_TRUE(tiles(1280, 0).empty());
}

TEST(Service, BadPicturesFailBeforeAnythingIsQueued) {
  base::clock::VirtualClock clock;
  Rig rig(clock);
  std::vector<std::uint8_t> short_by_one(4 * 2 * 4 - 1, 0xFF);
  EXPECT_EQ(rig.service->read({rig.pixels, 0, 2}, whole), std::unexpected(Unread::Failed));
  EXPECT_EQ(rig.service->read({rig.pixels, 4, 0}, whole), std::unexpected(Unread::Failed));
  EXPECT_EQ(rig.service->read({short_by_one, 4, 2}, whole), std::unexpected(Unread::Failed));
  EXPECT_EQ(rig.starts, 0);  // no worker, no queue
  EXPECT_EQ(rig.script->reads(), 0u);
}

TEST(Service, AnswersInTileOrderAndOnlyFirstBytesAreRead) {
  base::clock::VirtualClock clock;
  Rig rig(clock);
  rig.script->add({.observations = {{{0, 0, 1, 1}, {{"Save", nullptr}}}}});
  rig.pixels.resize(rig.pixels.size() + 7, 0);  // bytes past the picture are not its own
  auto lines = rig.read();
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), 1u);
  EXPECT_EQ((*lines)[0].text, "Save");
  EXPECT_EQ((*lines)[0].tile, (PixelRect{0, 0, 4, 2}));
  EXPECT_EQ(rig.script->sizes.front(), (std::pair<std::uint32_t, std::uint32_t>{4, 2}));
  EXPECT_TRUE(rig.warmed);
}

TEST(Service, EngineFailuresFailTheWholeAnswer) {
  base::clock::VirtualClock clock;
  Rig rig(clock);
  rig.script->add({.then = Script::Then::fail});
  rig.script->add({.then = Script::Then::no_results, .observations = {{{0, 0, 1, 1}, {{"kept?", nullptr}}}}});
  EXPECT_EQ(rig.read(), std::unexpected(Unread::Failed));
  EXPECT_EQ(rig.read(), std::unexpected(Unread::Failed));
  EXPECT_FALSE(rig.warmed);
}

TEST(Service, AFullQueueIsRetriedEvery20msUntilTheDeadline) {
  base::clock::VirtualClock time;
  Rig rig(time, /*warm=*/true);
  rig.script->add({.hold = true});
  auto first = rig.read_later();
  rig.script->wait_for_reads(1);
  auto second = rig.read_later();
  time.wait_for_sleepers(2);  // both wait on their replies, the second still queued
  ASSERT_EQ(rig.service->waiting(), 1u);

  auto third = rig.read_later();
  for (int step = 1; step <= 400; ++step) {
    while (rig.service->refused() < static_cast<std::uint64_t>(step)) std::this_thread::yield();
    time.wait_for_sleepers(3);  // asleep again: no second offer before the clock moved
    ASSERT_EQ(rig.service->refused(), static_cast<std::uint64_t>(step)) << "offer " << step;
    time.advance(20ms);
  }
  EXPECT_EQ(third.get(), std::unexpected(Unread::Unreachable));
  EXPECT_EQ(rig.service->refused(), 401u);
  EXPECT_EQ(first.get(), std::unexpected(Unread::TimedOut));
  EXPECT_EQ(second.get(), std::unexpected(Unread::TimedOut));
}

TEST(Service, AnAbandonedQuestionIsSkipped) {
  base::clock::VirtualClock time;
  Rig rig(time, /*warm=*/true);
  rig.script->add({.hold = true});
  auto first = rig.read_later();
  rig.script->wait_for_reads(1);
  auto second = rig.read_later();
  time.wait_for_sleepers(2);
  time.advance(kWarmWait);
  EXPECT_EQ(first.get(), std::unexpected(Unread::TimedOut));
  EXPECT_EQ(second.get(), std::unexpected(Unread::TimedOut));
  rig.script->release();
  while (rig.service->waiting() > 0) std::this_thread::yield();  // else the next offer sleeps
  EXPECT_TRUE(rig.read());
  EXPECT_EQ(rig.script->reads(), 2u);  // the first and the last: the abandoned one never began
}

TEST(Service, WaitsLongUntilTheFirstSuccess) {
  base::clock::VirtualClock time;
  Rig rig(time);
  auto cold = rig.held_read(time, 1);
  time.advance(kWarmWait);  // nothing to wake: the first read waits 90 s
  rig.script->release();
  ASSERT_TRUE(cold.get());
  ASSERT_TRUE(rig.warmed);

  auto warm = rig.held_read(time, 2);
  time.advance(kWarmWait);
  EXPECT_EQ(warm.get(), std::unexpected(Unread::TimedOut));
}

TEST(Service, AColdReadTimesOutAfter90s) {
  base::clock::VirtualClock time;
  Rig rig(time);
  auto cold = rig.held_read(time, 1);
  time.advance(kColdWait);
  EXPECT_EQ(cold.get(), std::unexpected(Unread::TimedOut));
}

TEST(Service, PrimingWarmsTheRecogniserOnce) {
  base::clock::VirtualClock time;
  Rig rig(time);
  rig.script->add({});                         // the blank picture reads as no lines
  rig.script->add({.then = Script::Then::fail});  // a real read that does not warm anything
  rig.service->warm_up();
  while (rig.service->waiting() > 0) std::this_thread::yield();
  EXPECT_EQ(rig.read(), std::unexpected(Unread::Failed));
  EXPECT_TRUE(rig.warmed);
  EXPECT_EQ(rig.script->sizes.front(), (std::pair<std::uint32_t, std::uint32_t>{64, 32}));
  rig.service->warm_up();
  EXPECT_TRUE(rig.read());
  EXPECT_EQ(rig.script->reads(), 3u);  // no second priming once warm
}

TEST(Service, AWorkerThatCannotStartIsTriedAgainNextTime) {
  base::clock::VirtualClock time;
  Rig rig(time);
  rig.fail_starts = 1;
  EXPECT_EQ(rig.read(), std::unexpected(Unread::Unreachable));
  EXPECT_TRUE(rig.read());
  EXPECT_EQ(rig.starts, 2);
}

// A candidate whose boxes say which UTF-16 span they were asked for.
platform::Candidate telling(std::string text) {
  return {std::move(text), [](std::size_t location, std::size_t length) -> std::optional<platform::Normalised> {
            return platform::Normalised{double(location), 0, double(length), 0};
          }};
}

TEST(Measuring, ByteRangesBecomeUtf16Spans) {
  struct Case {
    std::string text;
    pii::Range range;
    std::optional<std::pair<std::size_t, std::size_t>> want;
    const char* meaning;
  };
  const std::vector<Case> cases{
      {"ab cd", {3, 5}, std::pair<std::size_t, std::size_t>{3, 2}, "ASCII bytes are units"},
      {"\U0001F600 a@b.de", {5, 11}, std::pair<std::size_t, std::size_t>{3, 6}, "an emoji before counts 2"},
      {"caf\u00e9 x", {0, 5}, std::pair<std::size_t, std::size_t>{0, 4}, "a two-byte letter counts 1"},
      {"caf\u00e9 x", {0, 4}, std::nullopt, "an end inside a character"},
      {"caf\u00e9 x", {4, 6}, std::nullopt, "a start inside a character"},
      {"abc", {2, 1}, std::nullopt, "a start past the end"},
      {"abc", {1, 4}, std::nullopt, "an end past the text"},
      {"abc", {3, 3}, std::pair<std::size_t, std::size_t>{3, 0}, "an empty range at the end"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf16_span(c.text, c.range), c.want) << c.meaning;
}

TEST(Measuring, NormalisedBoxesMapIntoTheirTile) {
  EXPECT_EQ(in_tile({0.25, 0.5, 0.5, 0.25}, {100, 50, 400, 200}), (PixelRect{200, 100, 200, 50}));
  EXPECT_EQ(in_tile({0, 0, 1, 1}, {920, 720, 1280, 800}), (PixelRect{920, 720, 1280, 800}));
}

std::vector<pii::Range> two_ranges(std::string_view) { return {{0, 4}, {6, 7}}; }
std::vector<pii::Range> at_sign(std::string_view text) {
  auto at = text.find('@');
  if (at == std::string_view::npos) return {};
  return {{at, at + 1}};
}

TEST(Measuring, LinesKeepOneEntryPerRange) {
  platform::Observation seen{{0, 0.5, 1, 0.5}, {telling("caf\u00e9 x")}};
  auto lines = lines_in({seen}, {0, 0, 100, 40}, two_ranges);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].boxes.size(), 2u);
  EXPECT_EQ(lines[0].boxes[0], std::nullopt);  // cut inside the letter
  EXPECT_EQ(lines[0].boxes[1], (PixelRect{500, 40, 100, 0}));
  EXPECT_EQ(lines[0].bounds, (PixelRect{0, 0, 100, 20}));
}

TEST(Measuring, AlternativesNeedBoxEntriesAndStopAtThree) {
  platform::Observation seen{{0, 0, 1, 1},
                             {telling("mail a@b.de"), telling("mail a@b.d e"), telling("mall"), telling("a@c")}};
  auto lines = lines_in({seen, {{0, 0, 1, 1}, {}}}, {0, 0, 10, 10}, at_sign);
  ASSERT_EQ(lines.size(), 1u);  // an observation without candidates is skipped
  ASSERT_EQ(lines[0].alternatives.size(), 1u);
  EXPECT_EQ(lines[0].alternatives[0].first, "mail a@b.d e");
  EXPECT_EQ(lines[0].boxes, (std::vector<std::optional<PixelRect>>{PixelRect{60, 10, 10, 0}}));

  auto bare = lines_in({seen}, {0, 0, 10, 10}, no_ranges);
  EXPECT_TRUE(bare[0].boxes.empty());
  EXPECT_TRUE(bare[0].alternatives.empty());
}

}  // namespace
}  // namespace recorder_core::capture::ocr
