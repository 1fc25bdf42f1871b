#include "pqz/check.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace pqz::check {
namespace {

using doc::Annotation;
using doc::Arrow;
using doc::Callout;
using doc::Rectangle;
using Code = GuideFault::Code;

const std::string kDigest(64, 'c');

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

doc::Step plain_step(std::uint32_t position) {
  doc::Step s;
  s.position = position;
  s.step_type = "STANDARD";
  s.title = "Step";
  return s;
}

// A guide that passes every rule: three steps, the first with a frame and its marks.
doc::GuideDoc good_guide() {
  doc::GuideDoc d;
  d.schema_version = 3;
  d.exported_at = "2024-05-01T10:00:00.000Z";
  d.guide.id = "0123456789abcdef0123456789abcdef";
  d.guide.title = "Send the report";
  d.guide.kind = "STANDARD";
  d.guide.visibility = "private";
  d.guide.steps = {plain_step(0), plain_step(1), plain_step(2)};
  doc::Step& first = d.guide.steps[0];
  first.body_richtext = nlohmann::json::parse(R"({"type":"doc","content":[{"type":"text","text":"hi"}]})");
  first.links = {{"Help", "https://example.com"}};
  first.decision_options = {{"Yes", 2, 1}};
  first.media =
      doc::Media{"media/" + kDigest + ".webp",
                 "image/webp",
                 1280,
                 800,
                 {Callout{"c1", 1, 50, 50, "one"}, Rectangle{"r1", 10, 10, 20, 20, "", std::nullopt},
                  Arrow{"a1", 0, 0, 100, 100, ""}}};
  return d;
}

doc::Media& media_of(doc::GuideDoc& d) { return *d.guide.steps[0].media; }

// A free JSON object whose compact text is exactly `bytes` long: {"k":"xxx"}.
nlohmann::json metadata_of_size(std::size_t bytes) {
  return nlohmann::json{{"k", std::string(bytes - 8, 'x')}};
}

std::vector<Annotation> callouts(std::size_t n, std::uint32_t number = 1) {
  std::vector<Annotation> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(Callout{"c" + std::to_string(i), number, 1, 1, ""});
  return out;
}

TEST(GuideCheck, FirstFailingRule) {
  struct Case {
    const char* meaning;
    std::function<void(doc::GuideDoc&)> change;
    std::optional<GuideFault> fault;
  };
  const auto guide_fault = [](Code c) { return std::optional<GuideFault>(GuideFault::of(c)); };
  const auto step_fault = [](std::size_t index, StepFault f) {
    return std::optional<GuideFault>(GuideFault::of_step(index, f));
  };
  const std::optional<GuideFault> passes;
  const std::vector<Case> cases = {
      {"the good guide", [](doc::GuideDoc&) {}, passes},
      {"only the first fault",
       [](doc::GuideDoc& d) {
         d.schema_version = 2;
         d.exported_at = "x";
         d.guide.title = "";
       },
       guide_fault(Code::schema_version)},
      {"a newer schema", [](doc::GuideDoc& d) { d.schema_version = 4; }, guide_fault(Code::schema_version)},
      {"exportedAt without Z", [](doc::GuideDoc& d) { d.exported_at = "2024-05-01T10:00:00.000"; },
       guide_fault(Code::exported_at)},
      {"an upper-case id", [](doc::GuideDoc& d) { d.guide.id = "0123456789ABCDEF0123456789ABCDEF"; },
       guide_fault(Code::id)},
      {"a 31-digit id", [](doc::GuideDoc& d) { d.guide.id.pop_back(); }, guide_fault(Code::id)},
      {"a 33-digit id", [](doc::GuideDoc& d) { d.guide.id += "0"; }, guide_fault(Code::id)},
      {"a title of 200", [](doc::GuideDoc& d) { d.guide.title = std::string(200, 't'); }, passes},
      {"a title of 201", [](doc::GuideDoc& d) { d.guide.title = std::string(201, 't'); },
       guide_fault(Code::title)},
      {"a title of 200 with astral ones",
       [](doc::GuideDoc& d) { d.guide.title = repeat("\xF0\x9F\x98\x80", 150) + std::string(50, 't'); },
       passes},
      {"a title of 201 with astral ones",
       [](doc::GuideDoc& d) { d.guide.title = repeat("\xF0\x9F\x98\x80", 201); }, guide_fault(Code::title)},
      {"an empty title", [](doc::GuideDoc& d) { d.guide.title = ""; }, guide_fault(Code::title)},
      {"an empty description", [](doc::GuideDoc& d) { d.guide.description = ""; }, passes},
      {"a description of 2001", [](doc::GuideDoc& d) { d.guide.description = std::string(2001, 'd'); },
       guide_fault(Code::description)},
      {"an outcome of 2001", [](doc::GuideDoc& d) { d.guide.outcome = std::string(2001, 'o'); },
       guide_fault(Code::outcome)},
      {"an outcome of 2000", [](doc::GuideDoc& d) { d.guide.outcome = std::string(2000, 'o'); }, passes},
      {"kind in lower case", [](doc::GuideDoc& d) { d.guide.kind = "standard"; }, guide_fault(Code::kind)},
      {"kind SLIDESHOW", [](doc::GuideDoc& d) { d.guide.kind = "SLIDESHOW"; }, passes},
      {"visibility Public", [](doc::GuideDoc& d) { d.guide.visibility = "Public"; },
       guide_fault(Code::visibility)},
      {"guide minutes 0", [](doc::GuideDoc& d) { d.guide.estimated_minutes = 0; },
       guide_fault(Code::estimated_minutes)},
      {"guide minutes 1", [](doc::GuideDoc& d) { d.guide.estimated_minutes = 1; }, passes},
      {"step minutes 0", [](doc::GuideDoc& d) { d.guide.steps[0].estimated_minutes = 0; },
       step_fault(0, StepFault::estimated_minutes)},
      {"metadata {}", [](doc::GuideDoc& d) { d.guide.metadata = nlohmann::json::object(); }, passes},
      {"metadata of 16384 bytes", [](doc::GuideDoc& d) { d.guide.metadata = metadata_of_size(16384); },
       passes},
      {"metadata of 16385 bytes", [](doc::GuideDoc& d) { d.guide.metadata = metadata_of_size(16385); },
       guide_fault(Code::metadata)},
      {"metadata counted as written, escapes included",
       [](doc::GuideDoc& d) {
         d.guide.metadata = nlohmann::json{{"k", std::string(16376 - 1, 'x') + "\n"}};
       },
       guide_fault(Code::metadata)},
      {"step metadata of 65536 bytes",
       [](doc::GuideDoc& d) { d.guide.steps[1].metadata = metadata_of_size(65536); }, passes},
      {"step metadata of 65537 bytes",
       [](doc::GuideDoc& d) { d.guide.steps[1].metadata = metadata_of_size(65537); },
       step_fault(1, StepFault::metadata)},
      {"501 steps, the first broken",
       [](doc::GuideDoc& d) {
         d.guide.steps.clear();
         for (std::uint32_t i = 0; i < 501; ++i) d.guide.steps.push_back(plain_step(i));
         d.guide.steps[0].title = "";
       },
       guide_fault(Code::step_count)},
      {"500 steps, the eighth misplaced",
       [](doc::GuideDoc& d) {
         d.guide.steps.clear();
         for (std::uint32_t i = 0; i < 500; ++i) d.guide.steps.push_back(plain_step(i));
         d.guide.steps[7].position = 8;
         d.guide.steps[9].title = "";
       },
       step_fault(7, StepFault::position)},
      {"no steps", [](doc::GuideDoc& d) { d.guide.steps.clear(); }, passes},
      {"a step type in lower case", [](doc::GuideDoc& d) { d.guide.steps[2].step_type = "tip"; },
       step_fault(2, StepFault::step_type)},
      {"an empty step title", [](doc::GuideDoc& d) { d.guide.steps[1].title = ""; },
       step_fault(1, StepFault::title)},
      {"a step title of 121", [](doc::GuideDoc& d) { d.guide.steps[1].title = std::string(121, 's'); },
       step_fault(1, StepFault::title)},
      {"a body that is a string", [](doc::GuideDoc& d) { d.guide.steps[0].body_richtext = "hello"; },
       step_fault(0, StepFault::body)},
      {"a body of type paragraph",
       [](doc::GuideDoc& d) {
         d.guide.steps[0].body_richtext =
             nlohmann::json{{"type", "paragraph"}, {"content", nlohmann::json::array()}};
       },
       step_fault(0, StepFault::body)},
      {"a doc whose content is no array",
       [](doc::GuideDoc& d) {
         d.guide.steps[0].body_richtext = nlohmann::json{{"type", "doc"}, {"content", "x"}};
       },
       step_fault(0, StepFault::body)},
      {"no body", [](doc::GuideDoc& d) { d.guide.steps[0].body_richtext.reset(); }, passes},
      {"a body text of 2000",
       [](doc::GuideDoc& d) {
         (*d.guide.steps[0].body_richtext)["content"] = {
             {{"type", "text"}, {"text", std::string(2000, 'b')}}};
       },
       passes},
      {"a body text of 2001",
       [](doc::GuideDoc& d) {
         (*d.guide.steps[0].body_richtext)["content"] = {
             {{"type", "text"}, {"text", std::string(1000, 'b')}},
             {{"type", "text"}, {"text", std::string(1001, 'b')}}};
       },
       step_fault(0, StepFault::description)},
      {"a url that is only a prefix", [](doc::GuideDoc& d) { d.guide.steps[0].links[0].url = "https://"; },
       step_fault(0, StepFault::link)},
      {"a url one byte past a prefix", [](doc::GuideDoc& d) { d.guide.steps[0].links[0].url = "https://x"; },
       passes},
      {"a url with a capital scheme", [](doc::GuideDoc& d) { d.guide.steps[0].links[0].url = "HTTPS://x"; },
       step_fault(0, StepFault::link)},
      {"a url of another scheme", [](doc::GuideDoc& d) { d.guide.steps[0].links[0].url = "javascript:x"; },
       step_fault(0, StepFault::link)},
      {"a link without a label", [](doc::GuideDoc& d) { d.guide.steps[0].links[0].label = ""; },
       step_fault(0, StepFault::link)},
      {"a decision at position 0",
       [](doc::GuideDoc& d) { d.guide.steps[0].decision_options[0].position = 0; },
       step_fault(0, StepFault::decision_label)},
      {"a decision without a label",
       [](doc::GuideDoc& d) { d.guide.steps[0].decision_options[0].label = ""; },
       step_fault(0, StepFault::decision_label)},
      {"a decision label of 121",
       [](doc::GuideDoc& d) { d.guide.steps[0].decision_options[0].label = std::string(121, 'l'); },
       step_fault(0, StepFault::decision_label)},
      {"a decision to step 3 of 3",
       [](doc::GuideDoc& d) { d.guide.steps[0].decision_options[0].target_step_position = 3; },
       step_fault(0, StepFault::decision_target)},
      {"a decision to step 2 of 3",
       [](doc::GuideDoc& d) { d.guide.steps[0].decision_options[0].target_step_position = 2; }, passes},
      {"a decision to its own step",
       [](doc::GuideDoc& d) { d.guide.steps[0].decision_options[0].target_step_position = 0; }, passes},
      // The frame.
      {"a PNG frame", [](doc::GuideDoc& d) { media_of(d).mime_type = "image/png"; },
       step_fault(0, StepFault::media_type)},
      {"an upper-case frame digest",
       [](doc::GuideDoc& d) { media_of(d).file = "media/" + std::string(64, 'C') + ".webp"; },
       step_fault(0, StepFault::media_file)},
      {"a cover as the frame",
       [](doc::GuideDoc& d) { media_of(d).file = "covers/0123456789abcdef0123456789abcdef.webp"; },
       step_fault(0, StepFault::media_file)},
      {"16383 x 1525",
       [](doc::GuideDoc& d) {
         media_of(d).width = 16383;
         media_of(d).height = 1525;
       },
       passes},
      {"16383 x 1526",
       [](doc::GuideDoc& d) {
         media_of(d).width = 16383;
         media_of(d).height = 1526;
       },
       step_fault(0, StepFault::frame_size)},
      {"16384 x 1",
       [](doc::GuideDoc& d) {
         media_of(d).width = 16384;
         media_of(d).height = 1;
       },
       step_fault(0, StepFault::frame_size)},
      {"0 x 100",
       [](doc::GuideDoc& d) {
         media_of(d).width = 0;
         media_of(d).height = 100;
       },
       step_fault(0, StepFault::frame_size)},
      {"a product past 32 bits",
       [](doc::GuideDoc& d) {
         media_of(d).width = 65536;
         media_of(d).height = 65536;
       },
       step_fault(0, StepFault::frame_size)},
      {"100 annotations", [](doc::GuideDoc& d) { media_of(d).annotations = callouts(100); }, passes},
      {"101 annotations, all broken", [](doc::GuideDoc& d) { media_of(d).annotations = callouts(101, 0); },
       step_fault(0, StepFault::annotation_count)},
      {"two marks with one id",
       [](doc::GuideDoc& d) { std::get<Arrow>(media_of(d).annotations[2]).id = "c1"; },
       step_fault(0, StepFault::annotation)},
      {"one id in two steps", [](doc::GuideDoc& d) { d.guide.steps[1].media = media_of(d); }, passes},
      {"an empty id", [](doc::GuideDoc& d) { std::get<Arrow>(media_of(d).annotations[2]).id = ""; },
       step_fault(0, StepFault::annotation)},
      {"a label of 201",
       [](doc::GuideDoc& d) { std::get<Arrow>(media_of(d).annotations[2]).label = std::string(201, 'l'); },
       step_fault(0, StepFault::annotation)},
      {"a rectangle at x 60 width 40",
       [](doc::GuideDoc& d) {
         auto& r = std::get<Rectangle>(media_of(d).annotations[1]);
         r.x = 60;
         r.width = 40;
       },
       passes},
      {"a rectangle at x 60 width 40.0001",
       [](doc::GuideDoc& d) {
         auto& r = std::get<Rectangle>(media_of(d).annotations[1]);
         r.x = 60;
         r.width = 40.0001;
       },
       step_fault(0, StepFault::annotation)},
      {"a rectangle of width 0",
       [](doc::GuideDoc& d) { std::get<Rectangle>(media_of(d).annotations[1]).width = 0; },
       step_fault(0, StepFault::annotation)},
      {"a rectangle past the bottom",
       [](doc::GuideDoc& d) {
         auto& r = std::get<Rectangle>(media_of(d).annotations[1]);
         r.y = 90;
         r.height = 10.5;
       },
       step_fault(0, StepFault::annotation)},
      {"a callout numbered 0",
       [](doc::GuideDoc& d) { std::get<Callout>(media_of(d).annotations[0]).number = 0; },
       step_fault(0, StepFault::annotation)},
      {"a callout at x -1", [](doc::GuideDoc& d) { std::get<Callout>(media_of(d).annotations[0]).x = -1; },
       step_fault(0, StepFault::annotation)},
      {"a callout at NaN",
       [](doc::GuideDoc& d) { std::get<Callout>(media_of(d).annotations[0]).y = std::nan(""); },
       step_fault(0, StepFault::annotation)},
      {"an arrow ending at x2 100",
       [](doc::GuideDoc& d) { std::get<Arrow>(media_of(d).annotations[2]).x2 = 100; }, passes},
      {"an arrow ending at x2 100.5",
       [](doc::GuideDoc& d) { std::get<Arrow>(media_of(d).annotations[2]).x2 = 100.5; },
       step_fault(0, StepFault::annotation)},
  };
  for (const Case& c : cases) {
    doc::GuideDoc d = good_guide();
    c.change(d);
    const auto got = guide(d);
    EXPECT_EQ(got, c.fault) << c.meaning << ": got "
                            << (got ? std::string(code(got->code)) + "/" +
                                          std::string(code(got->step_fault)) + "@" +
                                          std::to_string(got->step_index)
                                    : std::string("no fault"));
  }
}

TEST(CreatorCheck, LengthThenCharacters) {
  struct Case {
    const char* meaning;
    doc::CreatedBy created_by;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"a plain creator", {"Orlumo", "1.2.3", "macos"}, true},
      {"an app of 80", {std::string(80, 'a'), "1", "macos"}, true},
      {"an app of 80 with astral ones", {repeat("\xF0\x9F\x98\x80", 80), "1", "macos"}, true},
      {"an app of 81", {std::string(81, 'a'), "1", "macos"}, false},
      {"a version with a tab", {"Orlumo", "1\t2", "macos"}, false},
      {"a version with U+202E", {"Orlumo", "1\xE2\x80\xAE", "macos"}, false},
      {"a version with U+200F", {"Orlumo", "1\xE2\x80\x8F", "macos"}, false},
      {"a version with U+0085", {"Orlumo", "1\xC2\x85", "macos"}, false},
      {"a version with U+061C", {"Orlumo", "1\xD8\x9C", "macos"}, false},
      {"a version with U+2069", {"Orlumo", "1\xE2\x81\xA9", "macos"}, false},
      {"a version with DEL", {"Orlumo", "1\x7F", "macos"}, false},
      {"a version with U+200D", {"Orlumo", "1\xE2\x80\x8D", "macos"}, true},
      {"an empty system", {"Orlumo", "1", ""}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(created_by(c.created_by), c.accepted) << c.meaning;
}

TEST(TextChars, CountsTextNodesAlongContent) {
  struct Case {
    const char* meaning;
    const char* body;
    std::size_t chars;
  };
  const std::vector<Case> cases = {
      {"text nodes, marks ignored",
       R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"ab"},{"type":"text","text":"cd","marks":[{"type":"text","text":"zz"}]}]}]})",
       4},
      {"a plain string", R"("hello")", 0},
      {"a text member on no text node", R"({"type":"doc","text":"abc","content":[]})", 0},
      {"nested arrays summed", R"([[{"type":"text","text":"é😀"}],[[{"type":"text","text":"x"}]]])", 3},
      {"content that is itself a text node",
       R"({"content":{"type":"text","text":"abc","content":[{"type":"text","text":"d"}]}})", 4},
      {"attrs ignored", R"({"type":"text","text":"a","attrs":{"type":"text","text":"zz"}})", 1},
      {"a text that is no string", R"({"type":"text","text":5})", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(text_chars(nlohmann::json::parse(c.body)), c.chars) << c.meaning;
}

TEST(MetadataWithin, CountsTheCompactText) {
  EXPECT_TRUE(metadata_within(std::nullopt, 0));
  EXPECT_TRUE(metadata_within(nlohmann::json::object(), 2));
  EXPECT_FALSE(metadata_within(nlohmann::json::object(), 1));
  // {"a":[1,2.0],"é":"x"} is 22 bytes: keys sorted, non-ASCII as UTF-8.
  const auto m = nlohmann::json::parse(R"({"\u00e9":"x","a":[1,2.0]})");
  EXPECT_TRUE(metadata_within(m, 22));
  EXPECT_FALSE(metadata_within(m, 21));
}

}  // namespace
}  // namespace pqz::check
