#include "recorder_core/session/draft.hpp"

#include <gtest/gtest.h>

namespace recorder_core::session::draft {
namespace {

state::SessionStep recorded(std::uint64_t index, std::uint64_t seq) {
  state::SessionStep s;
  s.index = index;
  s.seq = seq;
  s.wording.title = "Click OK";
  return s;
}

// The keys the draft step writes after the recorded step's own.
std::string tail_of(const DraftStep& step) {
  const std::string text = base::json::write(to_json(step)).value();
  return text.substr(text.find(R"(,"nameOverride")"));
}

TEST(DraftStepJson, EveryKeyAfterTheRecordedStepsOwn) {
  DraftStep fresh = DraftStep::of(recorded(3, 9));
  std::string head = base::json::write(state::to_json(recorded(3, 9))).value();
  head.pop_back();  // its closing brace
  EXPECT_EQ(
      base::json::write(to_json(fresh)).value(),
      head + R"(,"nameOverride":null,"descriptionOverride":null,"notes":[],"after":[],"annotations":[]})");

  DraftStep edited = fresh;
  edited.nameOverride = "";
  edited.descriptionOverride = "Press it.";
  edited.notes = {extras::Note{extras::NoteKind::warning, "Careful"}};
  edited.after = {extras::TextStep{.seq = 12, .title = "Then wait"}};
  edited.annotations = {extras::Arrow{}};
  const std::string tail = tail_of(edited);
  EXPECT_TRUE(tail.starts_with(
      R"(,"nameOverride":"","descriptionOverride":"Press it.",)"
      R"("notes":[{"kind":"warning","text":"Careful"}],"after":[{"seq":12,"title":"Then wait",)"))
      << tail;
  EXPECT_NE(tail.find(R"("annotations":[{"type":"arrow")"), std::string::npos) << tail;

  EXPECT_EQ(base::json::write(to_json(std::vector<DraftStep>{})).value(), "[]");
  EXPECT_EQ(to_json(std::vector{fresh, edited}).size(), 2u);
}

TEST(Draft, OfAStoppedRecording) {
  Draft empty = Draft::of_stopped("/r/abc", {}, {4, 7});
  EXPECT_TRUE(empty.steps.empty());
  EXPECT_EQ(empty.removed, (std::vector<std::uint64_t>{4, 7}));
  EXPECT_EQ(empty.folder, "/r/abc");

  Draft d = Draft::of_stopped("/r/abc", {recorded(0, 0), recorded(1, 2)}, {1});
  ASSERT_EQ(d.steps.size(), 2u);
  EXPECT_EQ(d.steps[1].seq, 2u);
  EXPECT_EQ(d.steps[1].wording.title, "Click OK");
  EXPECT_FALSE(d.steps[1].nameOverride);
  EXPECT_TRUE(d.steps[1].after.empty());

  Draft other = std::move(d).having_removed({1, 5});
  EXPECT_EQ(other.removed, (std::vector<std::uint64_t>{1, 5}));
  EXPECT_EQ(other.steps.size(), 2u);

  other.steps.erase(other.steps.begin());
  other.renumber();
  EXPECT_EQ(other.steps[0].index, 0u);
  EXPECT_EQ(other.steps[0].seq, 2u);
}

TEST(DraftError, ElevenCodesInOrder) {
  const std::vector<std::string_view> codes = {"noSuchStep", "frameNotDeleted", "nothingToEdit",   "uploaded",
                                               "noSuchBox",  "tooManyBoxes",    "frameNotCovered", "noText",
                                               "tooMany",    "linkNotAllowed",  "noTitle"};
  for (std::size_t i = 0; i < codes.size(); ++i) EXPECT_EQ(code(static_cast<DraftError>(i)), codes[i]);
}

}  // namespace
}  // namespace recorder_core::session::draft
