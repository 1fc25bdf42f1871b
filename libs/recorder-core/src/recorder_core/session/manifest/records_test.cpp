#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/testing/expected.hpp"
#include "recorder_core/session/manifest.hpp"
#include "recorder_core/session/manifest/internal/test_fixture.hpp"

namespace recorder_core::session::manifest {
namespace {

using base::testing::HoldsValue;
using testing::edited;
using testing::json;
using testing::manifest_text;

struct EditCase {
  std::string meaning;
  std::string pointer;
  std::optional<std::string_view> raw;  // none: the key removed
  bool reads;
};

TEST(ManifestRecords, DefaultsRefusalsAndWidths) {
  const std::string base = manifest_text();
  const std::vector<EditCase> cases = {
      {"no zoomEnabled", "/recording/zoomEnabled", std::nullopt, true},
      {"no endedAt", "/recording/endedAt", std::nullopt, true},
      {"appVersion missing", "/recording/appVersion", std::nullopt, false},
      {"appVersion null", "/recording/appVersion", "null", false},
      {"startedAt missing", "/recording/startedAt", std::nullopt, false},
      {"displays missing", "/recording/displays", std::nullopt, false},
      {"accounting missing", "/recording/accounting", std::nullopt, false},
      {"startedAt -1", "/recording/startedAt", "-1", false},
      {"startedAt 1.5", "/recording/startedAt", "1.5", false},
      {"startedAt 2.0", "/recording/startedAt", "2.0", false},
      {"end null", "/recording/end", "null", true},
      {"stopped without because", "/recording/end", R"({"how": "stopped"})", false},
      {"how ended", "/recording/end", R"({"how": "ended"})", false},
      {"unknown reason", "/recording/end", R"({"how": "stopped", "because": "paused"})", true},
      {"finished with a reason", "/recording/end", R"({"how": "finished", "because": "diskFull"})", true},
      {"end as an array", "/recording/end", R"(["stopped", "diskFull"])", true},
      {"upload null", "/upload", "null", false},
      {"upload steps null", "/upload", R"({"steps": null})", false},
      {"upload empty", "/upload", "{}", true},
      {"upload empty array", "/upload", "[]", true},
      {"linked null", "/recording/linked", "null", true},
      {"linked without guideKind", "/recording/linked",
       R"({"server": "s", "workspace": "w", "workspaceName": "W", "guideId": "g", "guideTitle": "t"})",
       false},
      {"linked without recapture", "/recording/linked",
       R"({"server": "s", "workspace": "w", "workspaceName": "W", "guideId": "g", "guideTitle": "t",
           "guideKind": "k", "recapture": null})",
       true},
      {"recapture number beyond u32", "/recording/linked",
       R"(["s", "w", "W", "g", "t", "k", {"stepId": "a", "stepTitle": "b", "number": 4294967296}])", false},
      {"droppedBy partial", "/recording/accounting/droppedBy", R"({"behind": 3})", true},
      {"ignored missing", "/recording/accounting/ignored", std::nullopt, false},
      {"display scale integer", "/recording/displays/0/scale", "2", true},
      {"recording as six values", "/recording",
       R"(["1.5.1", 1000, null, null, [], {"captured": 1, "dropped": 0, "ignored": 0}])", true},
      {"recording as five values", "/recording", R"(["1.5.1", 1000, null, null, []])", false},
      {"recording as thirteen values", "/recording",
       R"(["1.5.1", 1000, null, null, [], [1, 0, {}, 0], null, true, [], false, null, null, 1])", false},
      {"system os missing", "/recording/system", R"({"osVersion": "14"})", false},
      {"unknown top-level key", "/collection", R"("Team")", true},
      {"step without redacted and lists", "/steps/0/redacted", std::nullopt, true},
      {"step without accessibilityGranted", "/steps/0/accessibilityGranted", std::nullopt, false},
      {"step without display", "/steps/0/display", std::nullopt, false},
      {"step without frame", "/steps/0/frame", std::nullopt, false},
      {"step title null", "/steps/0/title", "null", false},
      {"redactions null", "/steps/0/redactions", "null", false},
      {"notes null", "/steps/0/notes", "null", false},
      {"element null", "/steps/0/element", "null", true},
      {"app null", "/steps/0/app", "null", true},
      {"detail null", "/steps/0/detail", "null", true},
      {"siblings null", "/steps/0/element", R"({"role": "AXButton", "siblings": null})", false},
      {"element surface window", "/steps/0/element", R"({"role": "AXButton", "surface": "window"})", true},
      {"action drag", "/steps/0/action", R"("drag")", false},
      {"action as a one-key object", "/steps/0/action", R"({"type": null})", true},
      {"button middle", "/steps/0/kind/button", R"("middle")", false},
      {"count 2.0", "/steps/0/kind/count", "2.0", false},
      {"count -1", "/steps/0/kind/count", "-1", false},
      {"count beyond u32", "/steps/0/kind/count", "4294967296", false},
      {"index 1.5", "/steps/0/index", "1.5", false},
      {"clickX integer", "/steps/0/clickX", "12", true},
      {"inset missing", "/steps/0/frame/inset", std::nullopt, true},
      {"step uid and repair", "/steps/0/repair", R"({"by": "run"})", true},
      {"frame as four values", "/steps/0/frame", R"(["step-000001.webp", 800, 600, 2])", true},
      {"frame as three values", "/steps/0/frame", R"(["step-000001.webp", 800, 600])", false},
  };
  for (const auto& c : cases) {
    const auto text = edited(base, c.pointer, c.raw);
    EXPECT_EQ(parse(text).has_value(), c.reads) << c.meaning;
  }
}

TEST(ManifestRecords, ReadValues) {
  auto loaded =
      parse(edited(manifest_text(), "/recording/end", R"({"how": "stopped", "because": "paused"})"));
  ASSERT_TRUE(loaded);
  const auto& m = loaded->manifest;
  EXPECT_TRUE(m.recording.zoomEnabled);
  EXPECT_FALSE(m.recording.dataMasking);
  EXPECT_EQ(m.recording.end, (End{End::How::stopped, recording::EndReason::other}));
  EXPECT_EQ(m.upload, Upload{});
  EXPECT_EQ(m.steps.at(0).frame.inset, Offset{});
  EXPECT_EQ(m.steps.at(0).frame.scale, 2.0);
  EXPECT_FALSE(m.steps.at(0).redacted);

  auto drops =
      base::json::read<Accounting>(json(R"({"captured": 1, "dropped": 3, "droppedBy": {"behind": 3}, "ignored": 0})"));
  ASSERT_TRUE(drops);
  EXPECT_EQ(drops->droppedBy.behind, 3u);
  EXPECT_EQ(drops->droppedBy.asAdministrator, 0u);

  auto step =
      base::json::read<Step>(json(R"([0, 1, 5, "key", ["right", 2, [true, false, false, true]], "t", null, null, null,
                                  null, null, [1, 2], [3, 4], null, null, null, null, null,
                                  ["step-000001.webp", 1, 1, 1], 0, false])"));
  ASSERT_THAT(step, HoldsValue());
  EXPECT_EQ(step->action, Verb::key);
  EXPECT_EQ(step->kind.button, Side::right);
  EXPECT_TRUE(step->kind.modifiers.command);
  EXPECT_TRUE(step->redactions.empty());
  auto longer =
      json(R"([0, 1, 5, "key", ["right", 2, [true, false, false, true]], "t", null, null, null, null,
                         null, [1, 2], [3, 4], null, null, null, null, null, ["step-000001.webp", 1, 1, 1], 0,
                         false, false, [], null, null, [], [], [], 1])");
  EXPECT_FALSE(base::json::read<Step>(longer));
  longer.erase(longer.size() - 1);
  EXPECT_TRUE(base::json::read<Step>(longer));
  EXPECT_FALSE(base::json::read<Step>(json(R"([0, 1, 5, "key"])")));
}

TEST(ManifestRecords, ArrayFormCounts) {
  struct Case {
    const char* record;
    std::size_t least;
    std::size_t most;
    std::size_t got_least;
    std::size_t got_most;
  };
  auto counts = [](const char* name, std::size_t least, std::size_t most, const auto& fields) {
    return Case{name, least, most, fields.least(), fields.most()};
  };
  using base::json::fields_of;
  const Case cases[] = {
      counts("About", 6, 12, fields_of<About>()),
      counts("Display", 5, 5, fields_of<Display>()),
      counts("Accounting", 4, 4, fields_of<Accounting>()),
      counts("DropCounts", 0, 8, fields_of<recording::DropCounts>()),
      counts("Linked", 6, 7, fields_of<Linked>()),
      counts("Recapture", 3, 3, fields_of<Recapture>()),
      counts("Upload", 0, 7, fields_of<Upload>()),
      counts("Landed", 1, 3, fields_of<Landed>()),
      counts("Translated", 2, 2, fields_of<Translated>()),
      counts("Step", 21, 28, fields_of<Step>()),
      counts("StepApp", 2, 3, fields_of<StepApp>()),
      counts("Kind", 3, 3, fields_of<Kind>()),
      counts("Held", 4, 4, fields_of<Held>()),
      counts("Element", 3, 10, fields_of<Element>()),
      counts("Bounds", 4, 4, fields_of<Bounds>()),
      counts("PercentBox", 4, 4, fields_of<PercentBox>()),
      counts("Point", 2, 2, fields_of<Point>()),
      counts("Pixel", 2, 2, fields_of<Pixel>()),
      counts("FrameFile", 4, 5, fields_of<FrameFile>()),
      counts("Offset", 2, 2, fields_of<Offset>()),
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.got_least, c.least) << c.record;
    EXPECT_EQ(c.got_most, c.most) << c.record;
  }
  EXPECT_TRUE(parse(edited(manifest_text(), "/upload", R"(["s", "w"])"))) << "an upload cut short after any value";
}

TEST(ManifestRecords, CompactPagePayloads) {
  EXPECT_EQ(*base::json::write(base::json::to_ordered(Translated{"German", "Guide"})),
            R"({"language":"German","from":"Guide"})");
  EXPECT_EQ(*base::json::write(base::json::to_ordered(Unreadable::newer)), R"("newer")");
  EXPECT_EQ(*base::json::write(base::json::to_ordered(Unreadable::damaged)), R"("damaged")");
}

Manifest golden_manifest() {
  Manifest m;
  m.v = 1;
  m.recording.appVersion = "1.5.1";
  m.recording.startedAt = 1000;
  m.recording.displays = {Display{0, 0, 1440, 900, 2}};
  m.recording.accounting.captured = 1;
  m.recording.dataMasking = true;
  m.recording.linked = Linked{"s", "w", "W", "g", "T", "k", std::nullopt};
  m.upload.addedTo = "Team";
  Step s;
  s.seq = 1;
  s.title = "Click OK";
  s.frame = FrameFile{"step-000001.webp", 800, 600, 2, {}};
  s.redacted = true;
  m.steps = {s};
  return m;
}

TEST(ManifestRecords, GoldenPrint) {
  const auto bytes = golden_manifest().to_bytes(std::nullopt);
  ASSERT_TRUE(bytes);
  const std::string expected = R"({
  "recording": {
    "accounting": {
      "captured": 1,
      "dropped": 0,
      "droppedBy": {
        "afterStop": 0,
        "asAdministrator": 0,
        "behind": 0,
        "noScreenshot": 0,
        "notAllowed": 0,
        "notRedacted": 0,
        "notSaved": 0,
        "redactionBehind": 0
      },
      "ignored": 0
    },
    "appVersion": "1.5.1",
    "dataMasking": true,
    "displays": [
      {
        "height": 900.0,
        "scale": 2.0,
        "width": 1440.0,
        "x": 0.0,
        "y": 0.0
      }
    ],
    "end": null,
    "endedAt": null,
    "linked": {
      "guideId": "g",
      "guideKind": "k",
      "guideTitle": "T",
      "server": "s",
      "workspace": "w",
      "workspaceName": "W"
    },
    "startedAt": 1000,
    "system": null,
    "title": null,
    "unblurred": [],
    "zoomEnabled": true
  },
  "removed": [],
  "steps": [
    {
      "accessibilityGranted": false,
      "action": "click",
      "app": null,
      "bubble": null,
      "capturedAt": 0,
      "click": {
        "x": 0.0,
        "y": 0.0
      },
      "clickX": null,
      "clickY": null,
      "description": null,
      "detail": null,
      "display": 0,
      "element": null,
      "frame": {
        "file": "step-000001.webp",
        "inset": {
          "x": 0,
          "y": 0
        },
        "pixelHeight": 600,
        "pixelWidth": 800,
        "scale": 2.0
      },
      "index": 0,
      "kind": {
        "button": "left",
        "count": 1,
        "modifiers": {
          "command": false,
          "control": false,
          "option": false,
          "shift": false
        }
      },
      "marker": {
        "pixelX": 0.0,
        "pixelY": 0.0
      },
      "outcome": null,
      "redacted": true,
      "redactions": [],
      "rename": null,
      "seq": 1,
      "targetRect": null,
      "title": "Click OK",
      "zoom": null,
      "zoomRegion": null
    }
  ],
  "upload": {
    "addedTo": "Team",
    "guideId": null,
    "metadataWritten": false,
    "server": null,
    "steps": [],
    "workspace": null,
    "workspaceName": null
  },
  "v": 1
})";
  EXPECT_EQ(*bytes, expected);

  // Off and absent: the keys are left out.
  auto plain = golden_manifest();
  plain.recording.dataMasking = false;
  plain.recording.linked.reset();
  plain.upload.addedTo.reset();
  const auto v = json(*plain.to_bytes(std::nullopt));
  EXPECT_FALSE(v["recording"].contains("dataMasking"));
  EXPECT_FALSE(v["recording"].contains("linked"));
  EXPECT_FALSE(v["upload"].contains("addedTo"));
  EXPECT_FALSE(v["steps"][0].contains("notes"));
}

TEST(ManifestRecords, NonFiniteNumbersStayReadable) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto m = golden_manifest();
  Element e;
  e.role = "AXButton";
  e.bounds = Bounds{nan, 0, 10, 10};
  m.steps[0].element = e;
  m.steps[0].click = Point{nan, 5};
  m.steps[0].clickX = nan;
  m.steps[0].targetRect = PercentBox{1, 2, std::numeric_limits<double>::infinity(), 4};
  m.steps[0].frame.scale = nan;
  const auto bytes = m.to_bytes(std::nullopt);
  ASSERT_TRUE(bytes);
  auto back = parse(*bytes);
  ASSERT_TRUE(back);
  const auto& s = back->manifest.steps[0];
  EXPECT_FALSE(s.element->bounds);
  EXPECT_EQ(s.click, (Point{0, 5}));
  EXPECT_FALSE(s.clickX);
  EXPECT_FALSE(s.targetRect);
  EXPECT_EQ(s.frame.scale, 0.0);
}

TEST(ManifestRecords, InvalidTextIsWrittenWithReplacement) {
  auto m = golden_manifest();
  m.recording.title = std::string("bad \xff byte");
  const auto bytes = m.to_bytes(std::nullopt);
  ASSERT_TRUE(bytes);
  auto back = parse(*bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->manifest.recording.title, "bad \xEF\xBF\xBD byte");
}

}  // namespace
}  // namespace recorder_core::session::manifest
