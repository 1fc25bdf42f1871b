// Guides leaving the library whole, and archive guides coming in: mapped onto manifest steps,
// their frames encoded again, filed under the id they bring where they can.
#include "recorder_core/session/exchange.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "base/testing/scratch.hpp"
#include "recorder_core/session/manifest/reading.hpp"
#include "recorder_core/session/store/filing.hpp"
#include "recorder_core/session/store/holds.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "recorder_core/session/testing/guides.hpp"

namespace recorder_core::session::exchange {
namespace {

namespace fsys = std::filesystem;
namespace guides = testing;
using extras::Note;
using extras::NoteKind;

std::string id_of(char c) { return std::string(32, c); }

IncomingFrame frame_of(std::string bytes, std::uint32_t width, std::uint32_t height) {
  return IncomingFrame{std::make_shared<const std::string>(std::move(bytes)), width, height};
}

IncomingStep step_titled(std::string title, std::uint32_t width = 2, std::uint32_t height = 2) {
  IncomingStep s;
  s.title = std::move(title);
  s.frame = IncomingFrame{nullptr, width, height};
  return s;
}

// A guide whose frames are real 2×2 pictures.
Incoming framed(std::vector<IncomingStep> steps) {
  Incoming g;
  g.title = "Pay an invoice";
  for (IncomingStep& s : steps) s.frame = frame_of(guides::webp_2x2(), 2, 2);
  g.steps = std::move(steps);
  return g;
}

const manifest::Step& at(const manifest::Manifest& m, std::size_t i) { return m.steps.at(i); }

TEST(IncomingManifest, EachIncomingValueIsCleanedAsItIsMapped) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* meaning;
    std::function<void(IncomingStep&)> change;
    std::function<void(const manifest::Step&)> check;
  };
  const std::vector<Case> cases = {
      {"a click outside the frame is clamped into it",
       [](IncomingStep& s) { s.click_x = 150, s.click_y = -3; },
       [](const manifest::Step& s) {
         EXPECT_EQ(s.clickX, 100);
         EXPECT_EQ(s.clickY, 0);
         EXPECT_EQ(s.click, (manifest::Point{1440, 0}));
         EXPECT_EQ(s.marker, (manifest::Pixel{1440, 0}));
       }},
      {"a click that is no number is 0",
       [=](IncomingStep& s) { s.click_x = nan, s.click_y = inf; },
       [](const manifest::Step& s) {
         EXPECT_EQ(s.clickX, 0);
         EXPECT_EQ(s.clickY, 0);
       }},
      {"a rectangle past the right edge is cut to it",
       [](IncomingStep& s) { s.target_rect = Percent{90, 10, 20, 5}; },
       [](const manifest::Step& s) { EXPECT_EQ(s.targetRect, (manifest::PercentBox{90, 10, 10, 5})); }},
      {"a rectangle at the right edge has no width and is dropped",
       [](IncomingStep& s) { s.target_rect = Percent{100, 10, 20, 5}; },
       [](const manifest::Step& s) { EXPECT_FALSE(s.targetRect); }},
      {"a rectangle value that is no number is 0 before the clamps",
       [=](IncomingStep& s) { s.zoom_region = Percent{nan, 10, 20, 5}, s.target_rect = Percent{10, 10, nan, 5}; },
       [](const manifest::Step& s) {
         EXPECT_EQ(s.zoomRegion, (manifest::PercentBox{0, 10, 20, 5}));
         EXPECT_FALSE(s.targetRect) << "no width";
       }},
      {"a blank title is the empty string, with no rename",
       [](IncomingStep& s) { s.title = " \t "; },
       [](const manifest::Step& s) {
         EXPECT_EQ(s.title, "");
         EXPECT_FALSE(s.rename);
       }},
      {"a title is cleaned and kept as the rename too",
       [](IncomingStep& s) { s.title = "  Open   Orders "; },
       [](const manifest::Step& s) {
         EXPECT_EQ(s.title, "Open Orders");
         EXPECT_EQ(s.rename, "Open Orders");
       }},
      {"more than eight notes are none",
       [](IncomingStep& s) { s.notes.assign(9, Note{NoteKind::tip, "Mind the total"}); },
       [](const manifest::Step& s) { EXPECT_TRUE(s.notes.empty()); }},
      {"notes are cleaned, blank ones dropped",
       [](IncomingStep& s) { s.notes = {{NoteKind::warning, "  Mind  it "}, {NoteKind::tip, "  "}}; },
       [](const manifest::Step& s) { EXPECT_EQ(s.notes, (std::vector<Note>{{NoteKind::warning, "Mind it"}})); }},
      {"more than fifty annotations are none",
       [](IncomingStep& s) { s.annotations.assign(51, extras::Callout{"c", 0, 5, 5, "here"}); },
       [](const manifest::Step& s) { EXPECT_TRUE(s.annotations.empty()); }},
      {"a control becomes the element, cleaned",
       [](IncomingStep& s) {
         s.control = IncomingControl{" button ", {"Reply", " ", "Forward"}, "Send", std::nullopt, "sheet",
                                     std::nullopt, " ", true};
       },
       [](const manifest::Step& s) {
         ASSERT_TRUE(s.element);
         EXPECT_EQ(s.element->role, "button");
         EXPECT_EQ(s.element->siblings, (std::vector<std::string>{"Reply", "Forward"}));
         EXPECT_EQ(s.element->name, "Send");
         EXPECT_EQ(s.element->surface, "sheet");
         EXPECT_FALSE(s.element->near);
         EXPECT_EQ(s.element->switched, true);
         EXPECT_FALSE(s.element->secure);
         EXPECT_TRUE(s.accessibilityGranted);
       }},
      {"a control without a role is no element, though one was read",
       [](IncomingStep& s) { s.control = IncomingControl{"  "}; },
       [](const manifest::Step& s) {
         EXPECT_FALSE(s.element);
         EXPECT_TRUE(s.accessibilityGranted);
       }},
      {"an app without a name is none",
       [](IncomingStep& s) { s.app_name = " ", s.app_key = "org.example.Mail"; },
       [](const manifest::Step& s) { EXPECT_FALSE(s.app); }},
      {"an app with a blank key keeps its name",
       [](IncomingStep& s) { s.app_name = "Mail", s.app_key = ""; },
       [](const manifest::Step& s) { EXPECT_EQ(s.app, (manifest::StepApp{"Mail", std::nullopt, std::nullopt})); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    Incoming g;
    g.steps.push_back(step_titled("Open Orders", 1440, 900));
    c.change(g.steps[0]);
    const manifest::Manifest m = manifest_of(g, 1000);
    const manifest::Step& s = at(m, 0);
    c.check(s);
    EXPECT_TRUE(s.redacted);
    EXPECT_EQ(s.frame, (manifest::FrameFile{"step-000001.webp", 1440, 900, 1, {}}));
  }
}

TEST(IncomingManifest, DisplaysAndNumbersFollowTheSteps) {
  Incoming g;
  g.title = "   ";
  g.zoom_enabled = false;
  g.steps = {step_titled("a", 1440, 900), step_titled("b", 1440, 900), step_titled("c", 2880, 1800)};
  g.steps[0].texts = {{"First"}, {"  "}};  // the second has no title and is dropped
  g.steps[2].texts = {{"Last", {}, std::nullopt, extras::Link{"Files", "ftp://example.com/f"}, "t-own"}};
  const manifest::Manifest m = manifest_of(g, 5000);
  std::vector<std::uint64_t> displays, seqs, captured;
  for (const auto& s : m.steps) displays.push_back(s.display), seqs.push_back(s.seq), captured.push_back(s.capturedAt);
  EXPECT_EQ(displays, (std::vector<std::uint64_t>{0, 0, 1}));
  EXPECT_EQ(seqs, (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(captured, (std::vector<std::uint64_t>{5000, 5001, 5002}));
  EXPECT_EQ(m.recording.displays,
            (std::vector<manifest::Display>{{0, 0, 1440, 900, 1}, {0, 0, 2880, 1800, 1}}));
  ASSERT_EQ(at(m, 0).after.size(), 1u);
  EXPECT_EQ(at(m, 0).after[0].seq, 4u);
  ASSERT_EQ(at(m, 2).after.size(), 1u);
  EXPECT_EQ(at(m, 2).after[0].seq, 6u) << "the dropped text step kept its number";
  EXPECT_FALSE(at(m, 2).after[0].link) << "a link that opens neither web nor mail is dropped";
  EXPECT_EQ(at(m, 2).after[0].uid, "t-own");
  EXPECT_FALSE(m.recording.title);
  EXPECT_FALSE(m.recording.zoomEnabled);
  EXPECT_EQ(m.recording.startedAt, 5000u);
  EXPECT_EQ(m.recording.accounting.captured, 3u);
  EXPECT_TRUE(m.check());
}

TEST(PrepareIncoming, AReadyGuideCarriesFramesRepairsCollectionAndUids) {
  Incoming g = framed({step_titled("Open Orders"), step_titled("Save"), step_titled("Close")});
  g.id = id_of('a');
  g.collection = "Finance";
  g.steps[0].uid = "u-one";
  g.steps[1].repair = base::json::Value{{"way", "menu"}};
  g.steps[2].repair = base::json::Value("not an object");
  g.steps[0].texts = {{"Check the total", {}, std::nullopt, std::nullopt, "t-kept"}};

  auto p = prepare_incoming(g, 1700000000000);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->id, id_of('a'));
  ASSERT_EQ(p->frames.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(p->frames[i].first, i + 1);
    EXPECT_FALSE(p->frames[i].second.empty());
  }
  auto loaded = manifest::parse(p->manifest);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->manifest.recording.title, "Pay an invoice");
  EXPECT_EQ(manifest::Kept::collection(loaded->json), "Finance");
  const auto repairs = manifest::repairs(p->manifest);
  ASSERT_EQ(repairs.size(), 1u) << "a repair that is not an object is left out";
  EXPECT_EQ(repairs[0], (std::pair<std::uint64_t, manifest::Value>{2, {{"way", "menu"}}}));
  const auto uids = manifest::uids(p->manifest);
  ASSERT_EQ(uids.size(), 4u);
  EXPECT_EQ(uids[0], (std::pair<std::uint64_t, std::string>{1, "u-one"}));
  EXPECT_EQ(uids[1], (std::pair<std::uint64_t, std::string>{4, "t-kept"}));
  for (std::size_t i : {2, 3}) EXPECT_TRUE(store::is_id(uids[i].second)) << "a new uid for a step without";
}

TEST(PrepareIncoming, AFrameThatCannotBeUsedNamesItsPosition) {
  struct Case {
    const char* meaning;
    IncomingFrame frame;
  };
  const std::vector<Case> cases = {
      {"a side of 16384 pixels", frame_of(guides::webp_2x2(), 16384, 2)},
      {"a size unlike the decoded picture", frame_of(guides::webp_2x2(), 3, 2)},
      {"bytes that are not WebP", frame_of("not a picture", 2, 2)},
      {"no bytes at all", IncomingFrame{nullptr, 2, 2}},
  };
  for (const Case& c : cases) {
    Incoming g = framed({step_titled("a"), step_titled("b"), step_titled("c")});
    g.steps[1].frame = c.frame;
    auto p = prepare_incoming(g, 0);
    ASSERT_FALSE(p) << c.meaning;
    EXPECT_EQ(p.error(), (IncomingError{IncomingError::Kind::frame, 1})) << c.meaning;
  }
  EXPECT_EQ(prepare_incoming(Incoming{}, 0).error().kind, IncomingError::Kind::noSteps);
}

class Filing : public guides::LibraryRootTest {
 protected:
  std::optional<std::string> title_in(const fsys::path& r, const std::string& id) {
    auto held = store::guide_held(r, id);
    if (!held || !std::holds_alternative<store::Readable>(*held)) return std::nullopt;
    return std::get<store::Readable>(*held).manifest.recording.title;
  }
};

TEST_F(Filing, TheGuideKeepsItsIdWhereItCan) {
  const std::string taken = id_of('b');
  struct Case {
    const char* meaning;
    std::optional<std::string> id;
    bool replace;
    bool kept;   // filed under the id it brought
    std::size_t guides;  // in the root afterwards
  };
  const std::vector<Case> cases = {
      {"no id: a random one", std::nullopt, false, false, 2},
      {"not an id: a random one", "../" + id_of('c').substr(3), false, false, 2},
      {"a free id is kept", id_of('c'), false, true, 2},
      {"a taken id with replace: replaced in place", taken, true, true, 1},
      {"a taken id without replace: both stay", taken, false, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    fsys::remove_all(root);
    fsys::create_directories(root);
    guides::file_guide(root, {.id = taken, .title = "Kept here"});
    Incoming g = framed({step_titled("Open Orders")});
    g.id = c.id;
    auto id = file_incoming(root, g, 0, c.replace);
    ASSERT_TRUE(id);
    EXPECT_TRUE(store::is_id(*id));
    EXPECT_EQ(*id == c.id, c.kept);
    EXPECT_EQ(title_in(root, *id), "Pay an invoice");
    EXPECT_EQ(store::guides_in(root).size(), c.guides);
    if (!c.replace) {
      EXPECT_EQ(title_in(root, taken), "Kept here");
    }
  }
  // The same guide filed into another library keeps its id there.
  const fsys::path other = dir_ / "other" / "library.noindex";
  Incoming g = framed({step_titled("Open Orders")});
  g.id = taken;
  EXPECT_EQ(file_incoming(other, g, 0, false), taken);
  EXPECT_TRUE(fsys::is_regular_file(other / taken / "manifest.json"));
  EXPECT_TRUE(fsys::is_regular_file(other / taken / "step-000001.webp"));
}

TEST_F(Filing, AFilingThatFailsLeavesNothingInTheRoot) {
  base::files::HookedFs hooked([&](base::files::Op op, std::string_view path) {
    return op == base::files::Op::rename && path.find(".incoming-") != std::string_view::npos ? EIO : 0;
  });
  auto scoped = base::files::fs_seam().scoped(hooked);
  auto id = file_incoming(root, framed({step_titled("Open Orders")}), 0, false);
  ASSERT_FALSE(id);
  EXPECT_EQ(id.error().kind, IncomingError::Kind::notWritten);
  for (const std::string& name : base::test_files::names_in(root))
    EXPECT_FALSE(store::is_id(name) || name.starts_with(".incoming-")) << name;
}

class Leaving : public Filing {};

TEST_F(Leaving, AGuideGoesOutWholeWithItsRepairsAndCollection) {
  guides::file_guide(root, {.id = id_of('a'), .steps = {"Open", "Save", "Close"},
                            .collection = std::string(70, 'c')});
  ASSERT_TRUE(store::repair_guide_step(root, id_of('a'), 2, {{"way", "menu"}}));
  auto out = outgoing(root, id_of('a'));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->title, "Onboarding");
  ASSERT_EQ(out->steps.size(), 3u);
  EXPECT_EQ(out->repairs, (std::vector<std::optional<base::json::Value>>{
                              std::nullopt, base::json::Value{{"way", "menu"}}, std::nullopt}));
  EXPECT_EQ(out->collection, std::string(63, 'c') + "…");
  ASSERT_TRUE(out->system);
  EXPECT_EQ(out->system->os, "macos");
  EXPECT_TRUE(out->zoom_enabled);
  EXPECT_EQ(out->steps[1].frame_file, root / id_of('a') / "step-000002.webp");
}

TEST_F(Leaving, AGuideThatCannotGoOutWholeIsNone) {
  struct Case {
    const char* meaning;
    std::function<void(const fsys::path& folder, manifest::Manifest& m)> change;
  };
  const std::vector<Case> cases = {
      {"a step never redacted", [](const fsys::path&, manifest::Manifest& m) { m.steps[0].redacted = false; }},
      {"a frame file deleted", [](const fsys::path& folder, manifest::Manifest&) { fsys::remove(folder / "step-000002.webp"); }},
      {"a discarded guide",
       [](const fsys::path&, manifest::Manifest& m) { m.recording.end = manifest::End{manifest::End::How::discarded}; }},
  };
  for (const Case& c : cases) {
    fsys::remove_all(root / id_of('a'));
    const guides::Guide guide{.id = id_of('a'), .steps = {"Open", "Save", "Close"}};
    manifest::Manifest m = guides::manifest_of(guide);
    const fsys::path folder = root / id_of('a');
    c.change(folder, m);
    guides::file_guide(root, guide, m);
    c.change(folder, m);
    EXPECT_FALSE(outgoing(root, id_of('a'))) << c.meaning;
  }
  EXPECT_FALSE(outgoing(root, id_of('f'))) << "no such guide";
  EXPECT_FALSE(outgoing(root, "../" + id_of('a'))) << "a name that is no id";
}

}  // namespace
}  // namespace recorder_core::session::exchange
