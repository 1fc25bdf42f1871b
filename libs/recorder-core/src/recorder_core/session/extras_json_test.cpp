#include "recorder_core/session/extras_json.hpp"

#include <limits>

#include <gtest/gtest.h>

#include <type_traits>

#include "base/testing/expected.hpp"

namespace recorder_core::session::extras {
namespace {

namespace json = base::json;
using base::testing::HoldsValue;

// Strict text, as the pages send it.
template <class T>
json::Result<T> from_text(std::string_view text) {
  if constexpr (std::is_same_v<T, Annotation>) {
    return json::read_text<T>(text, read_annotation);
  } else if constexpr (std::is_same_v<T, std::vector<Annotation>>) {
    return json::read_text<T>(text, read_annotations);
  } else {
    return json::decode<T>(text);
  }
}

std::string keys_of(const json::Ordered& o) {
  std::string out;
  for (auto it = o.begin(); it != o.end(); ++it) out += it.key() + ",";
  return out;
}

std::string keys_of(const json::Value& o) {
  std::string out;
  for (auto it = o.begin(); it != o.end(); ++it) out += it.key() + ",";
  return out;
}

TEST(ExtrasJson, KeyOrders) {
  const Annotation callout = Callout{"c1", 2, 10.5, 20, "Here"};
  EXPECT_EQ(text_of(callout).value(),
            R"({"type":"callout","id":"c1","number":2,"x":10.5,"y":20.0,"label":"Here"})");
  EXPECT_EQ(keys_of(json::to_ordered(callout)), "type,id,number,x,y,label,");
  EXPECT_EQ(keys_of(json::to_value(callout)), "id,label,number,type,x,y,");
  EXPECT_EQ(json::write(json::to_value(callout)).value(),
            R"({"id":"c1","label":"Here","number":2,"type":"callout","x":10.5,"y":20.0})");
  EXPECT_EQ(keys_of(json::to_ordered(Annotation{Rectangle{}})), "type,id,x,y,width,height,label,");
  EXPECT_EQ(keys_of(json::to_ordered(Annotation{Arrow{}})), "type,id,x1,y1,x2,y2,label,");
  EXPECT_EQ(text_of(Note{NoteKind::warning, "w"}).value(), R"({"kind":"warning","text":"w"})");
  EXPECT_EQ(text_of(Link{"L", "https://x"}).value(), R"({"label":"L","url":"https://x"})");
}

TEST(ExtrasJson, TextStepForms) {
  const TextStep bare{5, "Title", std::nullopt, std::nullopt, {}, std::nullopt};
  EXPECT_EQ(text_of(bare).value(), R"({"seq":5,"title":"Title","description":null,"link":null,"notes":[]})");
  EXPECT_EQ(json::write(json::to_value(bare)).value(),
            R"({"description":null,"link":null,"notes":[],"seq":5,"title":"Title"})");
  const TextStep full{std::numeric_limits<std::uint64_t>::max(),
                      "T",
                      "D",
                      Link{"L", "https://x"},
                      {Note{NoteKind::tip, "n"}},
                      "u1"};
  EXPECT_EQ(
      text_of(full).value(),
      R"({"seq":18446744073709551615,"title":"T","description":"D","link":{"label":"L","url":"https://x"},)"
      R"("notes":[{"kind":"tip","text":"n"}],"uid":"u1"})");
  for (const TextStep& t : {bare, full}) {
    EXPECT_EQ(from_text<TextStep>(text_of(t).value()), t);
    EXPECT_EQ(json::read<TextStep>(json::to_value(t)), t);
  }
}

TEST(ExtrasJson, AnnotationsRoundTripThroughBothWriters) {
  const std::vector<Annotation> all = {
      Callout{"c", 4294967295u, 0.1 + 0.2, 1e-9, "\u00e9 \"q\""},
      Rectangle{"r", 33.333333333333336, 0, 100, 5e-324, ""},
      Arrow{"a", 1, 2, 3, 99.99, "to \\ there"},
  };
  for (const Annotation& a : all) {
    EXPECT_EQ(from_text<Annotation>(text_of(a).value()), a) << text_of(a).value();
    EXPECT_EQ(read_annotation(json::to_value(a)), a) << "value writer";
    EXPECT_EQ(from_text<Annotation>(json::write(json::to_value(a)).value()), a) << "sorted text";
  }
  EXPECT_EQ(from_text<std::vector<Annotation>>(text_of(all).value()), all);
}

TEST(ExtrasJson, AnnotationReaderTable) {
  struct Case {
    const char* why;
    std::string text;
    std::optional<Annotation> want;  // none: refused
  };
  const std::vector<Case> cases = {
      {"type anywhere, integers as floats",
       R"({"id":"c","x":12,"y":3,"label":"","number":1,"type":"callout"})", Callout{"c", 1, 12, 3, ""}},
      {"unknown keys ignored (the archive's variant)",
       R"({"type":"rectangle","variant":"blur","id":"r","x":1,"y":2,"width":3,"height":4,"label":"","z":[]})",
       Rectangle{"r", 1, 2, 3, 4, ""}},
      {"array form", R"(["arrow","a",1,2,3,4,"l"])", Arrow{"a", 1, 2, 3, 4, "l"}},
      {"array form of a callout", R"(["callout","c",7,1.5,2,"l"])", Callout{"c", 7, 1.5, 2, "l"}},
      {"duplicate key", R"({"type":"callout","id":"c","id":"d","number":1,"x":1,"y":1,"label":""})",
       std::nullopt},
      {"number 2.5", R"({"type":"callout","id":"c","number":2.5,"x":1,"y":1,"label":""})", std::nullopt},
      {"number 2.0", R"({"type":"callout","id":"c","number":2.0,"x":1,"y":1,"label":""})", std::nullopt},
      {"number 1e2", R"({"type":"callout","id":"c","number":1e2,"x":1,"y":1,"label":""})", std::nullopt},
      {"number -1", R"({"type":"callout","id":"c","number":-1,"x":1,"y":1,"label":""})", std::nullopt},
      {"number 2^32", R"({"type":"callout","id":"c","number":4294967296,"x":1,"y":1,"label":""})",
       std::nullopt},
      {"missing label", R"({"type":"callout","id":"c","number":1,"x":1,"y":1})", std::nullopt},
      {"unknown type", R"({"type":"circle","id":"c","x":1,"y":1,"label":""})", std::nullopt},
      {"type not a string", R"({"type":1,"id":"c","number":1,"x":1,"y":1,"label":""})", std::nullopt},
      {"no type", R"({"id":"c","number":1,"x":1,"y":1,"label":""})", std::nullopt},
      {"a string coordinate", R"({"type":"arrow","id":"a","x1":"1","y1":2,"x2":3,"y2":4,"label":""})",
       std::nullopt},
      {"null id", R"({"type":"arrow","id":null,"x1":1,"y1":2,"x2":3,"y2":4,"label":""})", std::nullopt},
      {"short array", R"(["arrow","a",1,2,3,4])", std::nullopt},
      {"empty array", R"([])", std::nullopt},
      {"not an object", R"("callout")", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = from_text<Annotation>(c.text);
    if (c.want) {
      EXPECT_THAT(got, HoldsValue(*c.want)) << c.why;
    } else {
      EXPECT_FALSE(got) << c.why;
    }
  }
}

TEST(ExtrasJson, OneBadEntryRefusesTheList) {
  EXPECT_FALSE(from_text<std::vector<Annotation>>(
      R"([["arrow","a",1,2,3,4,"l"],{"type":"callout","id":"c","number":2.5,"x":1,"y":1,"label":""}])"));
  EXPECT_FALSE(
      from_text<std::vector<Note>>(R"([{"kind":"tip","text":"a"},{"kind":"hint","text":"b"}])"));
  EXPECT_FALSE(from_text<std::vector<Annotation>>("null"));
}

TEST(ExtrasJson, NotesAndLinks) {
  EXPECT_EQ(from_text<Note>(R"({"text":"a","kind":"warning","x":1})"),
            (Note{NoteKind::warning, "a"}));
  EXPECT_EQ(from_text<Note>(R"(["tip","a"])"), (Note{NoteKind::tip, "a"}));
  EXPECT_FALSE(from_text<Note>(R"({"kind":"Tip","text":"a"})"));
  EXPECT_FALSE(from_text<Note>(R"({"kind":{"tip":null},"text":"a"})")) << "only the string";
  EXPECT_FALSE(from_text<Note>(R"({"kind":"tip"})"));
  EXPECT_EQ(from_text<Link>(R"(["L","https://x"])"), (Link{"L", "https://x"}));
  EXPECT_FALSE(from_text<Link>(R"({"label":"L"})"));
}

TEST(ExtrasJson, ArrayFormCounts) {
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
  const Case cases[] = {
      counts("TextStep", 2, 6, json::fields_of<TextStep>()),
      counts("TextEdit", 1, 4, json::fields_of<TextEdit>()),
      counts("Callout", 6, 6, json::fields_of<Callout>()),
      counts("Rectangle", 7, 7, json::fields_of<Rectangle>()),
      counts("Arrow", 7, 7, json::fields_of<Arrow>()),
      counts("Note", 2, 2, json::fields_of<Note>()),
      counts("Link", 2, 2, json::fields_of<Link>()),
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.got_least, c.least) << c.record;
    EXPECT_EQ(c.got_most, c.most) << c.record;
  }
}

TEST(ExtrasJson, TextStepAndEditReaders) {
  struct Case {
    const char* why;
    std::string text;
    std::optional<TextEdit> want;
  };
  const std::vector<Case> edits = {
      {"a title alone", R"({"title":"T"})", TextEdit{"T", std::nullopt, std::nullopt, {}}},
      {"nulls are absent", R"({"title":"T","description":null,"link":null})",
       TextEdit{"T", std::nullopt, std::nullopt, {}}},
      {"everything",
       R"({"title":"T","description":"D","link":{"label":"L","url":"u"},"notes":[["tip","n"]]})",
       TextEdit{"T", "D", Link{"L", "u"}, {Note{NoteKind::tip, "n"}}}},
      {"array form, title only", R"(["T"])", TextEdit{"T", std::nullopt, std::nullopt, {}}},
      {"notes null", R"({"title":"T","notes":null})", std::nullopt},
      {"link a string", R"({"title":"T","link":"https://x"})", std::nullopt},
      {"no title", R"({"description":"D"})", std::nullopt},
      {"duplicate title", R"({"title":"T","title":"U"})", std::nullopt},
  };
  for (const auto& c : edits) {
    const auto got = from_text<TextEdit>(c.text);
    if (c.want) {
      EXPECT_THAT(got, HoldsValue(*c.want)) << c.why;
    } else {
      EXPECT_FALSE(got) << c.why;
    }
  }

  const std::vector<std::pair<const char*, std::string>> refused_steps = {
      {"seq 2.0", R"({"seq":2.0,"title":"T"})"},
      {"seq -1", R"({"seq":-1,"title":"T"})"},
      {"seq 1e2", R"({"seq":1e2,"title":"T"})"},
      {"no seq", R"({"title":"T"})"},
      {"notes null", R"({"seq":1,"title":"T","notes":null})"},
  };
  for (const auto& [why, text] : refused_steps)
    EXPECT_FALSE(from_text<TextStep>(text)) << why;
  EXPECT_EQ(from_text<TextStep>(R"({"seq":3,"title":"T","uid":null})"),
            (TextStep{3, "T", std::nullopt, std::nullopt, {}, std::nullopt}));
  EXPECT_EQ(from_text<TextStep>(R"([3,"T",null,null,[],"u"])"),
            (TextStep{3, "T", std::nullopt, std::nullopt, {}, "u"}));
}

}  // namespace
}  // namespace recorder_core::session::extras
