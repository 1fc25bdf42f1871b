#include "recorder_core/capture/step.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace recorder_core::capture::step {
namespace {

using redact::Mark;
using redact::MarkKind;

std::string written(const FrameRef& frame) {
  return base::json::write(base::json::to_ordered(Crossing::of(frame))).value();
}

TEST(Crossing, ListsOnlyTheBoxesDrawnByHandInPercentOfTheFrame) {
  FrameRef frame;
  frame.url = "qxframe://localhost/0123456789abcdef0123456789abcdef";
  frame.pixel_width = 1000;
  frame.pixel_height = 500;
  frame.scale = 2;
  frame.area = element::Rect{0, 0, 500, 250};
  struct Case {
    const char* why;
    std::optional<std::vector<Mark>> boxes;
    std::uint32_t width;
    std::string want_boxes;
  };
  const std::vector<Case> cases = {
      {"one box drawn by hand", std::vector{Mark{MarkKind::byHand, 100, 50, 50, 25}}, 1000,
       R"([{"x":10.0,"y":10.0,"width":5.0,"height":5.0}])"},
      {"found and settled boxes are not listed",
       std::vector{Mark{MarkKind::email, 0, 0, 10, 10}, Mark{MarkKind::settled, 0, 0, 10, 10},
                   Mark{MarkKind::byHand, 0, 250, 1000, 250}},
       1000, R"([{"x":0.0,"y":50.0,"width":100.0,"height":50.0}])"},
      {"no redaction result", std::nullopt, 1000, "[]"},
      {"redaction found nothing", std::vector<Mark>{}, 1000, "[]"},
      {"a width of 0 counts as 1", std::vector{Mark{MarkKind::byHand, 3, 0, 1, 0}}, 0,
       R"([{"x":300.0,"y":0.0,"width":100.0,"height":0.0}])"},
      {"the largest pixels do not wrap", std::vector{Mark{MarkKind::byHand, 4294967295u, 0, 0, 0}}, 1,
       R"([{"x":429496729500.0,"y":0.0,"width":0.0,"height":0.0}])"},
  };
  for (const auto& c : cases) {
    FrameRef f = frame;
    f.boxes = c.boxes;
    f.pixel_width = c.width;
    EXPECT_EQ(written(f), R"({"url":"qxframe://localhost/0123456789abcdef0123456789abcdef","pixelWidth":)" +
                              std::to_string(c.width) + R"(,"pixelHeight":500,"scale":2.0,"boxes":)" +
                              c.want_boxes + "}")
        << c.why;
  }
  frame.scale = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(written(frame),
            R"({"url":"qxframe://localhost/0123456789abcdef0123456789abcdef","pixelWidth":1000,)"
            R"("pixelHeight":500,"scale":null,"boxes":[]})");
}

}  // namespace
}  // namespace recorder_core::capture::step
