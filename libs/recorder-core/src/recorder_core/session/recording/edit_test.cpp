#include "recorder_core/session/recording/edit.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

#include "recorder_core/session/recording/internal/test_fixture.hpp"
#include "recorder_core/session/recording/persist.hpp"
#include "recorder_core/session/store/layout.hpp"

namespace recorder_core::session::recording {
namespace {

using shell::Json;
using testing::recorded;
using testing::SessionTest;
namespace fsys = std::filesystem;
using namespace std::chrono_literals;

// One call of each review edit that goes through on five stopped steps.
struct Call {
  const char* command;
  Json args;
  bool announced;  // answered with "session://state"
};
const std::vector<Call>& every_edit() {
  static const std::vector<Call> kCalls = {
      {"move_step", {{"from", 0u}, {"to", 4u}}, false},
      {"merge_step", {{"index", 1u}}, true},
      {"remove_step", {{"index", 3u}}, true},
      {"rename_step", {{"index", 0u}, {"name", "Open"}}, false},
      {"describe_step", {{"index", 0u}, {"text", "Open it"}}, false},
      {"zoom_step", {{"url", "qxframe://localhost/" + std::string(32, 'a')}, {"area", nullptr}}, false},
      {"set_step_annotations",
       {{"index", 0u},
        {"annotations",
         Json::array(
             {{{"type", "arrow"}, {"id", "a"}, {"label", ""}, {"x1", 1}, {"y1", 1}, {"x2", 5}, {"y2", 5}}})}},
       false},
      {"set_step_notes",
       {{"index", 0u}, {"notes", Json::array({{{"kind", "tip"}, {"text", "Mind"}}})}},
       false},
      {"add_text_step", {{"index", 0u}, {"at", 0u}, {"step", {{"title", "Wait"}}}}, false},
      {"edit_text_step", {{"seq", 20u}, {"step", {{"title", "Wait more"}}}}, false},
      {"remove_text_step", {{"seq", 20u}}, false},
  };
  return kCalls;
}

class EditTest : public SessionTest {
 protected:
  // A stopped recording of five steps, seqs 0 to 4, their frame files in its folder; step 0
  // has the text step 20.
  void stopped() {
    std::vector<state::SessionStep> steps;
    for (std::uint64_t seq = 0; seq < 5; ++seq) steps.push_back(recorded(seq, seq));
    folder_ = open(Phase::stopped, steps);
    auto r = RECORDING.lock();
    for (auto& step : r->session.steps) {
      step.frame_file = folder_ / store::frame_name(step.seq);
      base::test_files::plant(step.frame_file, "RIFF");
    }
    r->draft = draft::Draft::of_stopped(folder_, r->session.steps, {});
    r->draft->steps[0].after = {{.seq = 20, .title = "Then"}};
    r->session.next_seq = 21;
  }
  std::optional<shell::Answer> call(const std::string& command, Json args) {
    base::tasks::Runtime inline_tasks(base::tasks::Mode::inline_);
    auto scoped = base::tasks::runtime_seam().scoped(inline_tasks);
    return headless_->invoke("main", command, std::move(args))->answer();
  }
  // The refusal's code; "" for an answer of steps.
  static std::string refusal(const std::optional<shell::Answer>& answer) {
    if (const auto* r = std::get_if<shell::Rejection>(&answer.value())) return r->value.get<std::string>();
    return "";
  }
  static std::vector<std::uint64_t> seqs(const std::optional<shell::Answer>& answer) {
    std::vector<std::uint64_t> out;
    for (const auto& step : std::get<shell::OrderedJson>(answer.value())) out.push_back(step["seq"]);
    return out;
  }

  fsys::path folder_;
};

TEST_F(EditTest, EveryEditIsAdmittedInOrder) {
  struct Case {
    const char* why;
    std::function<void(Recording&)> prepare;
    std::string refused;
  };
  const std::vector<Case> cases = {
      {"an armed attempt",
       [](Recording& r) { r.attempt = Attempt{.kind = AttemptKind::After, .armed = true}; }, "nothingToEdit"},
      {"uploaded to a guide", [](Recording& r) { r.upload.guideId = "g-1"; }, "uploaded"},
      {"burning its coverings", [](Recording& r) { r.burning = true; }, "uploaded"},
      {"uploaded, with an attempt too",
       [](Recording& r) {
         r.upload.guideId = "g-1";
         r.attempt = Attempt{};
       },
       "uploaded"},
      {"no draft", [](Recording& r) { r.draft.reset(); }, "nothingToEdit"},
  };
  for (const Case& c : cases) {
    for (const Call& e : every_edit()) {
      SCOPED_TRACE(std::string(c.why) + ": " + e.command);
      reset_for_tests();
      stopped();
      c.prepare(*RECORDING.lock());
      clear_events();
      EXPECT_EQ(refusal(call(e.command, e.args)), c.refused);
      EXPECT_FALSE(WRITE_PENDING.load()) << "a refusal asks for no write";
      EXPECT_TRUE(events().empty());
      auto r = RECORDING.lock();
      if (r->draft) {
        EXPECT_EQ(r->draft->steps.size(), 5u);
      }
    }
  }
}

TEST_F(EditTest, ARefusedEditStillEndsTheUndoOfARecapture) {
  stopped();
  {
    auto r = RECORDING.lock();
    draft::DraftStep kept = draft::DraftStep::of(recorded(2, 7));
    kept.frame_file = folder_ / store::frame_name(7);
    base::test_files::plant(kept.frame_file, "RIFF");
    r->kept_step = std::move(kept);
    r->recaptured_seq = 2;
  }
  EXPECT_EQ(refusal(call("rename_step", {{"index", 5u}, {"name", "x"}})), "noSuchStep");
  auto r = RECORDING.lock();
  EXPECT_FALSE(r->kept_step);
  EXPECT_FALSE(fsys::exists(folder_ / store::frame_name(7)));
  EXPECT_EQ(r->draft->removed, std::vector<std::uint64_t>{7});
  EXPECT_EQ(r->draft->steps.size(), 5u);
}

TEST_F(EditTest, EachEditAnswersTheStepsAndOnlyMergeAndRemoveAnnounceTheState) {
  for (const Call& e : every_edit()) {
    SCOPED_TRACE(e.command);
    reset_for_tests();
    stopped();
    if (std::string_view(e.command) == "zoom_step") {
      // Every step of the fixture shows the same frame url; the first one is zoomed.
      RECORDING.lock()->draft->steps[0].geometry.zoom = true;
    }
    clear_events();
    auto answer = call(e.command, e.args);
    ASSERT_EQ(refusal(answer), "");
    auto r = RECORDING.lock();
    EXPECT_EQ(seqs(answer).size(), r->draft->steps.size());
    EXPECT_EQ(std::get<shell::OrderedJson>(*answer), draft::to_json(r->draft->steps))
        << "a copy of every step";
    EXPECT_TRUE(WRITE_PENDING.load());
    EXPECT_EQ(events_named("session://state").size(), e.announced ? 1u : 0u);
    EXPECT_EQ(events().size(), e.announced ? 1u : 0u);
  }
}

TEST_F(EditTest, ATextStepTakesTheNextFreeSeqOrIsRefusedWhenNoneIsLeft) {
  stopped();
  auto add = [&] {
    return call("add_text_step", {{"index", 1u}, {"at", 9u}, {"step", {{"title", "Wait"}}}});
  };
  auto answer = add();
  ASSERT_EQ(refusal(answer), "");
  EXPECT_EQ(std::get<shell::OrderedJson>(*answer)[1]["after"][0]["seq"], 21u) << "the session's next seq";
  EXPECT_EQ(RECORDING.lock()->session.next_seq, 21u) << "not advanced";
  answer = add();
  EXPECT_EQ(std::get<shell::OrderedJson>(*answer)[1]["after"][1]["seq"], 22u) << "after the new text step";

  reset_for_tests();
  stopped();
  RECORDING.lock()->session.next_seq.reset();
  EXPECT_EQ(refusal(add()), "tooMany");
  EXPECT_TRUE(RECORDING.lock()->draft->steps[1].after.empty());
  EXPECT_FALSE(WRITE_PENDING.load());
}

// Counts the manifest writes that reach their rename.
class FinishTest : public EditTest {
 protected:
  bool wait_for_writes(int n) {
    for (int i = 0; i < 2000 && writes_.load() < n; ++i) std::this_thread::sleep_for(5ms);
    return writes_.load() >= n;
  }
  void let_it_write() {
    clock_.wait_for_sleepers(1);
    clock_.advance(kGatherRequests);
  }

  std::atomic<int> writes_{0};
  base::files::HookedFs fs_{[this](base::files::Op op, std::string_view path) {
    if (op == base::files::Op::rename && path.ends_with("/.manifest.json.part")) ++writes_;
    return 0;
  }};
  base::Seam<base::files::Fs>::Scoped scoped_fs_ = base::files::fs_seam().scoped(fs_);
};

TEST_F(FinishTest, ASuccessIsWrittenOnceARefusalNever) {
  stopped();
  ASSERT_EQ(refusal(call("rename_step", {{"index", 0u}, {"name", "Open"}})), "");
  ASSERT_EQ(refusal(call("rename_step", {{"index", 1u}, {"name", "Close"}})), "");
  let_it_write();
  ASSERT_TRUE(wait_for_writes(1));
  EXPECT_FALSE(WRITE_PENDING.load());

  EXPECT_EQ(refusal(call("rename_step", {{"index", 9u}, {"name", "Open"}})), "noSuchStep");
  EXPECT_FALSE(WRITE_PENDING.load());
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(clock_.sleepers(), 0u) << "no write was asked for";
  EXPECT_EQ(writes_.load(), 1);
}

TEST_F(FinishTest, AThrowingEditAnswersFailedAndIsStillWritten) {
  stopped();
  clear_events();
  commands::Result answer = [&] {
    base::tasks::Runtime inline_tasks(base::tasks::Mode::inline_);
    auto scoped = base::tasks::runtime_seam().scoped(inline_tasks);
    return edited(app(), "merge_step", Announce::state, [](draft::Draft& d) -> draft::Edit {
      d.steps[0].nameOverride = "Half done";
      throw std::runtime_error("lost its way");
    });
  }();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().value, "failed") << "not the steps, as if the edit went through";
  EXPECT_EQ(RECORDING.lock()->draft->steps[0].nameOverride, "Half done");
  EXPECT_EQ(events_named("session://state").size(), 1u);
  EXPECT_TRUE(WRITE_PENDING.load());
  let_it_write();
  EXPECT_TRUE(wait_for_writes(1));
}

}  // namespace
}  // namespace recorder_core::session::recording
