#include "recorder_core/session/recording/coverings.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

#include "recorder_core/capture/frame.hpp"
#include "recorder_core/session/draft/painter.hpp"
#include "recorder_core/session/recording/internal/test_fixture.hpp"
#include "recorder_core/session/manifest/reading.hpp"
#include "recorder_core/session/recording/library.hpp"
#include "recorder_core/session/recording/persist.hpp"
#include "recorder_core/session/store/layout.hpp"

namespace recorder_core::session::recording {
namespace {

using capture::geometry::PctRect;
using capture::redact::Mark;
using capture::redact::MarkKind;
using shell::Json;
using testing::recorded;
using testing::SessionTest;
namespace fsys = std::filesystem;

Mark hand(std::uint32_t x, std::uint32_t y, std::uint32_t w = 10, std::uint32_t h = 10) {
  return Mark{MarkKind::byHand, x, y, w, h};
}
Mark automatic(std::uint32_t x) { return Mark{MarkKind::email, x, 0, 5, 5}; }

// A plain grey picture of that size, as a frame is stored.
std::string picture(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4, 128);
  auto webp = capture::frame::encode_frame(rgba, w, h);
  EXPECT_TRUE(webp);
  return std::string(webp->begin(), webp->end());
}

std::string url_of(char c) { return "qxframe://localhost/" + std::string(32, c); }

TEST(MarkOf, AreasBecomeWholePixels) {
  struct Case {
    const char* why;
    std::uint32_t w, h;
    PctRect area;
    std::optional<Mark> mark;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Case> cases = {
      {"exact pixels", 1000, 800, {10, 10, 20, 5}, hand(100, 80, 200, 40)},
      {"left and top round down, right and bottom up", 1366, 768, {33.3, 50, 33.4, 0.1}, hand(454, 384, 458, 1)},
      {"held at the left edge", 1000, 800, {-10, 0, 20, 10}, hand(0, 0, 100, 80)},
      {"held at the right edge", 1000, 800, {95, 0, 20, 10}, hand(950, 0, 50, 80)},
      {"wholly outside", 1000, 800, {120, 10, 5, 5}, std::nullopt},
      {"no width", 1000, 800, {10, 10, 0, 5}, std::nullopt},
      {"negative height", 1000, 800, {10, 10, 5, -5}, std::nullopt},
      {"not a number", 1000, 800, {nan, 10, 5, 5}, std::nullopt},
      {"infinite width", 1000, 800, {10, 10, inf, 5}, std::nullopt},
      {"a frame of no pixels", 0, 0, {10, 10, 20, 5}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(draft::mark_of(c.area, c.w, c.h), c.mark) << c.why;
}

// A draft of one step showing frame_file with these boxes, in a folder that is never made.
draft::Draft one_step(std::optional<std::vector<Mark>> boxes, std::string file = "step-000003.webp") {
  draft::Draft d;
  d.folder = "/nowhere";
  draft::DraftStep step = draft::DraftStep::of(recorded(0, 3));
  step.frame_file = d.folder / file;
  step.frame.url = url_of('a');
  step.frame.pixel_width = 1000;
  step.frame.pixel_height = 800;
  step.frame.boxes = std::move(boxes);
  d.steps.push_back(std::move(step));
  return d;
}

TEST(DraftCovering, PlansEachEditOnTheHandBoxesOnly) {
  std::vector<Mark> full{automatic(0), automatic(1)};
  for (std::uint32_t i = 0; i < 64; ++i) full.push_back(hand(i, i));
  std::vector<Mark> almost{automatic(0)};
  for (std::uint32_t i = 0; i < 63; ++i) almost.push_back(hand(i, i));
  const PctRect area{10, 10, 20, 5};
  struct Case {
    const char* why;
    draft::Draft d;
    std::string url;
    BoxEdit edit;
    std::optional<draft::DraftError> refused;
    std::size_t hand_after = 0;
  };
  using E = draft::DraftError;
  const std::vector<Case> cases = {
      {"a 65th hand box", one_step(full), url_of('a'), {BoxEdit::Cover{area}}, E::tooManyBoxes},
      {"a 64th: automatic boxes do not count", one_step(almost), url_of('a'), {BoxEdit::Cover{area}}, {}, 64},
      {"reshaping at the limit", one_step(full), url_of('a'), {BoxEdit::Reshape{63, area}}, {}, 64},
      {"uncovering at the limit", one_step(full), url_of('a'), {BoxEdit::Uncover{0}}, {}, 63},
      {"uncover at the count", one_step(full), url_of('a'), {BoxEdit::Uncover{64}}, E::noSuchBox},
      {"uncover past any count", one_step(full), url_of('a'),
       {BoxEdit::Uncover{std::numeric_limits<std::uint64_t>::max()}}, E::noSuchBox},
      {"reshape into an unusable area", one_step(full), url_of('a'), {BoxEdit::Reshape{0, {120, 0, 5, 5}}},
       E::noSuchBox},
      {"cover with an unusable area", one_step(almost), url_of('a'), {BoxEdit::Cover{{10, 10, 0, 5}}},
       E::noSuchBox},
      {"no box list: cover", one_step(std::nullopt), url_of('a'), {BoxEdit::Cover{area}}, E::frameNotCovered},
      {"no box list: uncover", one_step(std::nullopt), url_of('a'), {BoxEdit::Uncover{0}}, E::frameNotCovered},
      {"no box list: reshape", one_step(std::nullopt), url_of('a'), {BoxEdit::Reshape{0, area}},
       E::frameNotCovered},
      {"another URL", one_step(full), url_of('b'), {BoxEdit::Uncover{0}}, E::noSuchStep},
      {"a file that is no frame", one_step(almost, "notes.txt"), url_of('a'), {BoxEdit::Cover{area}},
       E::frameNotCovered},
      {"the last covering number", one_step(almost, "step-000003-covered-4294967295.webp"), url_of('a'),
       {BoxEdit::Cover{area}}, E::frameNotCovered},
  };
  for (const Case& c : cases) {
    auto plan = c.d.covering(c.url, c.edit);
    if (c.refused) {
      ASSERT_FALSE(plan) << c.why;
      EXPECT_EQ(plan.error(), *c.refused) << c.why;
      continue;
    }
    ASSERT_TRUE(plan) << c.why;
    EXPECT_EQ(plan->hand_boxes.size(), c.hand_after) << c.why;
    for (const Mark& m : plan->hand_boxes) EXPECT_EQ(m.kind, MarkKind::byHand) << c.why;
  }
}

TEST(DraftCovering, StartsFromTheBaseAndTheNextNumber) {
  auto plan = one_step(std::vector<Mark>{hand(1, 1)}, "step-000003-covered-7.webp")
                  .covering(url_of('a'), {BoxEdit::Reshape{0, {10, 10, 20, 5}}});
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->base, fsys::path("/nowhere/step-000003.webp"));
  EXPECT_EQ(plan->first_number, 8u);
  EXPECT_EQ(plan->hand_boxes, std::vector<Mark>{hand(100, 80, 200, 40)});
}

// Every call of the painter, with the real one doing the work unless told otherwise.
class Painter : public draft::Painter {
 public:
  struct Seen {
    std::string stored;
    std::vector<Mark> by_hand;
  };
  std::expected<capture::redact::Covered, capture::frame::CaptureError> cover(
      std::span<const std::uint8_t> stored, const capture::step::FrameRef& frame, std::span<const Mark> by_hand,
      std::string url) const override {
    seen.push_back({std::string(stored.begin(), stored.end()), {by_hand.begin(), by_hand.end()}});
    if (meanwhile) meanwhile();
    if (fails) return std::unexpected(capture::frame::CaptureError{});
    return draft::Painter::cover(stored, frame, by_hand, std::move(url));
  }
  mutable std::vector<Seen> seen;
  std::function<void()> meanwhile;  // while the session is not locked
  bool fails = false;
};

class CoveringTest : public SessionTest {
 protected:
  // A stopped recording of two steps, seqs 0 and 1, 100 × 80 frames stored in its folder; step
  // 1 has one automatic box.
  void stopped() {
    std::vector<state::SessionStep> steps;
    for (std::uint64_t seq = 0; seq < 2; ++seq) steps.push_back(recorded(seq, seq));
    folder_ = open(Phase::stopped, steps);
    auto r = RECORDING.lock();
    for (auto& step : r->session.steps) {
      step.frame_file = folder_ / store::frame_name(step.seq);
      step.frame.url = url_of(static_cast<char>('a' + step.seq));
      step.frame.pixel_width = 100;
      step.frame.pixel_height = 80;
      step.frame.scale = 1;
      base::test_files::plant(step.frame_file, picture(100, 80));
    }
    r->session.steps[1].frame.boxes = std::vector<Mark>{automatic(3)};
    r->draft = draft::Draft::of_stopped(folder_, r->session.steps, {});
  }
  std::optional<shell::Answer> call(const std::string& command, Json args) {
    return invoke_from("main", command, std::move(args));
  }
  static std::string refusal(const std::optional<shell::Answer>& answer) {
    if (const auto* r = std::get_if<shell::Rejection>(&answer.value())) return r->value.get<std::string>();
    return "";
  }
  // The URL step `i` shows now.
  static std::string shown(std::size_t i) { return RECORDING.lock()->draft->steps.at(i).frame.url; }
  static fsys::path file(std::size_t i) { return RECORDING.lock()->draft->steps.at(i).frame_file; }
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    for (const auto& e : fsys::directory_iterator(folder_))
      if (e.path().extension() == ".webp") out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  Painter painter_;
  base::Seam<draft::Painter>::Scoped scoped_painter_ = draft::painter_seam().scoped(painter_);
  fsys::path folder_;
};

TEST_F(CoveringTest, CoveringTwiceStartsFromTheBaseEachTime) {
  stopped();
  const std::string base_bytes = base::test_files::slurp(folder_ / store::frame_name(1));
  auto first = call("cover_step", {{"url", url_of('b')}, {"area", {{"x", 10}, {"y", 10}, {"width", 20}, {"height", 5}}}});
  ASSERT_EQ(refusal(first), "");
  const auto& step = std::get<shell::OrderedJson>(*first).at(1);
  EXPECT_EQ(step["frame"]["boxes"].dump(), R"([{"x":10.0,"y":10.0,"width":20.0,"height":5.0}])");
  const std::string covered_url = shown(1);
  EXPECT_NE(covered_url, url_of('b'));
  EXPECT_EQ(step["frame"]["url"], covered_url);

  ASSERT_EQ(refusal(call("cover_step", {{"url", covered_url}, {"area", {{"x", 50}, {"y", 50}, {"width", 10}, {"height", 10}}}})), "");
  ASSERT_EQ(painter_.seen.size(), 2u);
  EXPECT_EQ(painter_.seen[1].stored, base_bytes) << "built from the base frame, not the first covering";
  EXPECT_EQ(painter_.seen[1].by_hand, (std::vector<Mark>{hand(10, 8, 20, 4), hand(50, 40, 10, 8)}));
  EXPECT_EQ(files(), (std::vector<std::string>{"step-000000.webp", "step-000001-covered-2.webp", "step-000001.webp"}));
  auto r = RECORDING.lock();
  const auto& boxes = *r->draft->steps[1].frame.boxes;
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0], automatic(3)) << "the automatic box stays first";
  EXPECT_EQ(base::test_files::slurp(folder_ / store::frame_name(1)), base_bytes) << "the base is never touched";
}

TEST_F(CoveringTest, TakingTheLastBoxShowsTheBaseUnderANewUrl) {
  stopped();
  ASSERT_EQ(refusal(call("cover_step", {{"url", url_of('b')}, {"area", {{"x", 10}, {"y", 10}, {"width", 20}, {"height", 5}}}})), "");
  const std::string covered_url = shown(1);
  painter_.seen.clear();
  ASSERT_EQ(refusal(call("uncover_step", {{"url", covered_url}, {"at", 0u}})), "");
  EXPECT_NE(shown(1), covered_url);
  EXPECT_EQ(file(1), folder_ / store::frame_name(1));
  EXPECT_EQ(*RECORDING.lock()->draft->steps[1].frame.boxes, std::vector<Mark>{automatic(3)});
  ASSERT_EQ(painter_.seen.size(), 1u);
  EXPECT_EQ(painter_.seen[0].stored, "") << "nothing read";
  EXPECT_EQ(files(), (std::vector<std::string>{"step-000000.webp", "step-000001.webp"}));
  EXPECT_EQ(refusal(call("uncover_step", {{"url", shown(1)}, {"at", 0u}})), "noSuchBox");
}

TEST_F(CoveringTest, RefusalsChangeNothing) {
  struct Case {
    const char* why;
    std::function<void(Recording&, Painter&)> prepare;
    std::string refused;
  };
  const Json area = {{"x", 10}, {"y", 10}, {"width", 20}, {"height", 5}};
  const std::vector<Case> cases = {
      {"an attempt", [](Recording& r, Painter&) { r.attempt = Attempt{.armed = true}; }, "nothingToEdit"},
      {"uploaded", [](Recording& r, Painter&) { r.upload.guideId = "g"; }, "uploaded"},
      {"the pixel work fails", [](Recording&, Painter& p) { p.fails = true; }, "frameNotCovered"},
      {"the base frame is gone",
       [](Recording& r, Painter&) { fsys::remove(r.draft->steps[1].frame_file); }, "frameNotCovered"},
      {"the step moves on meanwhile",
       [](Recording&, Painter& p) {
         p.meanwhile = [] { RECORDING.lock()->draft->steps[1].frame.url = url_of('z'); };
       },
       "noSuchStep"},
      {"an attempt armed meanwhile",
       [](Recording&, Painter& p) { p.meanwhile = [] { RECORDING.lock()->attempt = Attempt{.armed = true}; }; },
       "nothingToEdit"},
      {"burning began meanwhile",
       [](Recording&, Painter& p) { p.meanwhile = [] { RECORDING.lock()->burning = true; }; }, "uploaded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    reset_for_tests();
    fsys::remove_all(root());
    painter_ = Painter{};
    stopped();
    c.prepare(*RECORDING.lock(), painter_);
    const auto before = files();
    clear_events();
    EXPECT_EQ(refusal(call("cover_step", {{"url", url_of('b')}, {"area", area}})), c.refused);
    EXPECT_EQ(files(), before);
    EXPECT_TRUE(events().empty());
    auto r = RECORDING.lock();
    EXPECT_EQ(r->draft->steps[1].frame_file, folder_ / store::frame_name(1));
    EXPECT_EQ(r->draft->steps[1].frame.boxes->size(), 1u);
  }
}

TEST_F(CoveringTest, AFailedSaveStillAnswersAndKeepsTheOldCovering) {
  stopped();
  const Json area = {{"x", 10}, {"y", 10}, {"width", 20}, {"height", 5}};
  ASSERT_EQ(refusal(call("cover_step", {{"url", url_of('b')}, {"area", area}})), "");
  const fsys::path first = file(1);
  base::files::HookedFs failing([](base::files::Op op, std::string_view path) {
    return op == base::files::Op::write && path.ends_with("/.manifest.json.part") ? EIO : 0;
  });
  auto scoped = base::files::fs_seam().scoped(failing);
  clear_events();
  auto answer = call("reshape_box", {{"url", shown(1)}, {"at", 0u}, {"area", area}});
  ASSERT_EQ(refusal(answer), "");
  EXPECT_EQ(std::get<shell::OrderedJson>(*answer).size(), 2u);
  auto told = events_named("session://state");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].payload["unsaved"], true);
  EXPECT_TRUE(fsys::exists(first)) << "the manifest on disk still names it";
  EXPECT_NE(file(1), first);
  EXPECT_TRUE(RECORDING.lock()->unsaved);
}

TEST_F(CoveringTest, SettlingWithNothingCoveredWritesNothing) {
  stopped();
  EXPECT_TRUE(settle_coverings(folder_, false));
  EXPECT_FALSE(fsys::exists(folder_ / "manifest.json"));
  EXPECT_FALSE(settle_coverings(folder_, true)) << "at launch only for a recording filed into a guide";
  RECORDING.lock()->unsaved = true;
  EXPECT_FALSE(settle_coverings(folder_, false));
}

TEST_F(CoveringTest, ANothingToSaveBurnIn) {
  struct Case {
    const char* why;
    std::function<void(Recording&)> prepare;
  };
  const std::vector<Case> cases = {
      {"an empty draft", [](Recording& r) { r.draft->steps.clear(); }},
      {"no draft", [](Recording& r) { r.draft.reset(); }},
      {"damaged", [](Recording& r) { r.damaged = manifest::Unreadable::damaged; }},
      {"recording", [](Recording& r) { r.session.phase = Phase::recording; }},
      {"burning already", [](Recording& r) { r.burning = true; }},
  };
  for (const Case& c : cases) {
    reset_for_tests();
    fsys::remove_all(root());
    stopped();
    c.prepare(*RECORDING.lock());
    auto burned = burned_in();
    ASSERT_FALSE(burned) << c.why;
    EXPECT_EQ(burned.error(), LibraryError::nothingToSave) << c.why;
  }
}

TEST_F(CoveringTest, BurningInSettlesEveryCoveringAndHoldsTheSession) {
  stopped();
  const Json area = {{"x", 10}, {"y", 10}, {"width", 20}, {"height", 5}};
  ASSERT_EQ(refusal(call("cover_step", {{"url", url_of('a')}, {"area", area}})), "");
  ASSERT_EQ(refusal(call("cover_step", {{"url", url_of('b')}, {"area", area}})), "");
  const std::string covering = base::test_files::slurp(file(1));
  const std::string url = shown(1);
  std::vector<std::string> meanwhile;
  base::files::HookedFs watching([&](base::files::Op op, std::string_view path) {
    if (op == base::files::Op::rename && path.ends_with("/.step-000001.webp.part"))
      meanwhile.push_back(refusal(call("uncover_step", {{"url", url}, {"at", 0u}})));
    return 0;
  });
  {
    auto scoped = base::files::fs_seam().scoped(watching);
    auto burned = burned_in();
    ASSERT_TRUE(burned);
    EXPECT_EQ(burned->folder, folder_);
    EXPECT_FALSE(RECORDING.try_lock()) << "held for the library";
    const Recording& r = *burned->held;
    for (const auto& step : r.draft->steps) {
      EXPECT_EQ(step.frame_file, folder_ / store::frame_name(step.seq));
      EXPECT_EQ(step.frame.boxes->back().kind, MarkKind::settled);
    }
    EXPECT_EQ(r.draft->steps[1].frame.url, url) << "settling keeps the URL";
  }
  EXPECT_EQ(meanwhile, std::vector<std::string>{"uploaded"});
  EXPECT_TRUE(RECORDING.try_lock());
  EXPECT_EQ(base::test_files::slurp(folder_ / store::frame_name(1)), covering);
  EXPECT_EQ(files(), (std::vector<std::string>{"step-000000.webp", "step-000001.webp"}));
  EXPECT_FALSE(RECORDING.lock()->burning);
}

TEST_F(CoveringTest, TheTitleAndZoomWaitWhileASaveSettlesItsCoverings) {
  stopped();
  ASSERT_EQ(refusal(call("cover_step", {{"url", url_of('b')}, {"area", {{"x", 10}, {"y", 10}, {"width", 20}, {"height", 5}}}})), "");
  std::vector<std::string> meanwhile;
  base::files::HookedFs watching([&](base::files::Op op, std::string_view path) {
    if (op == base::files::Op::rename && path.ends_with("/.step-000001.webp.part")) {
      for (auto refused : {name_for_upload(app(), "Late"), zoom_for_upload(app(), false)})
        meanwhile.push_back(refused ? "" : std::string(draft::code(refused.error())));
    }
    return 0;
  });
  {
    auto scoped = base::files::fs_seam().scoped(watching);
    ASSERT_TRUE(save_to_library(app(), dir_ / "library.noindex"));
  }
  EXPECT_EQ(meanwhile, (std::vector<std::string>{"uploaded", "uploaded"}));
  auto filed = manifest::parse(base::test_files::slurp(dir_ / "library.noindex" / folder_.filename() / "manifest.json"));
  ASSERT_TRUE(filed);
  EXPECT_EQ(filed->manifest.recording.title, std::nullopt);
  EXPECT_TRUE(filed->manifest.recording.zoomEnabled);
}

TEST_F(CoveringTest, AThrowWhileBurningLetsEditsBackIn) {
  stopped();
  ASSERT_EQ(refusal(call("cover_step", {{"url", url_of('b')}, {"area", {{"x", 10}, {"y", 10}, {"width", 20}, {"height", 5}}}})), "");
  base::files::HookedFs throwing([](base::files::Op op, std::string_view path) -> int {
    if (op == base::files::Op::rename && path.ends_with("/.step-000001.webp.part")) throw std::runtime_error("x");
    return 0;
  });
  {
    auto scoped = base::files::fs_seam().scoped(throwing);
    EXPECT_THROW((void)burned_in(), std::runtime_error);
  }
  EXPECT_FALSE(RECORDING.lock()->burning);
  EXPECT_EQ(refusal(call("uncover_step", {{"url", shown(1)}, {"at", 0u}})), "");
}

TEST_F(CoveringTest, NoBurnInWhileAStepStillShowsACovering) {
  stopped();
  ASSERT_EQ(refusal(call("cover_step", {{"url", url_of('b')}, {"area", {{"x", 10}, {"y", 10}, {"width", 20}, {"height", 5}}}})), "");
  RECORDING.lock()->unsaved = true;
  auto burned = burned_in();
  ASSERT_FALSE(burned);
  EXPECT_EQ(burned.error(), LibraryError::notSaved);
  EXPECT_FALSE(RECORDING.lock()->burning);
}

}  // namespace
}  // namespace recorder_core::session::recording
