#include "recorder_core/upload/wire.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>

#include "base/testing/expected.hpp"

namespace recorder_core::upload::wire {
namespace {

using base::testing::HoldsValue;

namespace json = base::json;
using capture::element::ElementInfo;
using capture::element::Surface;
using capture::element::SwitchState;
using capture::geometry::PctRect;
using capture::title::Action;
using session::draft::DraftStep;

const std::string kAgent = R"("captureAgent":"travoline-desktop/1.5.1 macos")";

// A click at (25.5, 40.25) with the control's rectangle, and nothing else known.
DraftStep click_step() {
  DraftStep s;
  s.wording.action = Action::click;
  s.wording.title = "Click Save";
  s.geometry.clickX = 25.5;
  s.geometry.clickY = 40.25;
  s.geometry.targetRect = PctRect{10, 20, 30, 40};
  return s;
}

ElementInfo control(std::optional<std::string> name, std::string role = "AXButton") {
  ElementInfo e;
  e.name = std::move(name);
  e.role = std::move(role);
  return e;
}

std::string repeat(std::string_view piece, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += piece;
  return s;
}

TEST(MetadataOf, FollowsTheStep) {
  struct Case {
    std::string meaning;
    std::function<void(DraftStep&)> setup;
    std::string expected;  // the members besides kind and captureAgent
  };
  const std::string click = R"("action":"click","clickX":25.5,"clickY":40.25,)"
                            R"("targetRect":{"x":10,"y":20,"width":30,"height":40})";
  const std::string twelve = R"(["s1","s2","s3","s4","s5","s6","s7","s8","s9","s10","s11","s12"])";
  const std::vector<Case> cases = {
      {"a click on Save inside a dialog, with its place",
       [&](DraftStep& s) {
         s.element = control("Save", "  AXButton \t");
         s.element->identifier = " save-button ";
         s.element->surface = Surface::dialog;
         s.element->context = {"Options", json::parse(twelve)->get<std::vector<std::string>>(), "Near text"};
       },
       click + R"(,"targetLabel":"Save","targetRole":"AXButton","targetIdentifier":"save-button",)"
               R"("context":{"surface":{"kind":"dialog"},"section":"Options",)"
               R"("siblings":["s1","s2","s3","s4","s5","s6","s7","s8"],"near":"Near text"})"},
      {"typing into a secure field named Password keeps only its surface",
       [](DraftStep& s) {
         s.wording.action = Action::type;
         s.element = control("Password", "AXTextField");
         s.element->secure = true;
         s.element->identifier = "pw";
         s.element->surface = Surface::dialog;
         s.element->switched = SwitchState::on;
         s.element->context = {"Sign in", {"User"}, "near"};
       },
       R"("action":"type","clickX":25.5,"clickY":40.25,"targetRect":{"x":10,"y":20,"width":30,"height":40},)"
       R"("targetLabel":"Password","fieldKind":"password","context":{"surface":{"kind":"dialog"}})"},
      {"typing into a secure field without a name",
       [](DraftStep& s) {
         s.wording.action = Action::type;
         s.element = control(std::nullopt, "AXTextField");
         s.element->secure = true;
       },
       R"("action":"type","clickX":25.5,"clickY":40.25,"targetRect":{"x":10,"y":20,"width":30,"height":40},)"
       R"("targetLabel":"password field","fieldKind":"password")"},
      {"typing into a field named Search",
       [](DraftStep& s) {
         s.wording.action = Action::type;
         s.element = control("Search", "AXTextField");
       },
       R"("action":"type","clickX":25.5,"clickY":40.25,"targetRect":{"x":10,"y":20,"width":30,"height":40},)"
       R"("targetLabel":"Search","typedText":"typed into Search","targetRole":"AXTextField")"},
      {"typing with no control under the click",
       [](DraftStep& s) {
         s.wording.action = Action::type;
         s.geometry.targetRect.reset();
       },
       R"("action":"type","clickX":25.5,"clickY":40.25,"typedText":"typed text")"},
      {"a key step keeps its label and its zoom, nothing of the place",
       [](DraftStep& s) {
         s.wording.action = Action::key;
         s.element = control("Edit");
         s.element->identifier = "edit";
         s.element->surface = Surface::menu;
         s.element->switched = SwitchState::on;
         s.element->context = {"Menu", {"Cut"}, std::nullopt};
         s.geometry.zoomRegion = PctRect{1, 2, 50, 50};
         s.geometry.zoom = true;
       },
       R"("action":"key","zoomRegion":{"x":1,"y":2,"width":50,"height":50},"zoom":true,"targetLabel":"Edit")"},
      {"no zoom is left out; the region still goes",
       [](DraftStep& s) {
         s.geometry.zoomRegion = PctRect{1, 2, 50, 50};
         s.geometry.zoom = false;
       },
       click + R"(,"zoomRegion":{"x":1,"y":2,"width":50,"height":50})"},
      {"a present empty name is a name", [](DraftStep& s) { s.element = control(""); },
       click + R"(,"targetLabel":"","targetRole":"AXButton")"},
      {"a name of 200 characters gives its first 160",
       [](DraftStep& s) { s.element = control(std::string(200, 'n')); },
       click + R"(,"targetLabel":")" + std::string(160, 'n') + R"(","targetRole":"AXButton")"},
      {"a name of 100 characters beyond the BMP gives 80 of them",
       [](DraftStep& s) { s.element = control(repeat("😀", 100)); },
       click + R"(,"targetLabel":")" + repeat("😀", 80) + R"(","targetRole":"AXButton")"},
      {"typed text is capped at 255",
       [](DraftStep& s) {
         s.wording.action = Action::type;
         s.element = control(std::string(250, 'f'), "AXTextField");
       },
       R"("action":"type","clickX":25.5,"clickY":40.25,"targetRect":{"x":10,"y":20,"width":30,"height":40},)"
       R"("targetLabel":")" +
           std::string(160, 'f') + R"(","typedText":"typed into )" + std::string(244, 'f') +
           R"(","targetRole":"AXTextField")"},
      {"a blank role and a blank identifier give neither",
       [](DraftStep& s) {
         s.element = control("OK", "   ");
         s.element->identifier = "  ";
       },
       click + R"(,"targetLabel":"OK")"},
      {"a long identifier and role are capped",
       [](DraftStep& s) {
         s.element = control(std::nullopt, std::string(70, 'r'));
         s.element->identifier = std::string(130, 'i');
       },
       click + R"(,"targetRole":")" + std::string(64, 'r') + R"(","targetIdentifier":")" +
           std::string(128, 'i') + R"(")"},
      {"a click that left a switch on",
       [](DraftStep& s) {
         s.element = control("Wi-Fi", "AXCheckBox");
         s.element->switched = SwitchState::on;
       },
       click + R"(,"targetLabel":"Wi-Fi","targetRole":"AXCheckBox","targetState":"on")"},
      {"a switch left off",
       [](DraftStep& s) {
         s.element = control("Wi-Fi", "AXCheckBox");
         s.element->switched = SwitchState::off;
       },
       click + R"(,"targetLabel":"Wi-Fi","targetRole":"AXCheckBox","targetState":"off")"},
      {"a switch whose state is unknown", [](DraftStep& s) { s.element = control("Wi-Fi", "AXCheckBox"); },
       click + R"(,"targetLabel":"Wi-Fi","targetRole":"AXCheckBox")"},
      {"an app with blanks and no bundle identifier",
       [](DraftStep& s) {
         s.wording.app.name = " Mail ";
         s.wording.app.version = "  ";
       },
       click + R"(,"app":{"kind":"app","key":"Mail","name":"Mail"})"},
      {"an app with its bundle identifier and version",
       [](DraftStep& s) {
         s.wording.app = {" Mail ", "com.example.mail", " 16.0 "};
       },
       click + R"(,"app":{"kind":"app","key":"com.example.mail","name":"Mail","version":"16.0"})"},
      {"a blank app name is no app",
       [](DraftStep& s) {
         s.wording.app = {" ", "com.example.mail", "1"};
       },
       click},
      {"an outcome window", [](DraftStep& s) { s.wording.opened = capture::outcome::Outcome::window; },
       click + R"(,"outcome":{"kind":"window"})"},
      {"the area of the frame is the window",
       [](DraftStep& s) {
         s.frame.area = {0, 0, 1440, 900};
       },
       click + R"(,"environment":{"window":{"width":1440,"height":900}})"},
      {"siblings alone make a context",
       [](DraftStep& s) {
         s.element = control(std::nullopt, "");
         s.element->context.siblings = {"A"};
       },
       click + R"(,"context":{"siblings":["A"]})"},
  };
  for (const Case& c : cases) {
    DraftStep s = click_step();
    c.setup(s);
    const auto expected = json::parse("{\"kind\":\"slideshow\"," + kAgent + "," + c.expected + "}");
    ASSERT_THAT(expected, HoldsValue()) << c.meaning;
    const json::Value got = metadata_of(s, std::nullopt);
    EXPECT_EQ(got, *expected) << c.meaning << "\n got " << json::write(got).value_or("?");
    EXPECT_EQ(json::write(got).value_or("").find("null"), std::string::npos) << c.meaning;
  }
}

TEST(MetadataOf, CarriesTheRecordingSystem) {
  DraftStep s = click_step();
  s.frame.area = {0, 0, 800.4, 600.5};
  const environment::System system{"macos", "14.5", environment::Theme::dark, "en_GB"};
  const json::Value m = metadata_of(s, system);
  EXPECT_EQ(m.at("environment"), *json::parse(R"({"os":{"name":"macos","version":"14.5"},
    "window":{"width":800,"height":601},"theme":"dark","language":"en-GB"})"));
}

TEST(MetadataOf, IsNullWhenItCannotBeWritten) {
  DraftStep s = click_step();
  s.element = control(std::string("bad \xff byte"));
  EXPECT_TRUE(metadata_of(s, std::nullopt).is_null());
}

TEST(GuideMetadata, PinnedBytes) {
  EXPECT_EQ(
      json::write(guide_metadata("1.5.1", false, true)).value(),
      R"({"bubbleTheme":"dark","captureAgent":"travoline-desktop/1.5.1 macos","pointerContrast":"dark",)"
      R"("pointerSize":"md","pointerStyle":"dot"})");
  EXPECT_EQ(
      json::write(guide_metadata("1.5.1", true, false)).value(),
      R"({"bubbleTheme":"light","captureAgent":"travoline-desktop/1.5.1 macos","pointerContrast":"light",)"
      R"("pointerSize":"md","pointerStyle":"dot","zoomEnabled":false})");
}

TEST(CaptureAgent, IsCappedAt120) {
  EXPECT_EQ(capture_agent("1.5.1"), "travoline-desktop/1.5.1 macos");
  EXPECT_EQ(capture_agent(std::string(200, '9')).size(), 120u);
}

TEST(Capped, CountsUtf16AndNeverSplits) {
  struct Case {
    std::string text;
    std::uint64_t max;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"abc", 2, "ab"},   {"ab😀d", 3, "ab"},                          // the emoji counts 2 and would make 4
      {"ab😀d", 4, "ab😀"}, {"abc", 0, ""},    {"  a  ", 10, "  a  "},  // nothing trimmed
      {"ééé", 2, "éé"},  // a BMP character counts 1 whatever its bytes
  };
  for (const Case& c : cases) EXPECT_EQ(capped(c.text, c.max), c.expected) << c.text << " by " << c.max;
}

TEST(TitleOf, TheUsersTitleEvenWhenEmpty) {
  DraftStep s = click_step();
  EXPECT_EQ(title_of(s), "Click Save");
  s.nameOverride = "";
  EXPECT_EQ(title_of(s), "");
  s.nameOverride = "Save the file";
  EXPECT_EQ(title_of(s), "Save the file");
}

TEST(BodyOf, DescriptionThenNotes) {
  using session::extras::Note;
  using session::extras::NoteKind;
  struct Case {
    std::string meaning;
    std::optional<std::string> generated;
    std::optional<std::string> given;
    std::vector<Note> notes;
    std::string expected;  // JSON text
  };
  const std::string tip_group =
      R"({"type":"infoboxGroup","content":[{"type":"infobox","attrs":{"variant":"tip","icon":"💡"},)"
      R"("content":[{"type":"paragraph","content":[{"type":"text","text":"Mind it"}]}]}]})";
  const std::vector<Case> cases = {
      {"an empty override hides the generated description", "Opens the file.", "", {}, "null"},
      {"nothing at all", std::nullopt, std::nullopt, {}, "null"},
      {"a blank override gives no paragraph", "Opens.", "   ", {}, "null"},
      {"the generated description",
       "Opens the file.",
       std::nullopt,
       {},
       R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"Opens the file."}]}]})"},
      {"the user's description over the generated",
       "Opens.",
       "Mine.",
       {},
       R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"Mine."}]}]})"},
      {"one tip and no description",
       std::nullopt,
       std::nullopt,
       {Note{NoteKind::tip, "Mind it"}},
       R"({"type":"doc","content":[)" + tip_group + "]}"},
      {"a blank note gives nothing", std::nullopt, std::nullopt, {Note{NoteKind::warning, "  "}}, "null"},
  };
  for (const Case& c : cases) {
    DraftStep s = click_step();
    s.wording.description = c.generated;
    s.descriptionOverride = c.given;
    s.notes = c.notes;
    const json::Value got = body_of(s);
    if (c.expected == "null") {
      EXPECT_TRUE(got.is_null()) << c.meaning;
    } else {
      EXPECT_EQ(got, *json::parse(c.expected)) << c.meaning << "\n got " << json::write(got).value_or("?");
    }
  }
}

class InZone {
 public:
  explicit InZone(const char* zone) {
    if (const char* was = std::getenv("TZ")) previous_ = was;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~InZone() {
    if (previous_)
      ::setenv("TZ", previous_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> previous_;
};

TEST(DefaultTitle, LocalTimeInEnglish) {
  struct Case {
    const char* zone;
    std::uint64_t ms;
    std::string title;
  };
  const std::vector<Case> cases = {
      {"UTC0", 1766673000000, "Recording, 25 Dec 2025, 14:30"},
      {"EST5", 1766691000999, "Recording, 25 Dec 2025, 14:30"},  // 19:30 UTC, milliseconds dropped
      {"UTC0", 1772528700000, "Recording, 3 Mar 2026, 09:05"},
      {"UTC0", 0, "Recording, 1 Jan 1970, 00:00"},
  };
  for (const Case& c : cases) {
    InZone zone(c.zone);
    EXPECT_EQ(default_title(c.ms), c.title) << c.zone << " " << c.ms;
  }
}

}  // namespace
}  // namespace recorder_core::upload::wire
