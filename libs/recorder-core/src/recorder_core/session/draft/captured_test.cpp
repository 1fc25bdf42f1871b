#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recorder_core/session/draft.hpp"
#include "recorder_core/session/draft/internal/test_support.hpp"
#include "recorder_core/session/recording.hpp"

namespace recorder_core::session::draft {
namespace {

using recording::AttemptKind;
using Seqs = std::vector<std::uint64_t>;
using testing::layout;

// A recorded step with a description.
state::SessionStep described(std::uint64_t seq) {
  state::SessionStep s = testing::recorded(seq);
  s.wording.description = "Generated " + std::to_string(seq);
  return s;
}

extras::TextStep text(std::uint64_t seq) { return {.seq = seq, .title = "Text " + std::to_string(seq)}; }

// Steps 0 (text steps 10, 11, 12), 1 and 2; 4 removed while recording.
Draft three_steps() {
  Draft d = Draft::of_stopped("/r/abc", {described(0), described(1), described(2)}, {4});
  d.renumber();
  d.steps[0].after = {text(10), text(11), text(12)};
  d.steps[0].after[1].notes = {{extras::NoteKind::tip, "One"}, {extras::NoteKind::warning, "Two"}};
  d.steps[0].after[1].link = extras::Link{"Help", "https://example.com"};
  d.steps[0].after[1].uid = "u-11";
  return d;
}

TEST(AddCaptured, PlacesTheAttemptsStepAndHandsOverTextSteps) {
  struct Case {
    const char* why;
    AttemptKind kind;
    std::uint64_t anchor;
    std::uint64_t at;
    bool replaces_text;
    std::uint64_t number;
    bool placed;
    std::string layout;
    Seqs removed;
  };
  const std::string unchanged = "0[10,11,12] 1 2";
  const std::vector<Case> cases = {
      {"after a step: its first text step stays, two follow",
       AttemptKind::After,
       0,
       1,
       false,
       0,
       true,
       "0[10] 50[11,12] 1 2",
       {4}},
      {"at beyond the text steps: all stay",
       AttemptKind::After,
       0,
       7,
       false,
       0,
       true,
       "0[10,11,12] 50 1 2",
       {4}},
      {"after the last step", AttemptKind::After, 2, 0, false, 0, true, "0[10,11,12] 1 2 50", {4}},
      {"at the start", AttemptKind::AtStart, 0, 0, false, 0, true, "50 0[10,11,12] 1 2", {4}},
      {"a recapture's kind places at the start too",
       AttemptKind::Recapture,
       2,
       0,
       false,
       0,
       true,
       "50 0[10,11,12] 1 2",
       {4}},
      {"at the start nothing moves, so no text step is replaced",
       AttemptKind::AtStart,
       0,
       0,
       true,
       11,
       false,
       unchanged,
       {4}},
      {"an anchor no step has", AttemptKind::After, 99, 0, false, 0, false, unchanged, {4}},
      {"a text step replaced: the later one follows",
       AttemptKind::After,
       0,
       1,
       true,
       11,
       true,
       "0[10] 50[12] 1 2",
       {4, 11}},
      {"a text step that stays with the anchor is not replaced",
       AttemptKind::After,
       0,
       1,
       true,
       10,
       false,
       unchanged,
       {4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Draft d = three_steps();
    EXPECT_EQ(d.add_captured(c.kind, c.anchor, c.at, c.replaces_text, c.number, described(50)), c.placed);
    EXPECT_EQ(layout(d), c.layout);
    EXPECT_EQ(d.removed, c.removed);
    if (!c.placed) {
      EXPECT_EQ(d.steps[0].after, three_steps().steps[0].after);
    }
  }
}

TEST(AddCaptured, AReplacedTextStepGivesItsContentButNotItsLinkOrUid) {
  Draft d = three_steps();
  ASSERT_TRUE(d.add_captured(AttemptKind::After, 0, 1, true, 11, described(50)));
  const DraftStep& placed = d.steps[1];
  EXPECT_EQ(placed.seq, 50u);
  EXPECT_EQ(placed.nameOverride, "Text 11");
  EXPECT_EQ(placed.shown_title(), "Text 11");
  EXPECT_EQ(placed.descriptionOverride, "") << "no description, rather than the generated one";
  EXPECT_EQ(placed.bubble(), std::nullopt);
  EXPECT_EQ(placed.notes, three_steps().steps[0].after[1].notes);
  ASSERT_EQ(placed.after.size(), 1u);
  EXPECT_EQ(placed.after[0].seq, 12u);
  EXPECT_EQ(d.removed.back(), 11u);

  Draft with_description = three_steps();
  with_description.steps[0].after[1].description = "Then this.";
  ASSERT_TRUE(with_description.add_captured(AttemptKind::After, 0, 0, true, 11, described(50)));
  EXPECT_EQ(with_description.steps[1].descriptionOverride, "Then this.");
  EXPECT_EQ(layout(with_description), "0 50[10,12] 1 2");
}

TEST(Settle, PointsCoveredStepsAtTheirBaseFramesWithHandBoxesSettled) {
  using capture::redact::Mark;
  using capture::redact::MarkKind;
  Draft d = Draft::of_stopped("/r/abc", {described(1), described(2), described(3)}, {});
  d.steps[0].frame_file = "/r/abc/step-000001-covered-2.webp";
  d.steps[0].frame.url = "qxframe://localhost/one";
  d.steps[0].frame.boxes = std::vector<Mark>{{MarkKind::byHand, 1, 2, 3, 4}, {MarkKind::email, 5, 6, 7, 8}};
  d.steps[1].frame_file = "/r/abc/step-000002.webp";
  d.steps[1].frame.boxes = std::vector<Mark>{{MarkKind::byHand, 1, 1, 1, 1}};
  d.steps[2].frame_file = "/r/abc/not-a-frame";
  const Draft before = d;

  auto same_frame = [&](std::size_t i) {
    return d.steps[i].frame_file == before.steps[i].frame_file && d.steps[i].frame == before.steps[i].frame;
  };
  EXPECT_TRUE(d.settle({"/r/abc/step-000009-covered-1.webp", "/r/other/step-000001-covered-2.webp"}).empty());
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_TRUE(same_frame(i)) << "paths that are no step's frame change nothing";

  const auto bases = d.settle({"/r/abc/not-a-frame", "/r/abc//step-000001-covered-2.webp"});
  EXPECT_EQ(bases, std::vector<std::filesystem::path>{"/r/abc/step-000001.webp"})
      << "a step without a base frame is skipped";
  EXPECT_EQ(d.steps[0].frame_file, "/r/abc/step-000001.webp");
  EXPECT_EQ(d.steps[0].frame.url, "qxframe://localhost/one");
  EXPECT_EQ(*d.steps[0].frame.boxes,
            (std::vector<Mark>{{MarkKind::settled, 1, 2, 3, 4}, {MarkKind::email, 5, 6, 7, 8}}));
  EXPECT_TRUE(same_frame(1));
  EXPECT_TRUE(same_frame(2));
}

TEST(Bubble, TheStepsOwnDescriptionUnlessEmptyElseTheGeneratedOne) {
  struct Case {
    std::optional<std::string> generated;
    std::optional<std::string> own;
    std::optional<std::string> shown;
  };
  const std::vector<Case> cases = {
      {"Generated", std::nullopt, "Generated"},
      {std::nullopt, std::nullopt, std::nullopt},
      {"Generated", "", std::nullopt},
      {std::nullopt, "Own", "Own"},
      {"Generated", "Own", "Own"},
  };
  for (const Case& c : cases) {
    DraftStep s = DraftStep::of(described(1));
    s.wording.description = c.generated;
    s.descriptionOverride = c.own;
    EXPECT_EQ(s.bubble(), c.shown) << c.generated.value_or("(none)") << " / " << c.own.value_or("(none)");
  }
}

}  // namespace
}  // namespace recorder_core::session::draft
