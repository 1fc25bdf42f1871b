#include <gtest/gtest.h>

#include "recorder_core/session/manifest.hpp"
#include "recorder_core/session/manifest/internal/test_fixture.hpp"

namespace recorder_core::session::manifest {
namespace {

using testing::edited;
using testing::kStep;

Step step_from(const std::string& text) {
  auto s = base::json::read<Step>(testing::json(text));
  EXPECT_TRUE(s) << text;
  return s ? *s : Step{};
}

const std::vector<Display> kTwo = {Display{0, 0, 1440, 900, 2}, Display{1440, 0, 1920, 1080, 1}};

TEST(ManifestReopen, FramePlaceScaleAndWords) {
  // Display 5 of 2 and a scale of 0: the frame's own place at scale 1.
  std::string text = edited(edited(std::string(kStep), "/display", "5"), "/frame/scale", "0");
  text = edited(text, "/detail", R"("Opens  the  menu")");
  text = edited(text, "/element", R"({"role": "AXButton", "surface": "window", "bounds": [0, 0, 40, 20]})");
  text = edited(text, "/app", R"({"name": "Mail", "key": "com.example.mail", "version": " 16.0 "})");
  const auto [r, edits] = reopen(step_from(text), kTwo, "/sessions/abc", "qxframe://localhost/x");
  EXPECT_EQ(r.display, (capture::element::Rect{-10, -20, 800, 600}));
  EXPECT_EQ(r.scale, 0.0);
  EXPECT_EQ(r.frame_file, std::filesystem::path("/sessions/abc/step-000001.webp"));
  EXPECT_EQ(r.frame_url, "qxframe://localhost/x");
  EXPECT_EQ(r.wording.description, "Opens the menu");
  EXPECT_EQ(r.wording.app.bundle_id, "com.example.mail");
  EXPECT_EQ(r.wording.app.version, "16.0");
  ASSERT_TRUE(r.element);
  EXPECT_EQ(r.element->surface, capture::element::Surface::neither);
  EXPECT_FALSE(r.boxes);
  EXPECT_EQ(r.input, capture::title::Input::press);
  // Without "clickX" the geometry is computed again: the click maps onto the stored marker.
  EXPECT_EQ(r.geometry.clickX, 2.5);
  EXPECT_EQ(r.geometry.clickY, 6.67);
  EXPECT_TRUE(edits.notes.empty());

  const auto [plain, none] = reopen(step_from(std::string(kStep)), kTwo, "/f", "");
  EXPECT_FALSE(plain.wording.description);
  EXPECT_EQ(plain.display, (capture::element::Rect{0, 0, 1440, 900}));
}

TEST(ManifestReopen, StoredGeometryAndEdits) {
  std::string text = edited(std::string(kStep), "/clickX", "50");
  text = edited(text, "/clickY", "50");
  text = edited(text, "/zoom", "false");
  text = edited(text, "/redacted", "true");
  text = edited(text, "/rename", R"("Mine")");
  text = edited(text, "/notes", R"([{"kind": "tip", "text": "Hi"}])");
  const auto [r, edits] = reopen(step_from(text), kTwo, "/f", "");
  EXPECT_EQ(r.geometry.clickX, 50.0);
  EXPECT_FALSE(r.geometry.zoom);
  EXPECT_TRUE(r.geometry.zoomRegion);  // computed around the click
  ASSERT_TRUE(r.boxes);
  EXPECT_TRUE(r.boxes->empty());
  EXPECT_EQ(edits.rename, "Mine");
  ASSERT_EQ(edits.notes.size(), 1u);

  const auto typed =
      reopen(step_from(edited(edited(text, "/action", R"("type")"), "/zoom", "null")), kTwo, "/f", "");
  EXPECT_FALSE(typed.first.geometry.zoomRegion);
  EXPECT_FALSE(typed.first.geometry.zoom);
  EXPECT_EQ(typed.first.input, capture::title::Input::typing);
}

}  // namespace
}  // namespace recorder_core::session::manifest
