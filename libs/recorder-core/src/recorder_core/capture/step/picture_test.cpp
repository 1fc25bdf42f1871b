#include "recorder_core/capture/step/picture.hpp"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <vector>

#include "recorder_core/capture/step/pipeline.hpp"

namespace recorder_core::capture::step {
namespace {

using Kind = frame::CaptureError::Kind;
using redact::Mark;
using redact::MarkKind;

frame::Grabbed grabbed(std::uint32_t width, std::uint32_t height) {
  frame::Grabbed g;
  g.pixels.assign(std::size_t(width) * height * 4, 200);
  g.width = width;
  g.height = height;
  g.bounds = {100, 50, width / 2.0, height / 2.0};
  g.scale = 2;
  return g;
}

// A walk already answered, and its reply kept closed as a walker leaves it.
Walk answered(secure::Fields fields) {
  auto [reply, answer] = one_slot<secure::Fields>();
  EXPECT_TRUE(reply.send(std::move(fields)));
  return Walk{Walk::Kind::Asked, answer};
}

class PictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_for_tests();
    auto fake = std::make_shared<Services>(*services_seam().get());
    fake->read_text = [this](const frame::Grabbed&) -> ocr::Answer {
      std::lock_guard lock(mutex_);
      ++readings_;
      if (during_reading_) during_reading_();
      if (unreadable_) return std::unexpected(ocr::Unread::TimedOut);
      return std::vector<ocr::Line>{};
    };
    fake->redact = [this](frame::Grabbed g, std::vector<ocr::Line>, std::span<const Rect> passwords,
                          unblurred::Unblurred switches) -> std::expected<redact::Redacted, ocr::Unread> {
      std::lock_guard lock(mutex_);
      ++redactions_;
      passwords_.assign(passwords.begin(), passwords.end());
      if (refuse_) return std::unexpected(ocr::Unread{});
      return redact::Redacted{std::move(g), marks_, {}, switches};
    };
    scoped_.emplace(services_seam().scoped(fake));
  }
  void TearDown() override {
    scoped_.reset();
    reset_for_tests();
  }
  Picture picture(std::vector<Walk> walks, frame::Grabbed shot = grabbed(16, 8)) {
    Picture p;
    p.passwords->walks = std::move(walks);
    p.shot = std::move(shot);
    return p;
  }
  // Finishes the picture on another thread, moving the clock on once it waits.
  Finished waited_out(Picture& p) {
    auto done = std::async(std::launch::async, [&] { return p.frame(); });
    clock_.wait_for_sleepers(1);
    clock_.advance(kWalksWait);
    return done.get();
  }

  base::clock::VirtualClock clock_{1'700'000'000'000};
  base::Seam<base::clock::Clock>::Scoped scoped_clock_ = clock_seam().scoped(clock_);
  std::optional<base::Seam<Services>::Scoped> scoped_;
  std::mutex mutex_;
  int redactions_ = 0;
  int readings_ = 0;
  bool unreadable_ = false;
  std::function<void()> during_reading_;
  std::vector<Rect> passwords_;
  std::vector<Mark> marks_;
  bool refuse_ = false;
};

TEST_F(PictureTest, AnsweredWalksAreBlurredAndEncodedOnce) {
  marks_ = {Mark{MarkKind::email, 1, 1, 4, 2}};
  Picture p = picture({answered({.secure = {{1, 2, 3, 4}}, .fields = {{1, 2, 3, 4}, {5, 6, 7, 8}}, .complete = true}),
                       answered({.secure = {{9, 9, 9, 9}}, .fields = {}, .complete = false})});
  p.fill_also({{0, 0, 1, 1}});
  p.typed = {{20, 20, 5, 5}};
  const Finished first = p.frame();
  ASSERT_TRUE(first) << int(first.error().kind);
  EXPECT_FALSE(first->webp.empty());
  EXPECT_EQ(first->boxes, marks_);
  EXPECT_EQ(passwords_, (std::vector<Rect>{{0, 0, 1, 1}, {1, 2, 3, 4}, {9, 9, 9, 9}}))
      << "known rectangles, then each walk's in order";
  ASSERT_TRUE(p.seen);
  EXPECT_EQ(p.seen->passwords, passwords_);
  EXPECT_EQ(p.seen->fields, (std::vector<Rect>{{1, 2, 3, 4}, {5, 6, 7, 8}}));
  EXPECT_FALSE(p.seen->complete);
  EXPECT_EQ(p.seen->inputs.back(), (Rect{20, 20, 5, 5})) << "the typed-into fields go to naming";

  p.fill_also({{7, 7, 7, 7}});
  const Finished again = p.frame();
  EXPECT_EQ(redactions_, 1) << "one redaction and encoding per screenshot";
  ASSERT_TRUE(again);
  EXPECT_EQ(again->webp, first->webp);
  EXPECT_FALSE(p.passwords) << "too late for more rectangles";
}

TEST_F(PictureTest, AFrameIsNeverMadeWithoutEveryWalkInTime) {
  auto closed = [] {
    auto [reply, answer] = one_slot<secure::Fields>();
    return Walk{Walk::Kind::Asked, answer};  // the walker dropped it unanswered
  };
  struct Case {
    const char* why;
    std::function<std::vector<Walk>()> walks;
    Kind want;
  };
  const std::vector<Case> cases = {
      {"no walk was asked", [] { return std::vector<Walk>{}; }, Kind::NotRedacted},
      {"the walker is gone", [] { return std::vector<Walk>{Walk{}}; }, Kind::NotRedacted},
      {"the walker's queue was full",
       [] {
         std::vector<Walk> w;
         w.push_back(Walk{Walk::Kind::Full, nullptr});
         w.push_back(answered({.secure = {}, .fields = {}, .complete = true}));
         return w;
       },
       Kind::RedactionBehind},
      {"a walk dropped unanswered",
       [&] {
         std::vector<Walk> w;
         w.push_back(closed());
         return w;
       },
       Kind::NotRedacted},
  };
  for (const auto& c : cases) {
    Picture p = picture(c.walks());
    const Finished got = p.frame();
    ASSERT_FALSE(got) << c.why;
    EXPECT_EQ(got.error().kind, c.want) << c.why;
  }
  Picture none;
  none.shot = grabbed(4, 4);
  none.passwords.reset();
  EXPECT_EQ(none.frame().error().kind, Kind::NotRedacted) << "no secure-field part";
  EXPECT_EQ(redactions_, 0);
  EXPECT_EQ(readings_, 1) << "only the picture whose walks were all asked is read";
}

TEST_F(PictureTest, TheTextIsReadWhileTheWalksAreAnswering) {
  auto [reply, answer] = one_slot<secure::Fields>();
  std::vector<Walk> walks;
  walks.push_back(Walk{Walk::Kind::Asked, answer});
  Picture p = picture(std::move(walks));
  during_reading_ = [&reply] { ASSERT_TRUE(reply.send(secure::Fields{.secure = {{1, 1, 2, 2}}, .fields = {}, .complete = true})); };
  auto done = std::async(std::launch::async, [&] { return p.frame(); });
  if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    clock_.advance(kWalksWait);
    FAIL() << "the reading waited for the walk";
  }
  ASSERT_TRUE(done.get());
  EXPECT_EQ(passwords_, (std::vector<Rect>{{1, 1, 2, 2}})) << "the walk's answer still reaches the redaction";
}

TEST_F(PictureTest, OneDeadlineForAllWalksThenOnlyPolls) {
  auto [late_reply, late] = one_slot<secure::Fields>();
  auto [slow_reply, slow] = one_slot<secure::Fields>();
  std::vector<Walk> walks;
  walks.push_back(Walk{Walk::Kind::Asked, late});
  walks.push_back(Walk{Walk::Kind::Asked, slow});
  walks.push_back(answered({.secure = {}, .fields = {}, .complete = true}));
  Picture p = picture(std::move(walks));
  const Finished got = waited_out(p);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind, Kind::RedactionBehind) << "even though the last walk had answered";
  EXPECT_EQ(redactions_, 0);
}

TEST_F(PictureTest, AWalkAnsweringBeforeTheDeadlineIsWaitedFor) {
  auto [reply, answer] = one_slot<secure::Fields>();
  std::vector<Walk> walks;
  walks.push_back(Walk{Walk::Kind::Asked, answer});
  Picture p = picture(std::move(walks));
  auto done = std::async(std::launch::async, [&] { return p.frame(); });
  clock_.wait_for_sleepers(1);
  clock_.advance(kWalksWait - std::chrono::milliseconds(1));
  ASSERT_TRUE(reply.send(secure::Fields{.secure = {}, .fields = {}, .complete = true}));
  EXPECT_TRUE(done.get());
}

TEST_F(PictureTest, ErrorsAreTheResultAndCached) {
  Picture failed = picture({answered({})});
  failed.shot = std::unexpected(frame::CaptureError{Kind::NotFound, {}});
  EXPECT_EQ(failed.frame().error().kind, Kind::NotFound);
  EXPECT_EQ(failed.frame().error().kind, Kind::NotFound);

  refuse_ = true;
  Picture unread = picture({answered({})});
  EXPECT_EQ(unread.frame().error().kind, Kind::NotRedacted) << "a failed redaction";

  refuse_ = false;
  unreadable_ = true;
  Picture unreadable = picture({answered({})});
  EXPECT_EQ(unreadable.frame().error().kind, Kind::NotRedacted) << "a failed reading";
  EXPECT_EQ(redactions_, 1) << "a frame not read is not redacted";

  Picture never;
  never.shot.reset();
  EXPECT_EQ(never.frame().error(), (frame::CaptureError{Kind::Failed, "the frame was never grabbed"}));
}

TEST_F(PictureTest, TheGenerationsFirstFrameFixesTheSizeTheRestArePaddedToIt) {
  Picture first = picture({answered({})}, grabbed(16, 8));
  ASSERT_TRUE(first.frame());
  {
    std::lock_guard lock(FRAMES.mutex);
    EXPECT_EQ(FRAMES.store.size, (frame::PixelSize{16, 8}));
  }
  marks_ = {Mark{MarkKind::email, 0, 0, 2, 2}};
  Picture square = picture({answered({})}, grabbed(8, 8));
  const Finished padded = square.frame();
  ASSERT_TRUE(padded);
  EXPECT_EQ(padded->width, 16u);
  EXPECT_EQ(padded->height, 8u);
  EXPECT_EQ(padded->pad_left, 4u);
  EXPECT_EQ(padded->boxes, (std::vector<Mark>{Mark{MarkKind::email, 4, 0, 2, 2}})) << "the marks move along";

  Picture stale = picture({answered({})}, grabbed(8, 16));
  discard_frames();
  const Finished unpadded = stale.frame();
  ASSERT_TRUE(unpadded);
  EXPECT_EQ(unpadded->width, 8u) << "an older generation's size does not hold";
  {
    std::lock_guard lock(FRAMES.mutex);
    EXPECT_FALSE(FRAMES.store.size) << "nor does it fix the new one's";
  }
  Picture next = picture({answered({})}, grabbed(8, 16));
  next.generation = generation();
  ASSERT_TRUE(next.frame());
  std::lock_guard lock(FRAMES.mutex);
  EXPECT_EQ(FRAMES.store.size, (frame::PixelSize{8, 16}));
}

TEST_F(PictureTest, TheBudgetIsGivenBackWhenFinishedOrDropped) {
  WAITING.store(300);
  {
    Picture p = picture({answered({})});
    p.budget.emplace(100);
    ASSERT_TRUE(p.frame());
    EXPECT_EQ(WAITING.load(), 200u);
    (void)p.frame();
    EXPECT_EQ(WAITING.load(), 200u) << "given back once";
  }
  {
    Picture dropped = picture({answered({})});
    dropped.budget.emplace(150);
  }
  EXPECT_EQ(WAITING.load(), 50u);
}

}  // namespace
}  // namespace recorder_core::capture::step
