#include <gtest/gtest.h>

#include <cmath>

#include "base/testing/expected.hpp"
#include "recorder_core/session/manifest.hpp"

namespace recorder_core::session::manifest {
namespace {

using base::testing::HoldsValue;

draft::DraftStep draft_step(std::uint64_t seq, const char* frame) {
  draft::DraftStep d;
  d.index = seq - 1;
  d.seq = seq;
  d.captured_at_ms = 1000 + seq;
  d.frame_file = std::filesystem::path("/sessions/abc") / frame;
  d.frame.pixel_width = 800;
  d.frame.pixel_height = 600;
  d.frame.scale = 2;
  d.frame.area = capture::element::Rect{0.001, 0, 1440, 900};
  d.wording.title = "Click OK";
  d.wording.app.name = "Mail";
  d.wording.app.bundle_id = "";
  d.wording.app.version = "16.0";
  d.click_x = 10;
  d.click_y = 20;
  d.geometry.clickX = 1.5;
  d.geometry.clickY = 2.5;
  return d;
}

TEST(ManifestOf, DisplaysAccountingAndVersion) {
  Facts facts;
  facts.appVersion = "1.5.1";
  facts.startedAt = 5;
  facts.steps = {draft_step(1, "step-000001.webp"), draft_step(2, "step-000002.webp")};
  facts.steps[1].frame.area.x = 0.004;  // differs only beyond the hundredths
  facts.removed = {3};
  facts.dropped = 2;
  facts.droppedBy.behind = 2;
  auto m = Manifest::of(facts);
  EXPECT_EQ(m.v, 1u);
  ASSERT_EQ(m.recording.displays.size(), 1u);
  EXPECT_EQ(m.recording.displays[0], (Display{0, 0, 1440, 900, 2}));
  EXPECT_EQ(m.steps[1].display, 0u);
  EXPECT_EQ(m.recording.accounting, (Accounting{3, 2, facts.droppedBy, 0}));
  EXPECT_EQ(m.steps[0].frame.file, "step-000001.webp");
  EXPECT_EQ(m.steps[0].app, (StepApp{"Mail", std::nullopt, "16.0"}));
  EXPECT_TRUE(parse(*m.to_bytes(std::nullopt)));

  facts.steps[1].frame.area.x = 0.125;
  facts.steps[1].frame.scale = std::nextafter(2.0, 3.0);
  m = Manifest::of(facts);
  ASSERT_EQ(m.recording.displays.size(), 2u);
  EXPECT_EQ(m.recording.displays[1].x, 0.13);

  facts.steps[1].frame_file = "/sessions/abc/step-000002-covered-1.webp";
  EXPECT_EQ(Manifest::of(facts).v, 2u);
  facts.steps[0].wording.action = capture::title::Action::key;
  EXPECT_EQ(Manifest::of(facts).v, 3u);
}

TEST(ManifestOf, StepsStayWritable) {
  auto d = draft_step(1, "step-000001.webp");
  d.click_x = std::nan("");
  d.frame.scale = INFINITY;
  d.frame.boxes = std::vector<capture::redact::Mark>{};
  capture::element::ElementInfo e;
  e.role = "AXButton";
  e.bounds = capture::element::Rect{std::nan(""), 0, 1, 1};
  e.surface = capture::element::Surface::dialog;
  e.switched = capture::element::SwitchState::off;
  d.element = e;
  const Step s = step_of(d, 4);
  EXPECT_EQ(s.click, (Point{0, 20}));
  EXPECT_EQ(s.frame.scale, 0.0);
  EXPECT_TRUE(s.redacted);
  EXPECT_EQ(s.display, 4u);
  EXPECT_EQ(s.element->surface, "dialog");
  EXPECT_EQ(s.element->switched, false);
  const auto back = base::json::read<Step>(base::json::to_value(s));
  ASSERT_THAT(back, HoldsValue());
  EXPECT_FALSE(back->element->bounds);
  EXPECT_TRUE(back->redactions.empty());
  EXPECT_TRUE(base::json::to_value(s).contains("redactions"));
}

TEST(ManifestVersion, ByWhatTheStepsUse) {
  Step base;
  base.frame.file = "step-000001.webp";
  Step covered = base;
  covered.frame.file = "step-000001-covered-0.webp";
  Step key = base;
  key.action = Verb::key;
  EXPECT_EQ(version_of({base}), 1u);
  EXPECT_EQ(version_of({base, covered}), 2u);
  EXPECT_EQ(version_of({covered, key}), 3u);
  EXPECT_EQ(version_of({key}), 3u);
}

TEST(ManifestDisplays, RoundingToHundredths) {
  struct Case {
    double in;
    double out;
  };
  for (auto c : std::vector<Case>{{0.125, 0.13}, {-0.125, -0.13}, {1.004, 1.0}, {2.5, 2.5}}) {
    EXPECT_EQ(hundredths(c.in), c.out) << c.in;
  }
  EXPECT_EQ(hundredths(std::numeric_limits<double>::infinity()), 0.0);
  EXPECT_EQ(display_entry(0.001, 0, 10, 10, std::nan("")).scale, 0.0);
  EXPECT_EQ(display_entry(0.001, 0, 10, 10, 2), display_entry(0.004, 0, 10, 10, 2));
  EXPECT_NE(display_entry(0, 0, 10, 10, 2), display_entry(0, 0, 10, 10, std::nextafter(2.0, 3.0)));
}

}  // namespace
}  // namespace recorder_core::session::manifest
