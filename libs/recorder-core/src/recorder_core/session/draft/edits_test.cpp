#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "base/files.hpp"
#include "base/testing/scratch.hpp"
#include "base/unicode.hpp"
#include "recorder_core/session/draft.hpp"
#include "recorder_core/session/draft/internal/test_support.hpp"
#include "recorder_core/session/store/layout.hpp"

namespace recorder_core::session::draft {
namespace {

using capture::geometry::PctRect;
using Seqs = std::vector<std::uint64_t>;
using testing::layout;
namespace fsys = std::filesystem;

using testing::kLargest;

std::string url_of(std::uint64_t seq) {
  return "qxframe://localhost/" + std::string(31, '0') + std::to_string(seq);
}

std::vector<extras::Note> notes(const std::string& prefix, int n) {
  std::vector<extras::Note> out;
  for (int i = 1; i <= n; ++i) out.push_back({extras::NoteKind::tip, prefix + std::to_string(i)});
  return out;
}

// Five steps, seqs 0 to 4, each with its frame file in the scratch folder; 9 removed while
// recording.
class DraftEditTest : public base::test_files::ScratchTest {
 protected:
  state::SessionStep recorded(std::uint64_t seq) const {
    state::SessionStep s;
    s.seq = seq;
    s.wording.title = "Click " + std::to_string(seq);
    s.frame_file = dir_ / store::frame_name(seq);
    s.frame.url = url_of(seq);
    s.geometry.zoomRegion = PctRect{1, 2, 30, 40};
    s.geometry.zoom = true;
    return s;
  }
  Draft five_steps() const {
    std::vector<state::SessionStep> steps;
    for (std::uint64_t seq = 0; seq < 5; ++seq) {
      steps.push_back(recorded(seq));
      base::test_files::plant(steps.back().frame_file, "RIFF");
    }
    Draft d = Draft::of_stopped(dir_, steps, {9});
    d.renumber();
    return d;
  }
  // The seqs whose frame file is gone.
  Seqs gone() const {
    Seqs out;
    for (std::uint64_t seq = 0; seq < 5; ++seq)
      if (!fsys::exists(dir_ / store::frame_name(seq))) out.push_back(seq);
    return out;
  }
};

TEST_F(DraftEditTest, StructuralEdits) {
  const std::string long_name(200, 'n');
  std::string long_text;
  for (int i = 0; i < 1001; ++i) long_text += "a  \n";  // 2001 characters once collapsed
  struct Case {
    const char* why;
    std::function<void(Draft&)> prepare;
    std::function<Edit(Draft&)> run;
    std::optional<DraftError> refused;
    std::string layout;
    Seqs removed;
    Seqs gone;
    std::function<void(const Draft&)> check;
  };
  const std::string all = "0 1 2 3 4";
  const std::vector<Case> cases = {
      // Moving.
      {"the first step moved last takes its text steps",
       [](Draft& d) { d.steps[0].after = {{.seq = 10}}; },
       [](Draft& d) { return d.move_step(0, 4); },
       {},
       "1 2 3 4 0[10]",
       {9},
       {},
       {}},
      {"a later step moved forward",
       {},
       [](Draft& d) { return d.move_step(3, 1); },
       {},
       "0 3 1 2 4",
       {9},
       {},
       {}},
      {"a step onto itself", {}, [](Draft& d) { return d.move_step(2, 2); }, {}, all, {9}, {}, {}},
      {"to the number of steps",
       {},
       [](Draft& d) { return d.move_step(0, 5); },
       DraftError::noSuchStep,
       all,
       {9},
       {},
       {}},
      {"from the largest index",
       {},
       [](Draft& d) { return d.move_step(kLargest, 0); },
       DraftError::noSuchStep,
       all,
       {9},
       {},
       {}},

      // Merging.
      {"the last step has none after it",
       {},
       [](Draft& d) { return d.merge(4); },
       DraftError::noSuchStep,
       all,
       {9},
       {},
       {}},
      {"the largest index does not wrap to step 0",
       {},
       [](Draft& d) { return d.merge(kLargest); },
       DraftError::noSuchStep,
       all,
       {9},
       {},
       {}},
      {"missing closing marks are added, text steps appended",
       [](Draft& d) {
         d.steps[0].wording.description = " Open the menu\n";
         d.steps[0].after = {{.seq = 10}};
         d.steps[1].wording.title = "Pick Save\u2026";
         d.steps[1].wording.description = "The file is saved!";
         d.steps[1].after = {{.seq = 11}};
       },
       [](Draft& d) { return d.merge(0); },
       {},
       "0[10,11] 2 3 4",
       {9, 1},
       {1},
       [](const Draft& d) {
         EXPECT_EQ(d.steps[0].descriptionOverride, "Open the menu. Pick Save\u2026 The file is saved!");
         EXPECT_EQ(d.steps[0].shown_title(), "Click 0");
       }},
      {"a text equal to one collected is there once",
       [](Draft& d) {
         d.steps[2].descriptionOverride = "Pick Save";
         d.steps[3].nameOverride = "\u3000Pick Save.\t";
       },
       [](Draft& d) { return d.merge(2); },
       {},
       "0 1 2 4",
       {9, 3},
       {3},
       [](const Draft& d) { EXPECT_EQ(d.steps[2].descriptionOverride, "Pick Save."); }},
      {"nothing to gather and no generated description: none",
       [](Draft& d) {
         d.steps[0].descriptionOverride = "";
         d.steps[1].nameOverride = "  ";
         d.steps[1].descriptionOverride = "";
       },
       [](Draft& d) { return d.merge(0); },
       {},
       "0 2 3 4",
       {9, 1},
       {1},
       [](const Draft& d) { EXPECT_EQ(d.steps[0].descriptionOverride, std::nullopt); }},
      {"nothing to gather over a generated description: shown empty",
       [](Draft& d) {
         d.steps[0].wording.description = "Generated";
         d.steps[0].descriptionOverride = "";
         d.steps[1].nameOverride = "";
       },
       [](Draft& d) { return d.merge(0); },
       {},
       "0 2 3 4",
       {9, 1},
       {1},
       [](const Draft& d) {
         EXPECT_EQ(d.steps[0].descriptionOverride, "");
         EXPECT_EQ(d.steps[0].bubble(), std::nullopt);
       }},
      {"6 notes and 5 keep 8, the step's own first",
       [](Draft& d) {
         d.steps[0].notes = notes("own ", 6);
         d.steps[1].notes = notes("next ", 5);
       },
       [](Draft& d) { return d.merge(0); },
       {},
       "0 2 3 4",
       {9, 1},
       {1},
       [](const Draft& d) {
         std::vector<extras::Note> want = notes("own ", 6);
         for (auto& note : notes("next ", 2)) want.push_back(note);
         EXPECT_EQ(d.steps[0].notes, want);
       }},

      // Removing.
      {"the first step drops its text steps, their seqs after its own",
       [](Draft& d) {
         d.steps[0].after = {{.seq = 10}, {.seq = 11}};
       },
       [](Draft& d) { return d.remove(0); },
       {},
       "1 2 3 4",
       {9, 0, 10, 11},
       {0},
       {}},
      {"a later step's text steps follow its predecessor's",
       [](Draft& d) {
         d.steps[2].after = {{.seq = 12}};
         d.steps[3].after = {{.seq = 13}, {.seq = 14}};
         d.steps[3].notes = notes("gone ", 1);
       },
       [](Draft& d) { return d.remove(3); },
       {},
       "0 1 2[12,13,14] 4",
       {9, 3},
       {3},
       {}},
      {"the largest index",
       {},
       [](Draft& d) { return d.remove(kLargest); },
       DraftError::noSuchStep,
       all,
       {9},
       {},
       {}},

      // Putting a step back.
      {"the step takes the place of the recapture",
       {},
       [this](Draft& d) {
         DraftStep back = DraftStep::of(recorded(7));
         back.index = 40;
         return d.put_back(2, std::move(back));
       },
       {},
       "0 1 7 3 4",
       {9, 2},
       {2},
       {}},
      {"no step has the seq",
       {},
       [this](Draft& d) { return d.put_back(7, DraftStep::of(recorded(8))); },
       DraftError::noSuchStep,
       all,
       {9},
       {},
       {}},

      // Renaming.
      {"a blank name clears the override",
       [](Draft& d) { d.steps[1].nameOverride = "Old"; },
       [](Draft& d) { return d.rename(1, " \n\t\u00a0"); },
       {},
       all,
       {9},
       {},
       [](const Draft& d) { EXPECT_EQ(d.steps[1].nameOverride, std::nullopt); }},
      {"200 characters keep 119 and an ellipsis",
       {},
       [&](Draft& d) { return d.rename(1, long_name); },
       {},
       all,
       {9},
       {},
       [](const Draft& d) { EXPECT_EQ(d.steps[1].nameOverride, std::string(119, 'n') + "\u2026"); }},
      {"the generated title is kept as the step's own",
       {},
       [](Draft& d) { return d.rename(1, "  Click   1 "); },
       {},
       all,
       {9},
       {},
       [](const Draft& d) { EXPECT_EQ(d.steps[1].nameOverride, "Click 1"); }},
      {"renaming past the last step",
       {},
       [](Draft& d) { return d.rename(5, "x"); },
       DraftError::noSuchStep,
       all,
       {9},
       {},
       {}},

      // Describing.
      {"the generated description clears the override",
       [](Draft& d) {
         d.steps[1].wording.description = "Press it.";
         d.steps[1].descriptionOverride = "Mine";
       },
       [](Draft& d) { return d.describe(1, "Press\n it."); },
       {},
       all,
       {9},
       {},
       [](const Draft& d) { EXPECT_EQ(d.steps[1].descriptionOverride, std::nullopt); }},
      {"empty over a generated description: shown empty",
       [](Draft& d) { d.steps[1].wording.description = "Press it."; },
       [](Draft& d) { return d.describe(1, " "); },
       {},
       all,
       {9},
       {},
       [](const Draft& d) { EXPECT_EQ(d.steps[1].descriptionOverride, ""); }},
      {"empty without a generated description: none",
       [](Draft& d) { d.steps[1].descriptionOverride = "Mine"; },
       [](Draft& d) { return d.describe(1, ""); },
       {},
       all,
       {9},
       {},
       [](const Draft& d) { EXPECT_EQ(d.steps[1].descriptionOverride, std::nullopt); }},
      {"2001 characters once collapsed keep 1999 and an ellipsis",
       {},
       [&](Draft& d) { return d.describe(1, long_text); },
       {},
       all,
       {9},
       {},
       [](const Draft& d) {
         const std::string& kept = d.steps[1].descriptionOverride.value();
         EXPECT_EQ(base::unicode::count_code_points(kept), 2000u);
         EXPECT_TRUE(kept.starts_with("a a a"));
         EXPECT_TRUE(kept.ends_with(" a\u2026"));
       }},
      {"describing the largest index",
       {},
       [](Draft& d) { return d.describe(kLargest, "x"); },
       DraftError::noSuchStep,
       all,
       {9},
       {},
       {}},

      // Zooming.
      {"a width of 5 is held to 10",
       {},
       [](Draft& d) {
         return d.zoom(url_of(3), PctRect{20, 20, 5, 50});
       },
       {},
       all,
       {9},
       {},
       [](const Draft& d) {
         EXPECT_EQ(d.steps[3].geometry.zoomRegion, (PctRect{20, 20, 10, 50}));
         EXPECT_TRUE(d.steps[3].geometry.zoom);
       }},
      {"a NaN is no box",
       {},
       [](Draft& d) {
         return d.zoom(url_of(3), PctRect{std::nan(""), 20, 50, 50});
       },
       DraftError::noSuchBox,
       all,
       {9},
       {},
       [](const Draft& d) {
         EXPECT_EQ(d.steps[3].geometry.zoomRegion, (PctRect{1, 2, 30, 40}));
       }},
      {"null turns zoom off and keeps the region",
       {},
       [](Draft& d) { return d.zoom(url_of(3), std::nullopt); },
       {},
       all,
       {9},
       {},
       [](const Draft& d) {
         EXPECT_FALSE(d.steps[3].geometry.zoom);
         EXPECT_EQ(d.steps[3].geometry.zoomRegion, (PctRect{1, 2, 30, 40}));
       }},
      {"a url no step shows",
       {},
       [](Draft& d) { return d.zoom(url_of(3) + "0", std::nullopt); },
       DraftError::noSuchStep,
       all,
       {9},
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Draft d = five_steps();
    if (c.prepare) c.prepare(d);
    Edit done = c.run(d);
    if (c.refused) {
      EXPECT_EQ(done, std::unexpected(*c.refused));
    } else {
      EXPECT_TRUE(done);
    }
    EXPECT_EQ(layout(d), c.layout);
    EXPECT_EQ(d.removed, c.removed);
    EXPECT_EQ(gone(), c.gone);
    if (c.check) c.check(d);
  }
}

TEST_F(DraftEditTest, AFrameThatCannotBeDeletedLeavesTheDraftAsItWas) {
  base::files::HookedFs fs([](base::files::Op op, std::string_view path) {
    return op == base::files::Op::unlink && path.ends_with("/step-000001.webp") ? EACCES : 0;
  });
  auto scoped = base::files::fs_seam().scoped(fs);
  struct Case {
    const char* why;
    std::function<Edit(Draft&)> run;
  };
  const std::vector<Case> cases = {
      {"removing it", [](Draft& d) { return d.remove(1); }},
      {"merging it into the step before", [](Draft& d) { return d.merge(0); }},
      {"putting another step in its place",
       [this](Draft& d) { return d.put_back(1, DraftStep::of(recorded(7))); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Draft d = five_steps();
    d.steps[1].after = {{.seq = 11}};
    d.steps[1].notes = notes("kept ", 2);
    d.steps[0].wording.description = "Open it";
    EXPECT_EQ(c.run(d), std::unexpected(DraftError::frameNotDeleted));
    EXPECT_EQ(layout(d), "0 1[11] 2 3 4");
    EXPECT_EQ(d.removed, Seqs{9});
    EXPECT_TRUE(d.steps[0].notes.empty());
    EXPECT_EQ(d.steps[0].descriptionOverride, std::nullopt);
    EXPECT_EQ(d.steps[1].notes.size(), 2u);
  }
}

}  // namespace
}  // namespace recorder_core::session::draft
