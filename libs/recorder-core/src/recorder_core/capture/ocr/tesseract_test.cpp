// The real engine on a frame drawn at test time. Kept to one frame: each read costs seconds.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iterator>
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

// The threads this process runs now.
std::size_t threads_now() {
  return std::size_t(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                   std::filesystem::directory_iterator()));
}

TEST(Tesseract, ReadsOnItsOwnThreadAlone) {
  // The recogniser's parallel loops ask for teams of their own size, whose idle threads spin
  // against the reading on a busy machine: a reading must start no thread.
  drawn::Canvas frame(640, 160);
  frame.write("Save draft", 20, 60, 18);
  std::size_t before = 0, after = 0;
  bool read = false;
  std::thread worker([&] {
    auto engine = platform::tesseract();
    ASSERT_NE(engine, nullptr);
    auto picture = platform::image_of(frame.image());
    ASSERT_TRUE(picture);
    before = threads_now();
    const auto regions = tiles(picture->width, picture->height);
    read = engine->read(*picture, regions).has_value();
    after = threads_now();
  });
  worker.join();
  EXPECT_TRUE(read);
  EXPECT_LE(after, before) << "threads started while reading";
}

}  // namespace
}  // namespace recorder_core::capture::ocr
