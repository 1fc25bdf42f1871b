#include "recorder_core/capture/step/picture.hpp"

#include <algorithm>
#include <mutex>
#include <utility>

#include "recorder_core/capture/step/pipeline.hpp"
#include "recorder_core/capture/step/store.hpp"
#include "recorder_core/capture/unblurred.hpp"

namespace recorder_core::capture::step {

namespace {

using Kind = frame::CaptureError::Kind;

std::unexpected<frame::CaptureError> failed(Kind kind) { return std::unexpected(frame::CaptureError{kind, {}}); }

// Whether every walk was asked: only then can the picture be made.
bool all_asked(const Passwords& passwords) {
  return std::ranges::all_of(passwords.walks, [](const Walk& w) { return w.kind == Walk::Kind::Asked; });
}

// Every walk's answer merged into the known rectangles; an error when one came too late or
// not at all.
std::expected<secure::Fields, frame::CaptureError> await_walks(Passwords passwords,
                                                               const base::clock::Deadline& deadline) {
  auto& clock = *clock_seam().get();
  secure::Fields found{.secure = std::move(passwords.rects), .fields = {}, .complete = true};
  bool behind = false;
  for (Walk& walk : passwords.walks) {
    if (walk.kind == Walk::Kind::Closed) return failed(Kind::NotRedacted);
    if (walk.kind == Walk::Kind::Full) {
      behind = true;
      continue;
    }
    // Once one walk is late the picture fails anyway: the rest are only looked at.
    auto answer = await_reply(walk.asked, clock, behind ? clock.now() : deadline.at);
    if (answer.value) {
      found.extend(*answer.value);
    } else if (answer.closed) {
      return failed(Kind::NotRedacted);  // the walker dropped it
    } else {
      behind = true;
    }
  }
  if (behind) return failed(Kind::RedactionBehind);
  return found;
}

std::optional<frame::PixelSize> size_for(std::uint64_t generation) {
  std::lock_guard lock(FRAMES.mutex);
  if (FRAMES.store.generation != generation) return std::nullopt;
  return FRAMES.store.size;
}

void fix_size(std::uint64_t generation, const frame::Frame& made) {
  std::lock_guard lock(FRAMES.mutex);
  if (FRAMES.store.generation == generation && !FRAMES.store.size)
    FRAMES.store.size = frame::PixelSize{made.width, made.height};
}

}  // namespace

Finished Picture::frame() {
  if (!shot) {
    if (finished) return *finished;
    return std::unexpected(frame::CaptureError{Kind::Failed, "the frame was never grabbed"});
  }
  const std::vector<Rect> typed_into = std::exchange(typed, {});
  std::optional<Passwords> part = std::exchange(passwords, std::nullopt);
  Shot taken = std::move(*shot);
  shot.reset();

  finished = [&]() -> Finished {
    if (!taken) return std::unexpected(taken.error());
    if (!part || part->walks.empty()) return failed(Kind::NotRedacted);
    const auto s = services_seam().get();
    const auto deadline = base::clock::Deadline::after(*clock_seam().get(), kWalksWait);
    // The text is read while the walks are still answering: the reading needs none of their
    // rectangles. A picture that cannot be made is not read.
    std::optional<ocr::Answer> lines;
    if (all_asked(*part)) {
      lines = s->read_text(*taken);
      trace.read = Trace::now();
    }
    auto walked = await_walks(std::move(*part), deadline);
    trace.walked = Trace::now();
    if (!walked) return std::unexpected(walked.error());
    if (!lines || !*lines) return failed(Kind::NotRedacted);
    auto redacted = s->redact(std::move(*taken), std::move(**lines), walked->secure, unblurred::IN_FORCE.load());
    if (!redacted) return failed(Kind::NotRedacted);
    trace.redacted = Trace::now();
    seen = naming::Seen::of(redacted->take_text(), *walked, typed_into);
    auto made = std::move(*redacted).padded_to(size_for(generation)).encode();
    trace.encoded = Trace::now();
    if (made) fix_size(generation, *made);
    return made;
  }();
  budget.reset();
  return *finished;
}

void Picture::fill_also(const std::vector<Rect>& rects) {
  if (passwords) passwords->rects.insert(passwords->rects.end(), rects.begin(), rects.end());
}

}  // namespace recorder_core::capture::step
