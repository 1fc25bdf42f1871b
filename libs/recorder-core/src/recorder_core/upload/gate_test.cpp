#include "recorder_core/upload/gate.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/files.hpp"
#include "base/ids.hpp"
#include "recorder_core/session/store.hpp"
#include "recorder_core/upload/contract.hpp"

namespace recorder_core::upload::gate {
namespace {

using capture::redact::Mark;
using capture::redact::MarkKind;
using session::draft::DraftStep;

DraftStep step(std::filesystem::path file, std::optional<std::vector<Mark>> boxes) {
  DraftStep s;
  s.frame_file = std::move(file);
  s.frame.boxes = std::move(boxes);
  return s;
}

const Mark kHand{MarkKind::byHand, 1, 2, 3, 4};
const Mark kEmail{MarkKind::email, 1, 2, 3, 4};
const Mark kSettled{MarkKind::settled, 1, 2, 3, 4};

TEST(FrameGate, AStepPassesWhenItShowsItsRecord) {
  struct Case {
    std::string meaning;
    DraftStep step;
    bool passes;
  };
  const std::vector<Case> cases = {
      {"an empty box list on the recorded frame", step("/r/step-3.webp", std::vector<Mark>{}), true},
      {"no box list at all", step("/r/step-3.webp", std::nullopt), false},
      {"found boxes on the recorded frame", step("/r/step-3.webp", std::vector{kEmail}), true},
      {"a settled box on the recorded frame", step("/r/step-3.webp", std::vector{kSettled}), true},
      {"a hand box whose covering was never written", step("/r/step-3.webp", std::vector{kEmail, kHand}),
       false},
      {"a hand box shown on its covering", step("/r/step-3-covered-1.webp", std::vector{kEmail, kHand}),
       true},
      {"a covering without a hand box", step("/r/step-3-covered-2.webp", std::vector<Mark>{}), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(passes(c.step), c.passes) << c.meaning;
    EXPECT_EQ(refuse_unredacted(std::span(&c.step, 1)).has_value(), !c.passes) << c.meaning;
  }
}

TEST(FrameGate, ShowsItsRecordByNameAndHandBoxes) {
  struct Case {
    std::string meaning;
    std::filesystem::path file;
    bool hand;
    bool shows;
  };
  const std::vector<Case> cases = {
      {"recorded frame, no hand box", "/r/step-1.webp", false, true},
      {"covering, no hand box", "/r/step-1-covered-1.webp", false, false},
      {"covering with a hand box", "/r/step-1-covered-1.webp", true, true},
      {"recorded frame with a hand box", "/r/step-1.webp", true, false},
      {"a covering number with a leading zero is no covering", "/r/step-1-covered-01.webp", true, false},
      {"no file name", "", false, true},
  };
  for (const Case& c : cases) {
    DraftStep s = step(c.file, c.hand ? std::vector{kHand} : std::vector<Mark>{});
    EXPECT_EQ(s.shows_its_record(), c.shows) << c.meaning;
  }
}

TEST(FrameGate, RefusesThePositionsOfFailingSteps) {
  const DraftStep good = step("/r/step-1.webp", std::vector<Mark>{});
  const DraftStep bad = step("/r/step-2.webp", std::nullopt);
  const std::vector<DraftStep> second_and_third = {good, bad, bad};
  EXPECT_EQ(refuse_unredacted(second_and_third), (std::vector<std::size_t>{1, 2}));
  const std::vector<DraftStep> all_pass = {good, good};
  EXPECT_EQ(refuse_unredacted(all_pass), std::nullopt);
  EXPECT_EQ(refuse_unredacted({}), std::nullopt);
}

class ShotRead : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / base::ids::random_id();
    std::filesystem::create_directories(folder_);
    ASSERT_TRUE(base::files::write_whole(folder_ / "step-4.webp", "RIFF-four"));
    ASSERT_TRUE(base::files::write_whole(folder_ / "step-4-covered-2.webp", "RIFF-covered"));
    ASSERT_TRUE(base::files::write_whole(folder_ / "secret.txt", "not a frame"));
    std::filesystem::create_symlink(folder_ / "step-4.webp", folder_ / "step-6.webp");
    std::filesystem::create_directory(folder_ / "step-7.webp");
    sized("step-8.webp", session::store::kFrameMaxBytes);
    sized("step-9.webp", session::store::kFrameMaxBytes + 1);
  }
  // A sparse file, so the bound is tested without writing it.
  void sized(const std::string& name, std::uint64_t size) {
    ASSERT_TRUE(base::files::write_whole(folder_ / name, ""));
    std::filesystem::resize_file(folder_ / name, size);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
};

TEST_F(ShotRead, ReadsOnlyFramesThatPass) {
  struct Case {
    std::string meaning;
    DraftStep step;
    std::expected<std::string, Refusal> read;
  };
  const std::vector<Case> cases = {
      {"a passing recorded frame", step(folder_ / "step-4.webp", std::vector<Mark>{}), "RIFF-four"},
      {"a passing covering", step(folder_ / "step-4-covered-2.webp", std::vector{kHand}), "RIFF-covered"},
      {"no box list: not redacted", step(folder_ / "step-4.webp", std::nullopt),
       std::unexpected(Refusal::notRedacted)},
      {"a hand box on the recorded frame", step(folder_ / "step-4.webp", std::vector{kHand}),
       std::unexpected(Refusal::notRedacted)},
      {"a deleted file", step(folder_ / "step-5.webp", std::vector<Mark>{}),
       std::unexpected(Refusal::unreadable)},
      {"a file that is no frame", step(folder_ / "secret.txt", std::vector<Mark>{}),
       std::unexpected(Refusal::unreadable)},
      {"a relative path", step("step-4.webp", std::vector<Mark>{}), std::unexpected(Refusal::unreadable)},
      {"a path that climbs out", step(folder_ / "sub" / ".." / "step-4.webp", std::vector<Mark>{}),
       std::unexpected(Refusal::unreadable)},
      {"a link to a passing frame", step(folder_ / "step-6.webp", std::vector<Mark>{}),
       std::unexpected(Refusal::unreadable)},
      {"a folder of a frame's name", step(folder_ / "step-7.webp", std::vector<Mark>{}),
       std::unexpected(Refusal::unreadable)},
      {"a frame at the bound", step(folder_ / "step-8.webp", std::vector<Mark>{}),
       std::string(session::store::kFrameMaxBytes, '\0')},
      {"a file past the bound frames are encoded under", step(folder_ / "step-9.webp", std::vector<Mark>{}),
       std::unexpected(Refusal::unreadable)},
  };
  for (const Case& c : cases) {
    auto shot = Shot::read(c.step);
    ASSERT_EQ(shot.has_value(), c.read.has_value()) << c.meaning;
    if (shot) {
      EXPECT_EQ(shot->bytes, *c.read) << c.meaning;
    } else {
      EXPECT_EQ(code(shot.error()), code(c.read.error())) << c.meaning;
    }
  }
}

TEST(FrameGate, TheFrameBoundIsTheByteCapFramesAreEncodedUnder) {
  EXPECT_EQ(session::store::kFrameMaxBytes, contract::CONTRACT().max_upload_bytes);
}

TEST_F(ShotRead, ANonFramePathIsNeverOpened) {
  int opened = 0;
  base::files::HookedFs hooked([&](base::files::Op op, std::string_view) {
    if (op == base::files::Op::open) ++opened;
    return 0;
  });
  auto scope = base::files::fs_seam().scoped(hooked);
  EXPECT_EQ(Shot::read(step(folder_ / "secret.txt", std::vector<Mark>{})),
            std::unexpected(Refusal::unreadable));
  EXPECT_EQ(Shot::read(step("/etc/../etc/step-1.webp", std::vector<Mark>{})),
            std::unexpected(Refusal::unreadable));
  EXPECT_EQ(opened, 0);
  EXPECT_TRUE(Shot::read(step(folder_ / "step-4.webp", std::vector<Mark>{})));
  EXPECT_EQ(opened, 1);
}

}  // namespace
}  // namespace recorder_core::upload::gate
