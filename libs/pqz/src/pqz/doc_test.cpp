#include "pqz/doc.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "base/testing/expected.hpp"

namespace pqz::doc {
namespace {

using base::testing::HoldsError;
using base::testing::HoldsValue;

// A read that must give a value, or must fail; a mismatch says what it gave instead.
template <class X>
::testing::Matcher<const X&> reads(bool yes) {
  if (yes) return HoldsValue();
  return HoldsError(::testing::_);
}

const std::string kId = "0123456789abcdef0123456789abcdef";
const std::string kDigest(64, 'a');
const std::string kFile = "media/" + kDigest + ".webp";

// Documents built from their members, so each case changes one thing.
const std::string kGuideMembers =
    R"("id":")" + kId + R"(","title":"T","kind":"STANDARD","visibility":"private","tags":[],"steps":[])";
const std::string kStepMembers =
    R"("position":0,"stepType":"STANDARD","title":"S","links":[],"decisionOptions":[])";
const std::string kMediaMembers =
    R"("file":")" + kFile + R"(","mimeType":"image/webp","width":10,"height":10,"annotations":[])";

std::string with_guide(const std::string& guide_members) {
  return R"({"schemaVersion":3,"exportedAt":"2024-05-01T10:00:00.000Z","guide":{)" + guide_members + "}}";
}
std::string with_step(const std::string& step_members) {
  return with_guide(R"("id":")" + kId +
                    R"(","title":"T","kind":"STANDARD","visibility":"private","tags":[],"steps":[{)" +
                    step_members + "}]");
}
std::string with_media(const std::string& media) { return with_step(kStepMembers + R"(,"media":)" + media); }
std::string with_annotation(const std::string& annotation) {
  return with_media(R"({"file":")" + kFile +
                    R"(","mimeType":"image/webp","width":10,"height":10,"annotations":[)" + annotation +
                    "]}");
}
std::string with_envelope(const std::string& members) { return "{" + members + "}"; }
const std::string kCreatedBy = R"("createdBy":{"app":"Orlumo","version":"1.0","system":"macos"})";
const std::string kEnvelopeHead =
    R"("format":"travoline.pqz","formatVersion":1,"createdAt":"2024-05-01T10:00:00.000Z",)" + kCreatedBy;
const std::string kEnvelopeMembers = kEnvelopeHead + R"(,"guides":[],"files":{})";

std::string nested(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

std::string written(const auto& record) {
  std::string out;
  write(out, record);
  return out;
}

const Media& media_of(const GuideDoc& d) { return *d.guide.steps.at(0).media; }
const Annotation& annotation_of(const GuideDoc& d) { return media_of(d).annotations.at(0); }

TEST(GuideDocument, GoldenBytes) {
  GuideDoc doc;
  doc.schema_version = 3;
  doc.exported_at = "2024-05-01T10:00:00.000Z";
  doc.guide.id = kId;
  doc.guide.title = "Send \"report\"";
  doc.guide.outcome = "Sent";
  doc.guide.kind = "STANDARD";
  doc.guide.visibility = "private";
  doc.guide.tags = {"mail", "é/x"};
  doc.guide.estimated_minutes = 5;
  doc.guide.metadata = nlohmann::json::parse(R"({"b":1,"a":[true,null,2.5,{"d":-1,"c":"x"}]})");
  Step first;
  first.position = 0;
  first.step_type = "STANDARD";
  first.title = "Click Send";
  first.body_richtext = nlohmann::json::parse(R"({"type":"doc","content":[]})");
  first.links = {{"Help", "https://example.com/a"}};
  first.decision_options = {{"Yes", 1, 1}, {"No", std::nullopt, 2}};
  first.media = Media{
      kFile,
      "image/webp",
      1280,
      800,
      {Callout{"c1", 1, 50.0, 20.5, ""}, Rectangle{"r1", 10, 10, 30, 40, "box", RectangleVariant::outline},
       Rectangle{"r2", 0, 0, 1, 1, "", std::nullopt}, Arrow{"a1", 0, 0, 100, 100, "tab\there"}}};
  Step second;
  second.position = 1;
  second.step_type = "TIP";
  second.title = "Done";
  doc.guide.steps = {first, second};

  const std::string golden =
      R"({"schemaVersion":3,"exportedAt":"2024-05-01T10:00:00.000Z","guide":{"id":")" + kId +
      R"(","title":"Send \"report\"","description":null,"outcome":"Sent","kind":"STANDARD","visibility":"private",)"
      R"("tags":["mail","é/x"],"estimatedMinutes":5,"metadata":{"a":[true,null,2.5,{"c":"x","d":-1}],"b":1},)"
      R"("steps":[{"position":0,"stepType":"STANDARD","title":"Click Send","bodyRichtext":{"content":[],"type":"doc"},)"
      R"("links":[{"label":"Help","url":"https://example.com/a"}],"estimatedMinutes":null,"metadata":null,)"
      R"("decisionOptions":[{"label":"Yes","targetStepPosition":1,"position":1},)"
      R"({"label":"No","targetStepPosition":null,"position":2}],)"
      R"("media":{"file":")" +
      kFile +
      R"(","mimeType":"image/webp","width":1280,"height":800,"annotations":[)"
      R"({"type":"callout","id":"c1","number":1,"x":50.0,"y":20.5,"label":""},)"
      R"({"type":"rectangle","id":"r1","x":10.0,"y":10.0,"width":30.0,"height":40.0,"label":"box","variant":"outline"},)"
      R"({"type":"rectangle","id":"r2","x":0.0,"y":0.0,"width":1.0,"height":1.0,"label":""},)"
      R"({"type":"arrow","id":"a1","x1":0.0,"y1":0.0,"x2":100.0,"y2":100.0,"label":"tab\there"}]}},)"
      R"({"position":1,"stepType":"TIP","title":"Done","bodyRichtext":null,"links":[],"estimatedMinutes":null,)"
      R"("metadata":null,"decisionOptions":[],"media":null}]}})";
  EXPECT_EQ(written(doc), golden);

  auto back = read_guide_doc(golden);
  ASSERT_THAT(back, HoldsValue());
  EXPECT_EQ(written(*back), golden);
  EXPECT_EQ(back->guide.steps[0].media, first.media);
  EXPECT_EQ(back->guide.steps[0].links, first.links);
  EXPECT_EQ(back->guide.steps[0].decision_options, first.decision_options);

  // The lone guide reads by the same rules.
  std::string guide_text = written(doc.guide);
  auto lone = read_guide(guide_text);
  ASSERT_THAT(lone, HoldsValue());
  EXPECT_EQ(written(*lone), guide_text);
}

TEST(Envelope, GoldenBytes) {
  Envelope e;
  e.format = "travoline.pqz";
  e.format_version = 1;
  e.created_at = "2024-05-01T10:00:00.000Z";
  e.created_by = {"Orlumo", "1.2.3", "macos"};
  e.guides = {kId};
  e.files[kFile] = {kDigest, 1234};
  e.files["guides/" + kId + "/guide.json"] = {std::string(64, 'b'), 99};
  const std::string golden =
      R"({"format":"travoline.pqz","formatVersion":1,"createdAt":"2024-05-01T10:00:00.000Z",)"
      R"("createdBy":{"app":"Orlumo","version":"1.2.3","system":"macos"},"guides":[")" +
      kId + R"("],"files":{"guides/)" + kId + R"(/guide.json":{"sha256":")" + std::string(64, 'b') +
      R"(","bytes":99},")" + kFile + R"(":{"sha256":")" + kDigest + R"(","bytes":1234}}})";
  EXPECT_EQ(written(e), golden);
  auto back = read_envelope(golden);
  ASSERT_THAT(back, HoldsValue());
  EXPECT_EQ(written(*back), golden);
}

TEST(GuideDocument, WritingNeverFails) {
  // What has no JSON form (a NaN put in by code, broken UTF-8) is written as something that
  // still reads back.
  GuideDoc doc;
  doc.schema_version = 3;
  doc.guide.id = kId;
  doc.guide.title = "bad \xC3\x28 byte";
  doc.guide.metadata = nlohmann::json{{"n", std::nan("")}, {"s", "\xFF"}};
  const std::string text = written(doc);
  EXPECT_NE(text.find("\"metadata\":{\"n\":null,\"s\":\"\xEF\xBF\xBD\"}"), std::string::npos) << text;
  auto back = read_guide_doc(text);
  ASSERT_THAT(back, HoldsValue());
  EXPECT_EQ(back->guide.title, "bad \uFFFD( byte");
}

TEST(GuideDocument, AbsentOptionalsAreWrittenAsNull) {
  const std::string expected =
      R"({"schemaVersion":3,"exportedAt":"2024-05-01T10:00:00.000Z","guide":{"id":")" + kId +
      R"(","title":"T","description":null,"outcome":null,"kind":"STANDARD",)"
      R"("visibility":"private","tags":[],"estimatedMinutes":null,"metadata":null,"steps":[]}})";
  for (const std::string& text :
       {with_guide(kGuideMembers),
        with_guide(kGuideMembers +
                   R"(,"description":null,"outcome":null,"estimatedMinutes":null,"metadata":null)"),
        expected}) {
    auto d = read_guide_doc(text);
    ASSERT_THAT(d, HoldsValue()) << text;
    EXPECT_FALSE(d->guide.description || d->guide.outcome || d->guide.estimated_minutes || d->guide.metadata);
    EXPECT_EQ(written(*d), expected);
  }
}

struct ReadCase {
  const char* meaning;
  std::string text;
  bool reads;
  std::function<void(const GuideDoc&)> then = nullptr;
};

TEST(GuideDocument, ReadsShapeOnly) {
  const std::vector<ReadCase> cases = {
      // Lists are required; [] reads, null fails.
      {"tags missing",
       with_guide(R"("id":")" + kId + R"(","title":"T","kind":"STANDARD","visibility":"private","steps":[])"),
       false},
      {"tags null",
       with_guide(R"("id":")" + kId +
                  R"(","title":"T","kind":"STANDARD","visibility":"private","tags":null,"steps":[])"),
       false},
      {"tags of a number",
       with_guide(R"("id":")" + kId +
                  R"(","title":"T","kind":"STANDARD","visibility":"private","tags":[1],"steps":[])"),
       false},
      {"links missing", with_step(R"("position":0,"stepType":"STANDARD","title":"S","decisionOptions":[])"),
       false},
      {"links null", with_step(kStepMembers + R"(,"links":null)"), false},
      {"decisionOptions missing", with_step(R"("position":0,"stepType":"STANDARD","title":"S","links":[])"),
       false},
      {"decisionOptions null",
       with_step(R"("position":0,"stepType":"STANDARD","title":"S","links":[],"decisionOptions":null)"),
       false},
      {"a step with empty lists", with_step(kStepMembers), true},
      {"no steps", with_guide(kGuideMembers), true},
      // Unsigned 32-bit members.
      {"position 4294967295",
       with_step(
           R"("position":4294967295,"stepType":"STANDARD","title":"S","links":[],"decisionOptions":[])"),
       true, [](const GuideDoc& d) { EXPECT_EQ(d.guide.steps[0].position, 4294967295u); }},
      {"position 2.0",
       with_step(R"("position":2.0,"stepType":"STANDARD","title":"S","links":[],"decisionOptions":[])"),
       false},
      {"position 2e0",
       with_step(R"("position":2e0,"stepType":"STANDARD","title":"S","links":[],"decisionOptions":[])"),
       false},
      {"position -1",
       with_step(R"("position":-1,"stepType":"STANDARD","title":"S","links":[],"decisionOptions":[])"),
       false},
      {"position -0",
       with_step(R"("position":-0,"stepType":"STANDARD","title":"S","links":[],"decisionOptions":[])"),
       false},
      {"position 4294967296",
       with_step(
           R"("position":4294967296,"stepType":"STANDARD","title":"S","links":[],"decisionOptions":[])"),
       false},
      {"position \"2\"",
       with_step(R"("position":"2","stepType":"STANDARD","title":"S","links":[],"decisionOptions":[])"),
       false},
      {"schemaVersion 3.0", R"({"schemaVersion":3.0,"exportedAt":"x","guide":{)" + kGuideMembers + "}}",
       false},
      // Names: undeclared, miscased, repeated.
      {"a step with notes", with_step(kStepMembers + R"(,"notes":[])"), false},
      {"a step with Title",
       with_step(R"("position":0,"stepType":"STANDARD","Title":"S","links":[],"decisionOptions":[])"), false},
      {"an escaped member name",
       with_step(R"("position":0,"stepType":"STANDARD","t\u0069tle":"S","links":[],"decisionOptions":[])"),
       true, [](const GuideDoc& d) { EXPECT_EQ(d.guide.steps[0].title, "S"); }},
      {"a guide with title twice", with_guide(kGuideMembers + R"(,"title":"U")"), false},
      {"a step with position twice", with_step(kStepMembers + R"(,"position":0)"), false},
      {"a link with url twice",
       with_step(
           R"("position":0,"stepType":"STANDARD","title":"S","decisionOptions":[],"links":[{"label":"a","url":"x","url":"y"}])"),
       false},
      {"an undeclared member of the document",
       R"({"schemaVersion":3,"exportedAt":"x","extra":1,"guide":{)" + kGuideMembers + "}}", false},
      {"no guide", R"({"schemaVersion":3,"exportedAt":"x"})", false},
      {"guide null", R"({"schemaVersion":3,"exportedAt":"x","guide":null})", false},
      // Free JSON: any keys, the last of a repeated key.
      {"metadata holding notes", with_guide(kGuideMembers + R"(,"metadata":{"notes":[1]})"), true},
      {"metadata as an array", with_guide(kGuideMembers + R"(,"metadata":[])"), false},
      {"metadata as a string", with_guide(kGuideMembers + R"(,"metadata":"x")"), false},
      {"metadata {}", with_guide(kGuideMembers + R"(,"metadata":{})"), true,
       [](const GuideDoc& d) { EXPECT_NE(written(d).find(R"("metadata":{},)"), std::string::npos); }},
      {"metadata keys out of order", with_guide(kGuideMembers + R"(,"metadata":{"b":1,"a":2})"), true,
       [](const GuideDoc& d) {
         EXPECT_NE(written(d).find(R"("metadata":{"a":2,"b":1})"), std::string::npos);
       }},
      {"metadata repeating a key",
       with_guide(kGuideMembers + R"(,"metadata":{"a":1,"a":{"x":[{"y":1,"y":2}]}})"), true,
       [](const GuideDoc& d) { EXPECT_EQ((*d.guide.metadata)["a"]["x"][0]["y"], 2); }},
      {"step metadata repeating a key", with_step(kStepMembers + R"(,"metadata":{"k":1,"k":2})"), true,
       [](const GuideDoc& d) { EXPECT_EQ((*d.guide.steps[0].metadata)["k"], 2); }},
      {"a body repeating a key", with_step(kStepMembers + R"(,"bodyRichtext":{"type":"doc","type":"x"})"),
       true, [](const GuideDoc& d) { EXPECT_EQ((*d.guide.steps[0].body_richtext)["type"], "x"); }},
      {"a body as a plain string", with_step(kStepMembers + R"(,"bodyRichtext":"hello")"), true},
      {"a body null", with_step(kStepMembers + R"(,"bodyRichtext":null)"), true,
       [](const GuideDoc& d) { EXPECT_FALSE(d.guide.steps[0].body_richtext.has_value()); }},
      {"a kind that is no guide kind",
       with_guide(R"("id":"x","title":"","kind":"nope","visibility":"?","tags":[],"steps":[])"), true},
      {"free JSON numbers keep their form",
       with_guide(kGuideMembers + R"(,"metadata":{"f":3.0,"i":3,"n":-3,"e":1e2})"), true,
       [](const GuideDoc& d) {
         EXPECT_NE(written(d).find(R"("metadata":{"e":100.0,"f":3.0,"i":3,"n":-3})"), std::string::npos);
       }},
      // The text around the value.
      {"followed by JSON white space", with_guide(kGuideMembers) + " \t\r\n", true},
      {"followed by another character", with_guide(kGuideMembers) + "\nx", false},
      {"followed by a second value", with_guide(kGuideMembers) + "{}", false},
      {"a leading byte-order mark", "\xEF\xBB\xBF" + with_guide(kGuideMembers), false},
      {"invalid UTF-8 in a string", with_guide(kGuideMembers + ",\"description\":\"\xC3\x28\""), false},
      {"a lone surrogate escape", with_guide(kGuideMembers + R"(,"description":"\ud800")"), false},
      {"depth 127", with_guide(kGuideMembers + R"(,"metadata":{"a":)" + nested(124) + "}"), true},
      {"depth 128", with_guide(kGuideMembers + R"(,"metadata":{"a":)" + nested(125) + "}"), false},
      // The array form.
      {"the document as an array",
       R"([3,"2024-05-01T10:00:00.000Z",[")" + kId +
           R"(","T",null,null,"STANDARD","private",[],null,{"b":1,"b":2},[[0,"TIP","S",null,[["l","https://x"]],null,null,[["o",null,1]],null]]]])",
       true,
       [](const GuideDoc& d) {
         EXPECT_EQ(d.guide.title, "T");
         EXPECT_EQ((*d.guide.metadata)["b"], 2);
         EXPECT_EQ(d.guide.steps.at(0).step_type, "TIP");
         EXPECT_EQ(d.guide.steps[0].links, (std::vector<Link>{{"l", "https://x"}}));
         EXPECT_EQ(d.guide.steps[0].decision_options, (std::vector<DecisionOption>{{"o", std::nullopt, 1}}));
       }},
      {"the document array too short", R"([3,"2024-05-01T10:00:00.000Z"])", false},
      {"the document array too long", R"([3,"x",{)" + kGuideMembers + "},1]", false},
      {"a link array too short",
       with_step(R"("position":0,"stepType":"STANDARD","title":"S","decisionOptions":[],"links":[["l"]])"),
       false},
      {"a decision option array without its optional",
       with_step(R"("position":0,"stepType":"STANDARD","title":"S","links":[],"decisionOptions":[["o",1]])"),
       false},
  };
  for (const ReadCase& c : cases) {
    auto d = read_guide_doc(c.text);
    EXPECT_THAT(d, reads<decltype(d)>(c.reads)) << c.meaning;
    if (d && c.then) c.then(*d);
  }
}

TEST(Media, ReadsShapeOnly) {
  const std::vector<ReadCase> cases = {
      {"media null", with_step(kStepMembers + R"(,"media":null)"), true,
       [](const GuideDoc& d) { EXPECT_FALSE(d.guide.steps[0].media.has_value()); }},
      {"no annotations", with_media("{" + kMediaMembers + "}"), true,
       [](const GuideDoc& d) { EXPECT_NE(written(d).find(R"("annotations":[]})"), std::string::npos); }},
      {"annotations missing", with_media(R"({"file":"f","mimeType":"m","width":1,"height":1})"), false},
      {"annotations null",
       with_media(R"({"file":"f","mimeType":"m","width":1,"height":1,"annotations":null})"), false},
      {"width 0", with_media(R"({"file":"f","mimeType":"m","width":0,"height":1,"annotations":[]})"), true},
      {"width 1280.0",
       with_media(R"({"file":"f","mimeType":"m","width":1280.0,"height":1,"annotations":[]})"), false},
      {"width -1", with_media(R"({"file":"f","mimeType":"m","width":-1,"height":1,"annotations":[]})"),
       false},
      {"width 4294967296",
       with_media(R"({"file":"f","mimeType":"m","width":4294967296,"height":1,"annotations":[]})"), false},
      {"a media member twice",
       with_media(R"({"file":"f","mimeType":"m","width":1,"height":1,"annotations":[],"file":"g"})"), false},
      {"a media member undeclared",
       with_media(R"({"file":"f","mimeType":"m","width":1,"height":1,"annotations":[],"alt":""})"), false},
      {"media as an array", with_media(R"(["f","m",1,2,[["arrow","a",0,0,1,1,""]]])"), true,
       [](const GuideDoc& d) {
         EXPECT_EQ(media_of(d), (Media{"f", "m", 1, 2, {Arrow{"a", 0, 0, 1, 1, ""}}}));
       }},
      {"media array too short", with_media(R"(["f","m",1,2])"), false},
      {"media array too long", with_media(R"(["f","m",1,2,[],null])"), false},
      // Annotations.
      {"a callout", with_annotation(R"({"type":"callout","id":"c","number":2,"x":10,"y":20.5,"label":""})"),
       true,
       [](const GuideDoc& d) {
         EXPECT_EQ(annotation_of(d), Annotation(Callout{"c", 2, 10.0, 20.5, ""}));
         EXPECT_NE(written(d).find(R"("x":10.0,"y":20.5)"), std::string::npos);
       }},
      {"a callout numbered 2.0",
       with_annotation(R"({"type":"callout","id":"c","number":2.0,"x":10,"y":20.5,"label":""})"), false},
      {"a callout numbered \"2\"",
       with_annotation(R"({"type":"callout","id":"c","number":"2","x":10,"y":20.5,"label":""})"), false},
      {"a callout at x \"10\"",
       with_annotation(R"({"type":"callout","id":"c","number":2,"x":"10","y":20.5,"label":""})"), false},
      {"a callout at x null",
       with_annotation(R"({"type":"callout","id":"c","number":2,"x":null,"y":20.5,"label":""})"), false},
      {"a coordinate past 64 bits",
       with_annotation(
           R"({"type":"callout","id":"c","number":2,"x":18446744073709551616,"y":-1e2,"label":""})"),
       true,
       [](const GuideDoc& d) {
         EXPECT_EQ(std::get<Callout>(annotation_of(d)).x, 18446744073709551616.0);
         EXPECT_EQ(std::get<Callout>(annotation_of(d)).y, -100.0);
       }},
      {"type standing last",
       with_annotation(R"({"id":"c","number":2,"x":10,"y":20,"label":"","type":"callout"})"), true,
       [](const GuideDoc& d) { EXPECT_TRUE(std::holds_alternative<Callout>(annotation_of(d))); }},
      {"type Callout", with_annotation(R"({"type":"Callout","id":"c","number":2,"x":10,"y":20,"label":""})"),
       false},
      {"type as a number", with_annotation(R"({"type":1,"id":"c","number":2,"x":10,"y":20,"label":""})"),
       false},
      {"no type", with_annotation(R"({"id":"c","number":2,"x":10,"y":20,"label":""})"), false},
      {"type twice",
       with_annotation(R"({"type":"callout","id":"c","number":2,"x":10,"y":20,"label":"","type":"callout"})"),
       false},
      {"an extra color",
       with_annotation(R"({"type":"callout","id":"c","number":2,"x":10,"y":20,"label":"","color":"red"})"),
       false},
      {"a callout missing its label",
       with_annotation(R"({"type":"callout","id":"c","number":2,"x":10,"y":20})"), false},
      {"an annotation that is a string", with_annotation(R"("callout")"), false},
      {"an annotation that is null", with_annotation("null"), false},
      {"a rectangle without variant",
       with_annotation(R"({"type":"rectangle","id":"r","x":1,"y":2,"width":3,"height":4,"label":"l"})"), true,
       [](const GuideDoc& d) {
         EXPECT_FALSE(std::get<Rectangle>(annotation_of(d)).variant.has_value());
         EXPECT_EQ(written(d).find("variant"), std::string::npos);
       }},
      {"a rectangle with variant null",
       with_annotation(
           R"({"type":"rectangle","id":"r","x":1,"y":2,"width":3,"height":4,"label":"l","variant":null})"),
       true,
       [](const GuideDoc& d) {
         EXPECT_FALSE(std::get<Rectangle>(annotation_of(d)).variant.has_value());
         EXPECT_EQ(written(d).find("variant"), std::string::npos);
       }},
      {"a rectangle outlined",
       with_annotation(
           R"({"variant":"outline","type":"rectangle","id":"r","x":1,"y":2,"width":3,"height":4,"label":"l"})"),
       true,
       [](const GuideDoc& d) {
         EXPECT_NE(
             written(d).find(
                 R"({"type":"rectangle","id":"r","x":1.0,"y":2.0,"width":3.0,"height":4.0,"label":"l","variant":"outline"})"),
             std::string::npos);
       }},
      {"a rectangle variant redact",
       with_annotation(
           R"({"type":"rectangle","id":"r","x":1,"y":2,"width":3,"height":4,"label":"l","variant":"redact"})"),
       false},
      {"a rectangle with a number",
       with_annotation(
           R"({"type":"rectangle","id":"r","number":1,"x":1,"y":2,"width":3,"height":4,"label":"l"})"),
       false},
      {"an arrow with a variant",
       with_annotation(
           R"({"type":"arrow","id":"a","x1":1,"y1":2,"x2":3,"y2":4,"label":"","variant":"outline"})"),
       false},
      {"a callout with x1",
       with_annotation(R"({"type":"callout","id":"c","number":2,"x":10,"y":20,"label":"","x1":0})"), false},
      {"a rectangle as an array of 7", with_annotation(R"(["rectangle","r",1,2,3,4,"l"])"), true,
       [](const GuideDoc& d) {
         EXPECT_EQ(annotation_of(d), Annotation(Rectangle{"r", 1, 2, 3, 4, "l", std::nullopt}));
       }},
      {"a rectangle as an array of 8", with_annotation(R"(["rectangle","r",1,2,3,4,"l","outline"])"), true,
       [](const GuideDoc& d) {
         EXPECT_EQ(annotation_of(d), Annotation(Rectangle{"r", 1, 2, 3, 4, "l", RectangleVariant::outline}));
       }},
      {"a rectangle array too long", with_annotation(R"(["rectangle","r",1,2,3,4,"l","outline",1])"), false},
      {"a callout array too short", with_annotation(R"(["callout","c",1,2,3])"), false},
      {"an annotation array without a kind", with_annotation(R"([1,"c",1,2,3,""])"), false},
      {"an empty annotation array", with_annotation("[]"), false},
  };
  for (const ReadCase& c : cases) {
    auto d = read_guide_doc(c.text);
    EXPECT_THAT(d, reads<decltype(d)>(c.reads)) << c.meaning;
    if (d && c.then) c.then(*d);
  }
}

TEST(Envelope, ReadsShapeOnly) {
  struct Case {
    const char* meaning;
    std::string text;
    bool reads;
    std::function<void(const Envelope&)> then = nullptr;
  };
  const std::string file_entry = R"({"sha256":"s","bytes":1})";
  const std::vector<Case> cases = {
      {"the smallest envelope", with_envelope(kEnvelopeMembers), true},
      {"formatVersion 1.0",
       with_envelope(R"("format":"f","formatVersion":1.0,"createdAt":"c",)" + kCreatedBy +
                     R"(,"guides":[],"files":{})"),
       false},
      {"formatVersion -1",
       with_envelope(R"("format":"f","formatVersion":-1,"createdAt":"c",)" + kCreatedBy +
                     R"(,"guides":[],"files":{})"),
       false},
      {"formatVersion \"1\"",
       with_envelope(R"("format":"f","formatVersion":"1","createdAt":"c",)" + kCreatedBy +
                     R"(,"guides":[],"files":{})"),
       false},
      {"bytes at the u64 bound",
       with_envelope(kEnvelopeHead +
                     R"(,"guides":[],"files":{"x":{"sha256":"s","bytes":18446744073709551615}})"),
       true,
       [](const Envelope& e) {
         EXPECT_EQ(e.files.at("x").bytes, std::numeric_limits<std::uint64_t>::max());
       }},
      {"bytes past the u64 bound",
       with_envelope(kEnvelopeHead +
                     R"(,"guides":[],"files":{"x":{"sha256":"s","bytes":18446744073709551616}})"),
       false},
      {"bytes -0", with_envelope(kEnvelopeHead + R"(,"guides":[],"files":{"x":{"sha256":"s","bytes":-0}})"),
       false},
      {"no files", with_envelope(kEnvelopeHead + R"(,"guides":[])"), false},
      {"files null", with_envelope(kEnvelopeHead + R"(,"guides":[],"files":null)"), false},
      {"files as an array", with_envelope(kEnvelopeHead + R"(,"guides":[],"files":[])"), false},
      {"a file entry null", with_envelope(kEnvelopeHead + R"(,"guides":[],"files":{"x":null})"), false},
      {"a file entry with an extra member",
       with_envelope(kEnvelopeHead + R"(,"guides":[],"files":{"x":{"sha256":"s","bytes":1,"crc":0}})"),
       false},
      {"a file entry repeating a member",
       with_envelope(kEnvelopeHead + R"(,"guides":[],"files":{"x":{"sha256":"s","bytes":1,"bytes":2}})"),
       false},
      {"a comment member", with_envelope(kEnvelopeMembers + R"(,"comment":"")"), false},
      {"createdBy with os",
       with_envelope(
           R"("format":"f","formatVersion":1,"createdAt":"c","createdBy":{"app":"a","version":"v","system":"s","os":"o"},"guides":[],"files":{})"),
       false},
      {"createdBy null",
       with_envelope(
           R"("format":"f","formatVersion":1,"createdAt":"c","createdBy":null,"guides":[],"files":{})"),
       false},
      {"createdBy missing system",
       with_envelope(
           R"("format":"f","formatVersion":1,"createdAt":"c","createdBy":{"app":"a","version":"v"},"guides":[],"files":{})"),
       false},
      {"format twice", with_envelope(kEnvelopeMembers + R"(,"format":"g")"), false},
      {"guides null", with_envelope(kEnvelopeHead + R"(,"guides":null,"files":{})"), false},
      {"files naming one entry twice",
       with_envelope(kEnvelopeHead +
                     R"(,"guides":[],"files":{"x":{"sha256":"1","bytes":1},"x":{"sha256":"2","bytes":2}})"),
       true,
       [](const Envelope& e) {
         ASSERT_EQ(e.files.size(), 1u);
         EXPECT_EQ(e.files.at("x").sha256, "2");
         EXPECT_EQ(e.files.at("x").bytes, 2u);
       }},
      {"guides out of entry order",
       with_envelope(kEnvelopeHead + R"(,"guides":["b","a"],"files":{"a":)" + file_entry + R"(,"b":)" +
                     file_entry + "}"),
       true,
       [](const Envelope& e) {
         EXPECT_EQ(e.guides, (std::vector<std::string>{"b", "a"}));
       }},
      {"as an array", R"(["f",1,"c",["a","v","s"],["g"],{"x":["s",7]}])", true,
       [](const Envelope& e) {
         EXPECT_EQ(e.created_by.system, "s");
         EXPECT_EQ(e.files.at("x").bytes, 7u);
       }},
      {"as an array too short", R"(["f",1,"c",["a","v","s"],["g"]])", false},
      {"created by as an array too long", R"(["f",1,"c",["a","v","s","o"],["g"],{}])", false},
      {"followed by a line break", with_envelope(kEnvelopeMembers) + "\n", true},
      {"a leading byte-order mark", "\xEF\xBB\xBF" + with_envelope(kEnvelopeMembers), false},
  };
  for (const Case& c : cases) {
    auto e = read_envelope(c.text);
    EXPECT_THAT(e, reads<decltype(e)>(c.reads)) << c.meaning;
    if (e && c.then) c.then(*e);
  }
}

TEST(Annotation, ThroughAJsonValue) {
  const std::vector<Annotation> annotations = {
      Callout{"c", 3, 12.5, 0, "one"},
      Rectangle{"r", 1, 2, 3, 4, "", std::nullopt},
      Rectangle{"r", 1, 2, 3, 4, "", RectangleVariant::outline},
      Arrow{"a", 0, 100, 50, 50.25, "→"},
  };
  for (const Annotation& a : annotations) {
    nlohmann::json v = annotation_to_json(a);
    EXPECT_EQ(v.value("type", ""), std::string(std::visit(
                                       [](const auto& k) {
                                         using K = std::decay_t<decltype(k)>;
                                         return std::is_same_v<K, Callout>     ? "callout"
                                                : std::is_same_v<K, Rectangle> ? "rectangle"
                                                                               : "arrow";
                                       },
                                       a)));
    EXPECT_THAT(annotation_from_json(v), HoldsValue(a));
  }
  EXPECT_FALSE(annotation_to_json(annotations[1]).contains("variant"));
  EXPECT_EQ(annotation_to_json(annotations[2])["variant"], "outline");

  // A coordinate with no JSON form goes out as null and does not come back.
  nlohmann::json nan = annotation_to_json(Callout{"c", 1, std::nan(""), 1, ""});
  EXPECT_TRUE(nan["x"].is_null());
  EXPECT_THAT(annotation_from_json(nan), HoldsError(::testing::_));
  std::string text;
  write(text, Annotation(Arrow{"a", std::numeric_limits<double>::infinity(), 0, 0, 0, ""}));
  EXPECT_EQ(text, R"({"type":"arrow","id":"a","x1":null,"y1":0.0,"x2":0.0,"y2":0.0,"label":""})");

  struct Case {
    const char* meaning;
    nlohmann::json value;
  };
  const std::vector<Case> refused = {
      {"a string", "callout"},
      {"no type", {{"id", "c"}, {"number", 1}, {"x", 1}, {"y", 1}, {"label", ""}}},
      {"a member of another kind",
       {{"type", "arrow"},
        {"id", "a"},
        {"x1", 1},
        {"y1", 1},
        {"x2", 1},
        {"y2", 1},
        {"label", ""},
        {"number", 1}}},
      {"a number as a float",
       {{"type", "callout"}, {"id", "c"}, {"number", 1.0}, {"x", 1}, {"y", 1}, {"label", ""}}},
      {"a negative number",
       {{"type", "callout"}, {"id", "c"}, {"number", -1}, {"x", 1}, {"y", 1}, {"label", ""}}},
  };
  for (const Case& c : refused)
    EXPECT_THAT(annotation_from_json(c.value), HoldsError(::testing::_)) << c.meaning;
}

TEST(JsonForm, ArrayFormCountsComeFromTheTables) {
  namespace json = base::json;
  struct Case {
    const char* record;
    std::size_t least, most;
    std::size_t want_least, want_most;
  };
  // Every member must be given in the array form but a rectangle's "variant".
  const Case cases[] = {
      {"Callout", json::fields_of<Callout>().least(), json::fields_of<Callout>().most(), 6, 6},
      {"Rectangle", json::fields_of<Rectangle>().least(), json::fields_of<Rectangle>().most(), 7, 8},
      {"Arrow", json::fields_of<Arrow>().least(), json::fields_of<Arrow>().most(), 7, 7},
      {"Media", json::fields_of<Media>().least(), json::fields_of<Media>().most(), 5, 5},
      {"DecisionOption", json::fields_of<DecisionOption>().least(), json::fields_of<DecisionOption>().most(),
       3, 3},
      {"Step", json::fields_of<Step>().least(), json::fields_of<Step>().most(), 9, 9},
      {"Guide", json::fields_of<Guide>().least(), json::fields_of<Guide>().most(), 10, 10},
      {"GuideDoc", json::fields_of<GuideDoc>().least(), json::fields_of<GuideDoc>().most(), 3, 3},
      {"Envelope", json::fields_of<Envelope>().least(), json::fields_of<Envelope>().most(), 6, 6},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.least, c.want_least) << c.record;
    EXPECT_EQ(c.most, c.want_most) << c.record;
  }
}

TEST(Media, Equality) {
  const Media base{
      kFile,
      "image/webp",
      10,
      20,
      {Callout{"c", 1, 0.0, 5, "x"}, Rectangle{"r", 1, 2, 3, 4, "l", RectangleVariant::outline}}};
  struct Case {
    const char* meaning;
    std::function<void(Media&)> change;
    bool equal;
  };
  const std::vector<Case> cases = {
      {"a copy", [](Media&) {}, true},
      {"-0 for 0", [](Media& m) { std::get<Callout>(m.annotations[0]).x = -0.0; }, true},
      {"another label", [](Media& m) { std::get<Callout>(m.annotations[0]).label = "y"; }, false},
      {"no variant", [](Media& m) { std::get<Rectangle>(m.annotations[1]).variant.reset(); }, false},
      {"annotations reordered", [](Media& m) { std::swap(m.annotations[0], m.annotations[1]); }, false},
      {"another height", [](Media& m) { m.height = 21; }, false},
      {"another file", [](Media& m) { m.file += "x"; }, false},
      {"an annotation more", [](Media& m) { m.annotations.push_back(Arrow{}); }, false},
      {"an arrow for a callout", [](Media& m) { m.annotations[0] = Arrow{"c", 0, 5, 0, 0, "x"}; }, false},
  };
  for (const Case& c : cases) {
    Media other = base;
    c.change(other);
    EXPECT_EQ(other == base, c.equal) << c.meaning;
  }
  Media with_nan = base;
  std::get<Callout>(with_nan.annotations[0]).y = std::nan("");
  EXPECT_FALSE(with_nan == with_nan);

  // Copies share nothing.
  Step step;
  step.metadata = nlohmann::json{{"a", 1}};
  step.media = base;
  Step copy = step;
  (*copy.metadata)["a"] = 2;
  copy.media->annotations.clear();
  EXPECT_EQ((*step.metadata)["a"], 1);
  EXPECT_EQ(step.media, base);
}

TEST(DecisionOption, Equality) {
  EXPECT_EQ((DecisionOption{"a", std::nullopt, 1}), (DecisionOption{"a", std::nullopt, 1}));
  EXPECT_NE((DecisionOption{"a", 0, 1}), (DecisionOption{"a", std::nullopt, 1}));
  EXPECT_NE((DecisionOption{"a", 0, 1}), (DecisionOption{"a", 0, 2}));
  EXPECT_NE((Link{"a", "https://x"}), (Link{"A", "https://x"}));
  EXPECT_NE((std::vector<Link>{{"a", "u"}, {"b", "u"}}), (std::vector<Link>{{"b", "u"}, {"a", "u"}}));
}

}  // namespace
}  // namespace pqz::doc
