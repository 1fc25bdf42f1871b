// The redactor over the real engine, on one frame drawn at test time (each read costs seconds).
#include <gtest/gtest.h>

#include <atomic>

#include "base/clock.hpp"
#include "recorder_core/capture/ocr/internal/drawn.hpp"
#include "recorder_core/capture/ocr/service.hpp"
#include "recorder_core/capture/redact/redacted.hpp"

namespace recorder_core::capture::redact {
namespace {

// A worker of its own on a clock that stands still: a busy machine slows the engine, never
// the answer.
class OwnWorker final : public ocr::TextRecognizer {
 public:
  ocr::Answer read(ocr::Image image, ocr::Ranges ranges) const override { return service_.read(image, ranges); }

 private:
  base::clock::VirtualClock clock_;
  std::atomic<bool> warmed_ = false;
  mutable ocr::Service service_{{.engine = ocr::platform::tesseract, .clock = &clock_, .warmed = &warmed_}};
};

TEST(RedactTesseract, CoversADrawnAddress) {
  ocr::drawn::Canvas canvas(1440, 900);
  const std::string text = "Contact: jweber@example.com";
  const ocr::PixelRect address = canvas.write(text, 40, 80, 18, text.find("jweber"));
  canvas.write("Nothing else here", 40, 400, 18);

  frame::Grabbed grabbed;
  grabbed.pixels = canvas.rgba();
  grabbed.width = 1440;
  grabbed.height = 900;
  grabbed.bounds = {0, 0, 1440, 900};
  const OwnWorker worker;
  auto got = redact(std::move(grabbed), {}, {}, std::nullopt, worker);
  ASSERT_TRUE(got) << code(got.error());

  bool covered = false;
  for (const Mark& m : got->marks)
    covered = covered || (m.kind == MarkKind::email && m.x <= address.x && m.y <= address.y &&
                          m.x + m.width >= address.x + address.width && m.y + m.height >= address.y + address.height);
  EXPECT_TRUE(covered) << "the address drawn at " << address.x << "," << address.y << " " << address.width << "x"
                       << address.height;
  // What was drawn there is blurred away: no pixel of the address is as dark as its ink.
  int darkest = 255;
  for (auto y = std::uint32_t(address.y); y < std::uint32_t(address.y + address.height); ++y)
    for (auto x = std::uint32_t(address.x); x < std::uint32_t(address.x + address.width); ++x)
      darkest = std::min<int>(darkest, got->frame.pixels[(std::size_t{y} * 1440 + x) * 4]);
  EXPECT_GT(darkest, 100);
}

}  // namespace
}  // namespace recorder_core::capture::redact
