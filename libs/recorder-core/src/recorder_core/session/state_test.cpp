#include "recorder_core/session/state.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "base/testing/expected.hpp"
#include "recorder_core/capture/step/captured.hpp"

namespace recorder_core::session::state {
namespace {

using base::testing::HoldsValue;
using capture::element::ElementInfo;
using capture::element::Rect;
using capture::step::CapturedStep;
using recording::Phase;
constexpr std::uint64_t kLast = std::numeric_limits<std::uint64_t>::max();

SessionStep step_with_seq(std::uint64_t seq) {
  SessionStep s;
  s.seq = seq;
  return s;
}

std::vector<std::uint64_t> seqs(const std::vector<SessionStep>& steps) {
  std::vector<std::uint64_t> out;
  for (const auto& s : steps) out.push_back(s.seq);
  return out;
}

std::vector<std::uint64_t> indexes(const std::vector<SessionStep>& steps) {
  std::vector<std::uint64_t> out;
  for (const auto& s : steps) out.push_back(s.index);
  return out;
}

TEST(SessionStepJson, KeysInTheirOrderWithGeometryAndWordsFlat) {
  SessionStep s;
  s.index = 2;
  s.seq = 7;
  s.click_x = 120.5;
  s.click_y = 40;
  s.element = ElementInfo{.name = "OK", .role = "AXButton", .bounds = Rect{100, 30, 40, 20}};
  s.frame.url = "qxframe://localhost/0123456789abcdef0123456789abcdef";
  s.frame.pixel_width = 800;
  s.frame.pixel_height = 600;
  s.frame.scale = 2;
  s.frame.boxes = std::vector{capture::redact::Mark{capture::redact::MarkKind::byHand, 80, 60, 8, 6}};
  s.geometry.clickX = 30.13;
  s.geometry.clickY = 13.33;
  s.geometry.targetRect = capture::geometry::PctRect{25, 10, 10, 6.67};
  s.geometry.zoomRegion = capture::geometry::PctRect{10, 0, 40, 40};
  s.geometry.zoom = true;
  s.captured_at_ms = 1700000000123;
  s.accessibility_granted = true;
  s.wording.action = capture::title::Action::click;
  s.wording.title = "Click OK";
  s.frame_file = "/x/step-000007.webp";  // none of these three is written
  s.marker_x = 241;
  s.press.count = 2;
  EXPECT_EQ(
      base::json::write(to_json(s)).value(),
      R"({"index":2,"seq":7,"click":{"x":120.5,"y":40.0},)"
      R"("element":{"role":"AXButton","name":"OK","bounds":{"x":100.0,"y":30.0,"width":40.0,"height":20.0}},)"
      R"("frame":{"url":"qxframe://localhost/0123456789abcdef0123456789abcdef","pixelWidth":800,)"
      R"("pixelHeight":600,"scale":2.0,"boxes":[{"x":10.0,"y":10.0,"width":1.0,"height":1.0}]},)"
      R"("clickX":30.13,"clickY":13.33,"targetRect":{"x":25.0,"y":10.0,"width":10.0,"height":6.67},)"
      R"("zoomRegion":{"x":10.0,"y":0.0,"width":40.0,"height":40.0},"zoom":true,)"
      R"("capturedAtMs":1700000000123,"accessibilityGranted":true,)"
      R"("action":"click","title":"Click OK","description":null,"app":null})");

  SessionStep bare;
  bare.click_x = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(
      base::json::write(to_json(bare)).value(),
      R"({"index":0,"seq":0,"click":{"x":null,"y":0.0},"element":null,)"
      R"("frame":{"url":"","pixelWidth":0,"pixelHeight":0,"scale":1.0,"boxes":[]},)"
      R"("clickX":0.0,"clickY":0.0,"targetRect":null,"zoomRegion":null,"zoom":false,)"
      R"("capturedAtMs":0,"accessibilityGranted":false,"action":"click","title":"","description":null,"app":null})")
      << "a point that is not finite is null, so the answer still writes";
}

TEST(Session, AppendsUnderTheNextSeqOnlyWhileRecording) {
  CapturedStep c;
  c.wording.title = "Click Save";
  c.click = {10, 20};
  c.kind.count = 2;
  c.marker_x = 20;
  c.frame.url = "qxframe://localhost/" + std::string(32, 'b');
  Session s;
  EXPECT_FALSE(s.append_step(c, "/x/step-000000.webp")) << "idle";
  s.phase = Phase::stopped;
  auto refused = s.append_step(c, "/x/step-000000.webp");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "a session is already recording or has already stopped");

  s.phase = Phase::recording;
  s.next_seq = 4;
  EXPECT_THAT(s.append_step(c, "/x/step-000004.webp"), HoldsValue(0u));
  EXPECT_THAT(s.append_step(c, "/x/step-000005.webp"), HoldsValue(1u));
  EXPECT_EQ(seqs(s.steps), (std::vector<std::uint64_t>{4, 5}));
  EXPECT_EQ(s.next_seq, 6u);
  const SessionStep& got = s.steps[1];
  EXPECT_EQ(got.frame_file, "/x/step-000005.webp");
  EXPECT_EQ(got.wording.title, "Click Save");
  EXPECT_EQ(got.frame.url, c.frame.url);
  EXPECT_EQ(got.press.count, 2u);
  EXPECT_EQ(got.click_x, 10);
  EXPECT_EQ(got.marker_x, 20);

  s.next_seq = kLast;
  EXPECT_THAT(s.append_step(c, "/x/last.webp"), HoldsValue(2u));
  EXPECT_TRUE(s.exhausted()) << "the last seq leaves none after it";
  EXPECT_FALSE(s.append_step(c, "/x/again.webp"));
  EXPECT_EQ(s.steps.size(), 3u);
}

TEST(Session, NextFreeSeq) {
  struct Case {
    const char* why;
    std::vector<std::uint64_t> used;
    std::optional<std::uint64_t> want;
  };
  const std::vector<Case> cases = {
      {"none used", {}, 0},
      {"one past the largest, in any order", {0, 4, 2}, 5},
      {"the largest but one", {kLast - 1}, kLast},
      {"the last seq there is", {3, kLast}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(next_free_seq(c.used), c.want) << c.why;
}

TEST(Session, ReopenedIsStoppedNumberedByPositionWithTheNextSeqPastEveryStep) {
  Session s = Session::reopened({step_with_seq(0), step_with_seq(4), step_with_seq(2)}, 1234);
  EXPECT_EQ(indexes(s.steps), (std::vector<std::uint64_t>{0, 1, 2}));
  EXPECT_EQ(seqs(s.steps), (std::vector<std::uint64_t>{0, 4, 2}));
  EXPECT_EQ(s.next_seq, 5u);
  EXPECT_EQ(s.phase, Phase::stopped);
  EXPECT_EQ(s.started_at, 1234u);
  EXPECT_TRUE(s.removed.empty());
  EXPECT_EQ(Session::reopened({}, 0).next_seq, 0u);
  EXPECT_TRUE(Session::reopened({step_with_seq(kLast)}, 0).exhausted());
}

TEST(Session, TakeSinceSplitsBySeqKeepingOrderAndDiscardEmpties) {
  Session s = Session::reopened({step_with_seq(1), step_with_seq(9), step_with_seq(3), step_with_seq(10)}, 0);
  s.removed = {2};
  auto taken = s.take_since(9);
  EXPECT_EQ(seqs(taken), (std::vector<std::uint64_t>{9, 10}));
  EXPECT_EQ(seqs(s.steps), (std::vector<std::uint64_t>{1, 3}));
  EXPECT_EQ(indexes(s.steps), (std::vector<std::uint64_t>{0, 1}));

  s.phase = Phase::recording;
  s.discard();
  EXPECT_EQ(s.phase, Phase::idle);
  EXPECT_TRUE(s.steps.empty());
  EXPECT_TRUE(s.removed.empty());
  EXPECT_EQ(s.next_seq, 0u);
}

TEST(SessionStateJson, TaggedByPhase) {
  auto text = [](const SessionState& s) { return base::json::write(base::json::to_ordered(s)).value(); };
  EXPECT_EQ(text(IdlePhase{}), R"({"phase":"idle"})");
  EXPECT_EQ(text(RecordingPhase{1700000000000, 3, true}),
            R"({"phase":"recording","startedAt":1700000000000,"stepCount":3,"paused":true})");
  EXPECT_EQ(text(StoppedPhase{5}), R"({"phase":"stopped","stepCount":5})");
}

// The last step and a new capture, typing on controls with bounds (or none).
struct Field {
  std::optional<Rect> last;
  std::optional<Rect> next;
  std::string next_title = "Type into Name";
  double next_x = 50;
  double next_y = 20;
};

std::pair<SessionStep, CapturedStep> field_pair(const Field& f) {
  SessionStep last;
  last.wording.title = "Type into Name";
  last.click_x = 50;
  last.click_y = 20;
  if (f.last) last.element = ElementInfo{.role = "AXTextField", .bounds = f.last};
  CapturedStep next;
  next.wording.title = f.next_title;
  next.click = {f.next_x, f.next_y};
  if (f.next) next.element = ElementInfo{.role = "AXTextField", .bounds = f.next};
  return {last, next};
}

TEST(FieldTests, NearAndSame) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* why;
    Field field;
    bool near;
    bool same;
  };
  const Rect box{100, 200, 200, 20};
  const std::vector<Case> cases = {
      {"the same bounds", {box, box}, true, true},
      {"moved half a point, same width", {box, Rect{100.5, 200.5, 200, 20}}, true, true},
      {"another title", {box, box, "Type into Email"}, false, false},
      {"moved 30 points: 85% overlap, near but not the same", {box, Rect{130, 200, 200, 20}}, true, false},
      {"moved 50 points: 75% overlap", {box, Rect{150, 200, 200, 20}}, false, false},
      {"half the height overlaps: near; more than a point: same x",
       {box, Rect{100, 210, 200, 20}},
       true,
       true},
      {"a point of height overlaps", {box, Rect{100, 219, 200, 20}}, false, false},
      {"two points wider", {box, Rect{100, 200, 202, 20}}, true, false},
      {"no bounds on the new capture: clicks a point apart",
       {box, std::nullopt, "Type into Name", 51, 21},
       true,
       true},
      {"no bounds: clicks two points apart",
       {std::nullopt, std::nullopt, "Type into Name", 52, 20},
       false,
       false},
      {"a NaN in the bounds", {box, Rect{nan, 200, 200, 20}}, false, false},
      {"a NaN click without bounds", {std::nullopt, box, "Type into Name", nan, 20}, false, false},
  };
  for (const auto& c : cases) {
    auto [last, next] = field_pair(c.field);
    EXPECT_EQ(near_field(last, next), c.near) << c.why;
    EXPECT_EQ(same_field(last, next), c.same) << c.why;
  }
}

}  // namespace
}  // namespace recorder_core::session::state
