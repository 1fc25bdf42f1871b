#include "travoline_orlumo/pqz_import.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <stdexcept>

#include "base/testing/scratch.hpp"
#include "pqz/testing/archives.hpp"
#include "pqz/testing/fifo.hpp"
#include "recorder_core/session/exchange.hpp"
#include "recorder_core/session/store/holds.hpp"
#include "recorder_core/session/testing/guides.hpp"

namespace travoline_orlumo::pqz_import {
namespace {

using base::json::Value;
using libraries::Library;
using recorder_core::capture::outcome::Outcome;
using recorder_core::capture::title::Action;
using recorder_core::session::extras::Note;
using recorder_core::session::extras::NoteKind;
namespace environment = recorder_core::upload::environment;
namespace testing = pqz::testing;

const std::string kA(32, 'a');
const std::string kB(32, 'b');

pqz::doc::Step picture(std::string title, std::optional<Value> metadata = std::nullopt, std::string file = "f") {
  pqz::doc::Step s;
  s.step_type = "STANDARD";
  s.title = std::move(title);
  s.metadata = std::move(metadata);
  s.media = pqz::doc::Media{std::move(file), "image/webp", 10, 8, {}};
  return s;
}

pqz::doc::Step text(std::string title, std::optional<Value> metadata = std::nullopt) {
  pqz::doc::Step s;
  s.step_type = "STANDARD";
  s.title = std::move(title);
  s.metadata = std::move(metadata);
  return s;
}

pqz::doc::Guide guide(std::vector<pqz::doc::Step> steps, std::optional<Value> metadata = std::nullopt) {
  pqz::doc::Guide g;
  g.id = kA;
  g.title = "Send the report";
  g.kind = "SLIDESHOW";
  g.visibility = "private";
  g.metadata = std::move(metadata);
  g.steps = std::move(steps);
  return g;
}

std::optional<exchange::Incoming> imported(const pqz::doc::Guide& g) {
  std::map<std::string, std::string> held = {{"f", "frame"}, {"g", "other"}};
  Frames frames(held);
  return incoming_of(g, frames);
}

exchange::IncomingStep step_with(std::optional<Value> metadata) {
  auto g = imported(guide({picture("One", std::move(metadata))}));
  if (!g) throw std::runtime_error("no guide");
  return g->steps.at(0);
}

TEST(ImportStep, ReadsEachMetadataKey) {
  struct Case {
    std::string name;
    std::optional<Value> metadata;
    std::function<void(const exchange::IncomingStep&)> check;
  } cases[] = {
      {"no metadata: a click at the middle, nothing else", std::nullopt,
       [](const exchange::IncomingStep& s) {
         EXPECT_EQ(s.action, Action::click);
         EXPECT_EQ(s.click_x, 50);
         EXPECT_EQ(s.click_y, 50);
         EXPECT_FALSE(s.control || s.target_rect || s.zoom_region || s.uid || s.outcome || s.repair);
         EXPECT_EQ(s.zoom, false);
       }},
      {"actions", Value{{"action", "type"}}, [](const auto& s) { EXPECT_EQ(s.action, Action::type); }},
      {"a key chord", Value{{"action", "key"}}, [](const auto& s) { EXPECT_EQ(s.action, Action::key); }},
      {"another action is a click", Value{{"action", "drag"}}, [](const auto& s) { EXPECT_EQ(s.action, Action::click); }},
      {"click point as integer and fraction", Value{{"clickX", 12}, {"clickY", 7.5}},
       [](const auto& s) {
         EXPECT_EQ(s.click_x, 12);
         EXPECT_EQ(s.click_y, 7.5);
       }},
      {"a click point in a string reads as 50, out of range kept", Value{{"clickX", "12"}, {"clickY", 140}},
       [](const auto& s) {
         EXPECT_EQ(s.click_x, 50);
         EXPECT_EQ(s.click_y, 140);
       }},
      {"rectangles need four numbers", Value{{"targetRect", {{"x", 1}, {"y", 2}, {"width", 3}, {"height", 4.5}}},
                                             {"zoomRegion", {{"x", 1}, {"y", 2}, {"width", "3"}, {"height", 4}}}},
       [](const auto& s) {
         EXPECT_EQ(s.target_rect, (exchange::Percent{1, 2, 3, 4.5}));
         EXPECT_FALSE(s.zoom_region);
       }},
      {"zoom only as a boolean", Value{{"zoom", 1}}, [](const auto& s) { EXPECT_EQ(s.zoom, false); }},
      {"zoom on", Value{{"zoom", true}}, [](const auto& s) { EXPECT_EQ(s.zoom, true); }},
      {"app name and key", Value{{"app", {{"name", "Mail"}, {"key", 3}}}},
       [](const auto& s) {
         EXPECT_EQ(s.app_name, "Mail");
         EXPECT_FALSE(s.app_key);
       }},
      {"a control", Value{{"targetRole", "AXButton"}, {"targetLabel", "Send"}, {"targetIdentifier", "send"},
                          {"targetState", "on"},
                          {"context", {{"surface", {{"kind", "sheet"}}}, {"section", "Toolbar"},
                                       {"siblings", {"Reply", 3, "Forward"}}, {"near", "Subject"}}}},
       [](const auto& s) {
         ASSERT_TRUE(s.control);
         EXPECT_EQ(*s.control, (exchange::IncomingControl{"AXButton", {"Reply", "Forward"}, "Send", "send", "sheet",
                                                          "Toolbar", "Subject", true}));
       }},
      {"a state in capitals is unknown", Value{{"targetRole", "AXCheckBox"}, {"targetState", "ON"}},
       [](const auto& s) {
         ASSERT_TRUE(s.control);
         EXPECT_FALSE(s.control->switched);
       }},
      {"off", Value{{"targetRole", "AXCheckBox"}, {"targetState", "off"}},
       [](const auto& s) { EXPECT_EQ(s.control->switched, false); }},
      {"without a role no control is read", Value{{"targetRole", 5}, {"targetLabel", "Send"}},
       [](const auto& s) { EXPECT_FALSE(s.control); }},
      {"outcome by name", Value{{"outcome", {{"kind", "dialog"}}}},
       [](const auto& s) { EXPECT_EQ(s.outcome, Outcome::dialog); }},
      {"an unknown outcome is none", Value{{"outcome", {{"kind", "sheet"}}}},
       [](const auto& s) { EXPECT_FALSE(s.outcome); }},
      {"a repair object kept whole", Value{{"repair", {{"label", "Send"}, {"near", {1, 2}}}}},
       [](const auto& s) { EXPECT_EQ(s.repair, (Value{{"label", "Send"}, {"near", {1, 2}}})); }},
      {"a repair that is no object", Value{{"repair", "Send"}}, [](const auto& s) { EXPECT_FALSE(s.repair); }},
      {"a uid of 64 bytes", Value{{"stepUid", std::string(64, 'u')}},
       [](const auto& s) { EXPECT_EQ(s.uid, std::string(64, 'u')); }},
      {"a uid of 65 bytes is dropped", Value{{"stepUid", std::string(65, 'u')}},
       [](const auto& s) { EXPECT_FALSE(s.uid); }},
      {"an empty uid is dropped", Value{{"stepUid", ""}}, [](const auto& s) { EXPECT_FALSE(s.uid); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.check(step_with(c.metadata));
  }
}

Value paragraph(std::string text) {
  return Value{{"type", "paragraph"}, {"content", Value::array({Value{{"type", "text"}, {"text", text}}})}};
}
Value box(Value attrs, std::string text) {
  return Value{{"type", "infobox"}, {"attrs", std::move(attrs)}, {"content", Value::array({paragraph(text)})}};
}

TEST(ImportStep, BodyGivesDescriptionAndNotes) {
  const Value body = {{"type", "doc"},
                      {"content", Value::array({paragraph("Open"), paragraph("Save"),
                                                Value{{"type", "infoboxGroup"},
                                                      {"content", Value::array({box({{"variant", "warning"}}, " Careful "),
                                                                                box({{"variant", "note"}}, "Tip one"),
                                                                                box(Value::object(), "  "),
                                                                                box(nullptr, "Tip two")})}}})}};
  EXPECT_EQ(plain_text(body), "Open\nSave");
  EXPECT_EQ(notes_of(body), (std::vector<Note>{{NoteKind::warning, "Careful"}, {NoteKind::tip, "Tip one"},
                                                {NoteKind::tip, "Tip two"}}));
  // Boxes deeper than the top level are not notes, and add no text either.
  const Value nested = {{"type", "doc"},
                        {"content", Value::array({Value{{"type", "blockquote"},
                                                        {"content", Value::array({Value{
                                                                        {"type", "infoboxGroup"},
                                                                        {"content", Value::array({box({}, "Deep")})}}})}}})}};
  EXPECT_TRUE(notes_of(nested).empty());
  EXPECT_EQ(plain_text(nested), "");

  auto s = picture("One");
  s.body_richtext = body;
  auto g = imported(guide({s}));
  ASSERT_TRUE(g);
  EXPECT_EQ(g->steps[0].description, "Open\nSave");
  EXPECT_EQ(g->steps[0].notes.size(), 3u);
  s.body_richtext = Value{{"type", "doc"}, {"content", Value::array({paragraph("  ")})}};
  EXPECT_FALSE(imported(guide({s}))->steps[0].description) << "an empty text is no description";
}

TEST(ImportStep, AnnotationsReadBackAsTheStepsOwn) {
  auto s = picture("One");
  s.media->annotations = {pqz::doc::Callout{"c1", 1, 10, 20, "Here"},
                          pqz::doc::Rectangle{"r1", 1, 2, 30, 40, "Box", pqz::doc::RectangleVariant::outline},
                          pqz::doc::Arrow{"a1", 1, 2, 3, 4, "To"}};
  auto g = imported(guide({s}));
  ASSERT_TRUE(g);
  ASSERT_EQ(g->steps[0].annotations.size(), 3u) << "a rectangle's variant is not the step's to know";
  EXPECT_EQ(std::get<recorder_core::session::extras::Rectangle>(g->steps[0].annotations[1]).width, 30);

  s.media->annotations.assign(60, pqz::doc::Callout{"c", 1, 10, 20, ""});
  EXPECT_EQ(imported(guide({s}))->steps[0].annotations.size(), 60u) << "all kept while waiting";
}

TEST(ImportGuide, WalksTheStepsInOrder) {
  auto linked = text("Read more");
  linked.links = {pqz::doc::Link{"Docs", "https://example.com"}, pqz::doc::Link{"More", "https://example.org"}};
  linked.metadata = Value{{"kind", "slideshow"}, {"stepUid", "t1"}};
  auto g = imported(guide({text("Before anything"), picture("One"), linked, picture("Gone", std::nullopt, "missing"),
                           text("After the gone one"), picture("Two", std::nullopt, "g")}));
  ASSERT_TRUE(g);
  ASSERT_EQ(g->steps.size(), 2u);
  EXPECT_EQ(g->steps[0].title, "One");
  ASSERT_EQ(g->steps[0].texts.size(), 2u) << "a step whose frame is missing is dropped; its texts stay";
  EXPECT_EQ(g->steps[0].texts[0],
            (exchange::IncomingText{"Read more", {}, std::nullopt, recorder_core::session::extras::Link{"Docs", "https://example.com"}, "t1"}));
  EXPECT_EQ(g->steps[0].texts[1].title, "After the gone one");
  EXPECT_EQ(*g->steps[1].frame.bytes, "other");

  EXPECT_FALSE(imported(guide({text("Only text"), text("More text")}))) << "no picture step";
  EXPECT_FALSE(imported(guide({})));
}

TEST(ImportGuide, ReadsTheGuideLevelFields) {
  const Value mac = {{"environment", {{"os", {{"name", "macos"}, {"version", "14.4"}}}, {"theme", "dark"}, {"language", "de"}}}};
  const Value linux_env = {{"environment", {{"os", {{"name", "linux"}}}}}};
  struct Case {
    std::string name;
    pqz::doc::Guide guide;
    std::optional<std::string> collection;
    bool zoom_enabled;
    std::optional<environment::System> system;
  } cases[] = {
      {"no metadata", guide({picture("One")}), std::nullopt, true, std::nullopt},
      {"zoom off, a collection cleaned", guide({picture("One")}, Value{{"zoomEnabled", false}, {"collection", "  Q3   plans "}}),
       "Q3 plans", false, std::nullopt},
      {"zoom not a boolean, a blank collection", guide({picture("One")}, Value{{"zoomEnabled", 0}, {"collection", "   "}}),
       std::nullopt, true, std::nullopt},
      {"the first environment, from a dropped text step", guide({text("Lead", mac), picture("One", linux_env)}),
       std::nullopt, true, environment::System{"macos", "14.4", environment::Theme::dark, "de"}},
      {"a linux environment gives none, later ones unread", guide({picture("One", linux_env), picture("Two", mac)}),
       std::nullopt, true, std::nullopt},
      {"windows with an unknown theme", guide({picture("One", Value{{"environment", {{"os", {{"name", "windows"}}}, {"theme", "blue"}}}})}),
       std::nullopt, true, environment::System{"windows", std::nullopt, std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto g = imported(c.guide);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->title, "Send the report");
    EXPECT_EQ(g->id, kA);
    EXPECT_EQ(g->collection, c.collection);
    EXPECT_EQ(g->zoom_enabled, c.zoom_enabled);
    EXPECT_EQ(g->system, c.system);
  }
}

TEST(ImportFrames, EachFrameMovesOutOfThePackageOnce) {
  std::map<std::string, std::string> held = {{"f", std::string(1000, 'x')}};
  Frames frames(held);
  auto g = incoming_of(guide({picture("One"), picture("Again")}), frames);
  ASSERT_TRUE(g);
  EXPECT_TRUE(held.empty()) << "moved, not copied";
  EXPECT_EQ(g->steps[0].frame.bytes, g->steps[1].frame.bytes) << "one frame shown twice is held once";
  EXPECT_EQ(g->steps[0].frame.width, 10u);
  EXPECT_EQ(g->steps[0].frame.height, 8u);
}

TEST(ImportErrors, ReaderRefusalsMapToThreeCodes) {
  using pqz::error::ReadError;
  using pqz::error::Refusal;
  EXPECT_EQ(error_of(ReadError::of_io(base::files::ErrorKind::not_found)), ImportError::unreadable);
  EXPECT_EQ(error_of(ReadError::of(Refusal::newer)), ImportError::newer);
  EXPECT_EQ(error_of(ReadError::of(Refusal::not_zip)), ImportError::notAGuideFile);
  EXPECT_EQ(error_of(ReadError::of_guide(pqz::check::GuideFault::of(pqz::check::GuideFault::Code::title), 0)),
            ImportError::notAGuideFile);
}

// ---- Whole archives -------------------------------------------------------------------

// A guide document for the writer: picture steps get frames of their own.
pqz::write::GuideInput input_of(const pqz::doc::Guide& g, std::vector<std::string>& frames) {
  pqz::write::GuideInput in;
  in.doc.schema_version = 3;
  in.doc.exported_at = "2024-05-01T10:00:00.000Z";
  in.doc.guide = g;
  frames.reserve(64);
  for (std::size_t i = 0; i < g.steps.size(); ++i) {
    in.doc.guide.steps[i].position = static_cast<std::uint32_t>(i);
    if (!g.steps[i].media) {
      in.frames.emplace_back(std::nullopt);
      continue;
    }
    // A picture that decodes, as the filing encodes every frame again.
    const std::string& f = frames.emplace_back(
        recorder_core::session::testing::webp_of(10, 8, static_cast<std::uint8_t>(0x20 + i)));
    in.frames.emplace_back(pqz::write::Bytes(reinterpret_cast<const std::uint8_t*>(f.data()), f.size()));
  }
  return in;
}

testing::Buffer archive(std::vector<pqz::doc::Guide> guides) {
  std::vector<std::string> frames;
  std::vector<pqz::write::GuideInput> inputs;
  for (const auto& g : guides) inputs.push_back(input_of(g, frames));
  return testing::written(inputs);
}

pqz::doc::Guide with_id(pqz::doc::Guide g, std::string id, std::string title) {
  g.id = std::move(id);
  g.title = std::move(title);
  return g;
}

// The readable guides of a root: title by id.
std::map<std::string, std::optional<std::string>> titles_in(const std::filesystem::path& root) {
  namespace store = recorder_core::session::store;
  std::map<std::string, std::optional<std::string>> out;
  for (const auto& [id, held] : store::guides_in(root))
    if (const auto* r = std::get_if<store::Readable>(&held)) out[id] = r->manifest.recording.title;
  return out;
}

// The collection of each readable guide of a root, by title.
std::map<std::string, std::optional<std::string>> collections_in(const std::filesystem::path& root) {
  namespace store = recorder_core::session::store;
  std::map<std::string, std::optional<std::string>> out;
  for (const auto& [id, held] : store::guides_in(root))
    if (const auto* r = std::get_if<store::Readable>(&held))
      out[r->manifest.recording.title.value_or("")] = recorder_core::session::manifest::Kept::collection(r->json);
  return out;
}

class ImportFile : public base::test_files::ScratchTest {
 protected:
  void TearDown() override {
    forget_waiting();
    ScratchTest::TearDown();
  }
  std::filesystem::path file(std::string_view name, const testing::Buffer& bytes) {
    auto path = dir_ / name;
    base::test_files::plant(path, testing::as_string(bytes));
    return path;
  }
};

TEST_F(ImportFile, ReadShowsTheFileAndKeepsItsGuidesWaiting) {
  const auto local = dir_ / "local";
  const auto folder = dir_ / "folder";
  std::filesystem::create_directories(local / kA);
  std::filesystem::create_directories(folder / kA);
  std::filesystem::create_directories(folder / kB);
  auto first = guide({text("Lead"), picture("One"), text("After")}, Value{{"collection", "Q3"}});
  auto second = with_id(guide({picture("One"), picture("Two")}), kB, "Second");
  auto only_text = with_id(guide({text("Only text")}), std::string(32, 'c'), "Text");
  const auto path = file("two.pqz", archive({first, only_text, second}));

  auto view = read(path, {{Library::local, local}, {Library::folder, folder}});
  ASSERT_TRUE(view) << code(view.error());
  EXPECT_EQ(view->to_json().dump(),
            R"({"app":"Orlumo","version":"1.0.0","system":"macos","guides":[)"
            R"({"title":"Send the report","steps":2,"collection":"Q3","inLibraries":["local","folder"]},)"
            R"({"title":"Second","steps":2,"collection":null,"inLibraries":["folder"]}]})");
  EXPECT_EQ(WAITING().count(), 2u);

  // Refusals leave the waiting import as it was.
  EXPECT_EQ(read(dir_ / "none.pqz", {}), std::unexpected(ImportError::unreadable));
  EXPECT_EQ(read(file("text.pqz", archive({only_text})), {}), std::unexpected(ImportError::noGuides));
  EXPECT_EQ(WAITING().count(), 2u);

  // A second file replaces the first.
  ASSERT_TRUE(read(file("one.pqz", archive({second})), {}));
  EXPECT_EQ(WAITING().count(), 1u);
  auto filed = file_waiting(local, 5, {}, {}, {});
  ASSERT_EQ(filed, 1u);
  EXPECT_EQ(titles_in(local), (std::map<std::string, std::optional<std::string>>{{kB, "Second"}}));
}

TEST_F(ImportFile, WhatIsNoRegularFileIsUnreadableAtOnce) {
  ASSERT_TRUE(read(file("kept.pqz", archive({guide({picture("One")})})), {}));
  std::filesystem::create_directories(dir_ / "folder.pqz");
  ASSERT_EQ(::mkfifo((dir_ / "fifo.pqz").c_str(), 0600), 0);
  for (const char* name : {"fifo.pqz", "folder.pqz"}) {
    SCOPED_TRACE(name);
    testing::FifoWriter unblock(dir_ / "fifo.pqz");
    EXPECT_EQ(read(dir_ / name, {}), std::unexpected(ImportError::unreadable));
    EXPECT_EQ(WAITING().count(), 1u);
  }
}

TEST_F(ImportFile, AnIdThatNamesNoGuideFolderIsInNoLibrary) {
  const auto root = dir_ / "library";
  std::filesystem::create_directories(root / kA);
  std::filesystem::create_directories(dir_ / "elsewhere");
  exchange::Incoming held{"Held", {}, kA, std::nullopt, std::nullopt, true};
  exchange::Incoming escaping{"Escaping", {}, "../elsewhere", std::nullopt, std::nullopt, true};
  const auto view = view_of({"Orlumo", "1", "macos"}, {held, escaping}, {{Library::local, root}});
  ASSERT_EQ(view.guides.size(), 2u);
  EXPECT_EQ(view.guides[0].in_libraries, std::vector<Library>{Library::local});
  EXPECT_TRUE(view.guides[1].in_libraries.empty());
}

TEST_F(ImportFile, CraftedArchivesAreRefusedAndNothingIsFiled) {
  const auto kept = file("kept.pqz", archive({guide({picture("One")})}));
  ASSERT_TRUE(read(kept, {}));

  // A frame entry written as the writer would, then bent.
  const std::string frame = testing::as_string(testing::webp(10, 8));
  const std::string name = "media/" + pqz::directory::sha256_hex(pqz::directory::bytes_of(frame)) + ".webp";
  auto doc = testing::guide(kB, 1);
  doc.guide.steps[0].media->file = name;
  const testing::Content content{{doc}, {{name, frame}}};
  auto newer = testing::envelope_of(content);
  newer.format_version = 2;
  auto wrong_crc = testing::crafted(content);
  wrong_crc.entries[3].crc = 7;
  auto whole = archive({guide({picture("One")})});
  auto truncated = whole;
  truncated.resize(truncated.size() / 2);
  auto missing_frame = testing::crafted(content);
  missing_frame.entries.pop_back();

  ASSERT_TRUE(incoming_from(testing::build(testing::crafted(content)))) << "the untouched craft reads";
  struct Case {
    std::string name;
    testing::Buffer bytes;
    ImportError error;
  } cases[] = {
      {"truncated", truncated, ImportError::notAGuideFile},
      {"a wrong CRC", testing::build(wrong_crc), ImportError::notAGuideFile},
      {"a frame the archive lacks", testing::build(missing_frame), ImportError::notAGuideFile},
      {"a newer format", testing::build(testing::crafted(content, newer)), ImportError::newer},
      {"not a zip", testing::Buffer{'P', 'K', 0, 0}, ImportError::notAGuideFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read(file("bad.pqz", c.bytes), {}), std::unexpected(c.error));
    auto from = incoming_from(c.bytes);
    ASSERT_FALSE(from);
    EXPECT_EQ(from.error(), c.error);
    EXPECT_EQ(WAITING().count(), 1u);
  }
}

TEST_F(ImportFile, FilingTakesTheChoicesAndEmptiesTheWaitingImport) {
  const auto root = dir_ / "local";
  const auto bytes = archive({guide({picture("One")}, Value{{"collection", "Own"}}), with_id(guide({picture("One")}), kB, "Second"),
                              with_id(guide({picture("One")}), std::string(32, 'c'), "Third")});
  const auto path = file("three.pqz", bytes);
  using Kind = CollectionChoice::Kind;
  using Collections = std::map<std::string, std::optional<std::string>>;
  struct Case {
    std::string name;
    std::vector<std::uint64_t> replace, skip;
    CollectionChoice choice;
    std::expected<std::size_t, ImportError> answer;
    Collections filed;  // by title, besides the guide that held the first one's id
    bool first_keeps_its_id;
  } cases[] = {
      {"keep: a taken id gets a new one", {}, {}, {Kind::keep, ""}, 3u,
       {{"Send the report", "Own"}, {"Second", std::nullopt}, {"Third", std::nullopt}}, false},
      {"replace keeps the id; stray indices ignored", {0, 9}, {7}, {Kind::none, ""}, 3u,
       {{"Send the report", std::nullopt}, {"Second", std::nullopt}, {"Third", std::nullopt}}, true},
      {"skip and a named collection, cleaned", {}, {1}, {Kind::named, "  Team  docs "}, 2u,
       {{"Send the report", "Team docs"}, {"Third", "Team docs"}}, false},
      {"a named collection of blanks is none", {}, {}, {Kind::named, "   "}, 3u,
       {{"Send the report", std::nullopt}, {"Second", std::nullopt}, {"Third", std::nullopt}}, false},
      {"every index skipped", {}, {0, 1, 2}, {Kind::keep, ""}, 0u, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(root);
    // The first guide's id is taken.
    recorder_core::session::testing::file_guide(root, {.id = kA, .title = "Here before"});
    ASSERT_TRUE(read(path, {}));
    EXPECT_EQ(file_waiting(root, 1000, c.replace, c.skip, c.choice), c.answer);
    EXPECT_FALSE(WAITING().count());
    Collections filed = collections_in(root);
    EXPECT_EQ(filed.erase("Here before"), c.first_keeps_its_id ? 0u : 1u);
    EXPECT_EQ(filed, c.filed);
    EXPECT_EQ(titles_in(root).at(kA), c.first_keeps_its_id ? "Send the report" : "Here before");
    EXPECT_EQ(file_waiting(root, 1000, {}, {}, {}), std::unexpected(ImportError::nothingWaiting));
  }
}

TEST_F(ImportFile, AFailedPreparationFilesNothingAndAFailedFilingStops) {
  const auto root = dir_ / "local";
  // The second guide's frame reads as a WebP picture but does not decode.
  auto bad = with_id(guide({picture("One")}), kB, "Bad");
  std::vector<std::string> frames;
  auto bad_input = input_of(bad, frames);
  const std::string undecodable = testing::as_string(testing::webp(10, 8, "bad"));
  bad_input.frames[0] = pqz::write::Bytes(reinterpret_cast<const std::uint8_t*>(undecodable.data()), undecodable.size());
  const auto path = file("two.pqz", testing::written({input_of(guide({picture("One")}), frames), bad_input}));

  ASSERT_TRUE(read(path, {}));
  EXPECT_EQ(file_waiting(root, 0, {}, {}, {}), std::unexpected(ImportError::notFiled));
  EXPECT_TRUE(titles_in(root).empty()) << "all prepared before anything is filed";
  EXPECT_FALSE(WAITING().count()) << "the taken guides are let go of";

  ASSERT_TRUE(read(path, {}));
  EXPECT_EQ(file_waiting(root, 0, {}, {1}, {}), 1u) << "the bad one skipped";
  EXPECT_EQ(titles_in(root), (std::map<std::string, std::optional<std::string>>{{kA, "Send the report"}}));

  // The second filing's staging folder cannot be made.
  std::filesystem::remove_all(root);
  const auto good = file("good.pqz", archive({guide({picture("One")}), with_id(guide({picture("One")}), kB, "Second")}));
  ASSERT_TRUE(read(good, {}));
  int staged = 0;
  base::files::HookedFs hooked([&](base::files::Op op, std::string_view p) {
    if (op != base::files::Op::mkdir || p.find(".incoming-") == std::string_view::npos) return 0;
    return ++staged == 2 ? EIO : 0;
  });
  auto scoped = base::files::fs_seam().scoped(hooked);
  EXPECT_EQ(file_waiting(root, 0, {}, {}, {}), std::unexpected(ImportError::notFiled));
  EXPECT_EQ(titles_in(root), (std::map<std::string, std::optional<std::string>>{{kA, "Send the report"}}))
      << "the guide filed before the failure stays";
}

TEST_F(ImportFile, ExportedGuidesReadBack) {
  // What the export writes for a step comes back as the same step.
  auto s = picture("Click Send", Value{{"action", "click"}, {"clickX", 25.5}, {"clickY", 75}, {"stepUid", "u1"},
                                       {"targetRole", "AXButton"}, {"targetLabel", "Send"}});
  s.body_richtext = Value{{"type", "doc"}, {"content", Value::array({paragraph("Then wait.")})}};
  auto view_bytes = archive({guide({s, text("Done", Value{{"kind", "slideshow"}, {"stepUid", "u2"}})}, Value{{"zoomEnabled", false}})});
  auto guides = incoming_from(view_bytes);
  ASSERT_TRUE(guides);
  ASSERT_EQ(guides->size(), 1u);
  const auto& step = guides->at(0).steps.at(0);
  EXPECT_EQ(step.title, "Click Send");
  EXPECT_EQ(step.description, "Then wait.");
  EXPECT_EQ(step.click_x, 25.5);
  EXPECT_EQ(step.uid, "u1");
  EXPECT_EQ(step.control->name, "Send");
  EXPECT_EQ(step.texts.at(0).uid, "u2");
  EXPECT_FALSE(guides->at(0).zoom_enabled);
  EXPECT_EQ(step.frame.bytes->substr(0, 4), "RIFF");
  EXPECT_FALSE(WAITING().count()) << "bytes read for another are not made waiting";
}

}  // namespace
}  // namespace travoline_orlumo::pqz_import
