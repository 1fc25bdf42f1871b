#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "recorder_core/session/draft.hpp"
#include "recorder_core/session/draft/internal/test_support.hpp"

namespace recorder_core::session::draft {
namespace {

using Seqs = std::vector<std::uint64_t>;
using extras::Annotation;
using extras::Note;
using extras::NoteKind;
using extras::TextEdit;

using testing::kLargest;
using testing::recorded;

// Steps 0 to 4; step 0 has text steps 10 and 11 (11 with a uid from a library guide).
Draft five_steps() {
  std::vector<state::SessionStep> steps;
  for (std::uint64_t seq = 0; seq < 5; ++seq) steps.push_back(recorded(seq));
  Draft d = Draft::of_stopped("/r/abc", steps, {});
  d.steps[0].after = {{.seq = 10, .title = "Ten"}, {.seq = 11, .title = "Eleven", .uid = "u-11"}};
  d.steps[0].notes = {{NoteKind::tip, "Old"}};
  d.steps[0].annotations = {extras::Arrow{.id = "a", .x1 = 1, .y1 = 1, .x2 = 9, .y2 = 9}};
  return d;
}

// The seqs of a step's text steps.
Seqs after_of(const Draft& d, std::size_t i) {
  Seqs out;
  for (const auto& t : d.steps[i].after) out.push_back(t.seq);
  return out;
}

std::vector<Note> notes(int n) {
  return std::vector<Note>(static_cast<std::size_t>(n), Note{NoteKind::tip, "Mind"});
}

TEST(DraftExtras, AnnotationsNotesAndTextSteps) {
  const std::vector<Annotation> fifty_one(51, extras::Callout{.x = 5, .y = 5});
  struct Case {
    const char* why;
    std::function<Edit(Draft&)> run;
    std::optional<DraftError> refused;
    std::function<void(const Draft&)> check;
  };
  const Draft before = five_steps();
  auto unchanged = [&](const Draft& d) {
    EXPECT_EQ(after_of(d, 0), (Seqs{10, 11}));
    EXPECT_EQ(d.steps[0].notes, before.steps[0].notes);
    EXPECT_EQ(d.steps[0].annotations, before.steps[0].annotations);
    EXPECT_TRUE(d.removed.empty());
  };
  const std::vector<Case> cases = {
      // Adding a text step.
      {"at beyond the end appends",
       [](Draft& d) { return d.add_text_step(0, 99, 20, {.title = "A"}); },
       {},
       [](const Draft& d) {
         EXPECT_EQ(after_of(d, 0), (Seqs{10, 11, 20}));
         EXPECT_EQ(d.steps[0].after[2].title, "A");
         EXPECT_EQ(d.steps[0].after[2].uid, std::nullopt);
       }},
      {"at 0 goes before the others",
       [](Draft& d) { return d.add_text_step(0, 0, 20, {.title = "A"}); },
       {},
       [](const Draft& d) {
         EXPECT_EQ(after_of(d, 0), (Seqs{20, 10, 11}));
       }},
      {"the title is cleaned",
       [](Draft& d) { return d.add_text_step(2, 0, 20, {.title = "  Wait\n here "}); },
       {},
       [](const Draft& d) { EXPECT_EQ(d.steps[2].after.at(0).title, "Wait here"); }},
      {"a 21st text step",
       [](Draft& d) {
         d.steps[1].after.resize(20);
         return d.add_text_step(1, 0, 20, {.title = "A"});
       },
       DraftError::tooMany, [](const Draft& d) { EXPECT_EQ(d.steps[1].after.size(), 20u); }},
      {"a blank title is tested before the index",
       [](Draft& d) { return d.add_text_step(kLargest, 0, 20, {.title = " \t"}); }, DraftError::noTitle,
       unchanged},
      {"a blank title before a bad link",
       [](Draft& d) {
         return d.add_text_step(0, 0, 20, {.title = "", .link = extras::Link{"x", "javascript:alert(1)"}});
       },
       DraftError::noTitle, unchanged},
      {"a link that opens neither web nor mail",
       [](Draft& d) {
         return d.add_text_step(0, 0, 20, {.title = "A", .link = extras::Link{"x", "file:///etc/passwd"}});
       },
       DraftError::linkNotAllowed, unchanged},
      {"9 notes on a text step",
       [](Draft& d) { return d.add_text_step(0, 0, 20, {.title = "A", .notes = notes(9)}); },
       DraftError::tooMany, unchanged},
      {"past the last step", [](Draft& d) { return d.add_text_step(5, 0, 20, {.title = "A"}); },
       DraftError::noSuchStep, unchanged},

      // Editing and removing one.
      {"an edit keeps the uid and seq and takes everything else",
       [](Draft& d) {
         return d.edit_text_step(
             11, {.title = "New", .description = "Said", .notes = {{NoteKind::warning, "W"}}});
       },
       {},
       [](const Draft& d) {
         const extras::TextStep want{.seq = 11,
                                     .title = "New",
                                     .description = "Said",
                                     .notes = {{NoteKind::warning, "W"}},
                                     .uid = "u-11"};
         EXPECT_EQ(d.steps[0].after[1], want);
       }},
      {"an edit without a title", [](Draft& d) { return d.edit_text_step(11, {.title = "\u3000"}); },
       DraftError::noTitle, unchanged},
      {"editing a recorded step's seq", [](Draft& d) { return d.edit_text_step(3, {.title = "A"}); },
       DraftError::noSuchStep, unchanged},
      {"removing one",
       [](Draft& d) { return d.remove_text_step(10); },
       {},
       [](const Draft& d) {
         EXPECT_EQ(after_of(d, 0), Seqs{11});
         EXPECT_EQ(d.removed, Seqs{10});
       }},
      {"removing a recorded step's seq", [](Draft& d) { return d.remove_text_step(3); },
       DraftError::noSuchStep, unchanged},

      // Annotations.
      {"annotations are stored cleaned",
       [](Draft& d) {
         return d.set_annotations(0, {extras::Callout{.id = "c", .number = 7, .x = 150, .y = 5}});
       },
       {},
       [](const Draft& d) {
         const std::vector<Annotation> want = {extras::Callout{.id = "c", .number = 1, .x = 100, .y = 5}};
         EXPECT_EQ(d.steps[0].annotations, want);
       }},
      {"51 annotations are refused before the index",
       [&](Draft& d) { return d.set_annotations(kLargest, fifty_one); }, DraftError::tooMany, unchanged},
      {"annotations past the last step", [](Draft& d) { return d.set_annotations(5, {}); },
       DraftError::noSuchStep, unchanged},

      // Notes.
      {"no notes clear them",
       [](Draft& d) { return d.set_notes(0, {}); },
       {},
       [](const Draft& d) { EXPECT_TRUE(d.steps[0].notes.empty()); }},
      {"blank notes are dropped",
       [](Draft& d) {
         return d.set_notes(0, {{NoteKind::warning, " "}, {NoteKind::warning, "Hot"}});
       },
       {},
       [](const Draft& d) {
         EXPECT_EQ(d.steps[0].notes, (std::vector<Note>{{NoteKind::warning, "Hot"}}));
       }},
      {"8 notes are kept",
       [](Draft& d) { return d.set_notes(4, notes(8)); },
       {},
       [](const Draft& d) { EXPECT_EQ(d.steps[4].notes.size(), 8u); }},
      {"9 notes", [](Draft& d) { return d.set_notes(0, notes(9)); }, DraftError::tooMany, unchanged},
      {"notes past the last step", [](Draft& d) { return d.set_notes(5, {}); }, DraftError::noSuchStep,
       unchanged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Draft d = five_steps();
    Edit done = c.run(d);
    if (c.refused) {
      EXPECT_EQ(done, std::unexpected(*c.refused));
    } else {
      EXPECT_TRUE(done);
    }
    c.check(d);
  }
}

TEST(DraftExtras, ANewTextStepsSeqFollowsEverySeqTheRecordingUsed) {
  std::vector<state::SessionStep> steps;
  for (std::uint64_t seq = 0; seq < 5; ++seq) steps.push_back(recorded(seq));
  Draft d = Draft::of_stopped("/r/abc", steps, {7});
  auto add = [&](std::uint64_t next) {
    const std::optional<std::uint64_t> seq = d.next_seq(next);
    if (seq) {
      EXPECT_TRUE(d.add_text_step(2, 99, *seq, {.title = "T"}));
    }
    return seq;
  };
  EXPECT_EQ(add(5), 8u) << "after the removed 7";
  EXPECT_EQ(add(5), 9u) << "after the new text step";
  ASSERT_TRUE(d.remove_text_step(9));
  EXPECT_EQ(add(5), 10u) << "a removed text step's seq is not given again";
  EXPECT_EQ(d.next_seq(40), 40u) << "the session's next seq when it is larger";

  EXPECT_EQ(Draft{}.next_seq(3), 3u);
  EXPECT_EQ(Draft{}.next_seq(std::nullopt), std::nullopt) << "the session gave out its last seq";
  Draft full = Draft::of_stopped("/r/abc", {recorded(1)}, {kLargest});
  EXPECT_EQ(full.next_seq(2), std::nullopt) << "no seq above the largest";
}

}  // namespace
}  // namespace recorder_core::session::draft
