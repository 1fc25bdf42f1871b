// The real engine on a frame drawn at test time. Kept to one frame: each read costs seconds.
#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <thread>

#include "recorder_core/capture/ocr/service.hpp"
#include "recorder_core/capture/ocr/internal/drawn.hpp"
#include "recorder_core/capture/pii.hpp"

namespace recorder_core::capture::ocr {
namespace {

bool near(const PixelRect& a, const PixelRect& b, double by) {
  return std::abs(a.x - b.x) <= by && std::abs(a.y - b.y) <= by && std::abs(a.x + a.width - b.x - b.width) <= by &&
         std::abs(a.y + a.height - b.y - b.height) <= by;
}

TEST(Tesseract, ReadsAFrameAndBoxesTheFindings) {
  // Near three corners, so that few tiles read each line more than once.
  drawn::Canvas frame(1440, 900);
  const std::string address_line = "Contact: jweber@example.com";
  const auto address = frame.write(address_line, 20, 60, 18, address_line.find("jweber"));
  frame.write("Call +49 30 1234567 today", 20, 870, 18);
  frame.write("Stra\u00DFenbahn", 1300, 40, 18);

  // A worker of its own: the process's may have been left warm by other tests.
  std::atomic<bool> warmed = false;
  Service service({.engine = platform::tesseract, .clock = &base::clock::system(), .warmed = &warmed});
  auto lines = service.read(frame.image(), pii::ranges);
  ASSERT_TRUE(lines) << code(lines.error());
  EXPECT_TRUE(warmed);

  // A tile that cuts the line reads only a part of it; the one that holds it whole must box
  // the address where it was drawn.
  bool boxed = false, german = false;
  for (const auto& line : *lines) {
    german = german || line.text.find("Stra\u00DFenbahn") != std::string::npos;
    auto found = pii::find(line.text);
    ASSERT_TRUE(found);
    ASSERT_EQ(line.boxes.size(), found->size());
    for (std::size_t i = 0; i < found->size(); ++i) {
      if ((*found)[i].kind == pii::FoundKind::Email && line.boxes[i] && near(*line.boxes[i], address, 3))
        boxed = true;
    }
  }
  EXPECT_TRUE(boxed) << "the address drawn at " << address.x << "," << address.y << " " << address.width << "x"
                     << address.height;
  EXPECT_TRUE(german);
}

TEST(Tesseract, ReadsOnItsOwnThreadAlone) {
  // Parallel loops over every core slow to a crawl on a busy machine; the worker reads alone.
  int threads = 0;
  std::thread worker([&] {
    auto engine = platform::tesseract();
    ASSERT_NE(engine, nullptr);
    threads = omp_get_max_threads();
  });
  worker.join();
  EXPECT_EQ(threads, 1);
}

}  // namespace
}  // namespace recorder_core::capture::ocr
