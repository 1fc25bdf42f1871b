#include "recorder_core/session/extras.hpp"

#include <cmath>
#include <limits>
#include <set>

#include <gtest/gtest.h>

#include "base/ids.hpp"
#include "base/testing/expected.hpp"
#include "base/unicode.hpp"

namespace recorder_core::session::extras {
namespace {

using base::testing::HoldsValue;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

const std::string& id_of(const Annotation& a) {
  return std::visit([](const auto& v) -> const std::string& { return v.id; }, a);
}

std::vector<Annotation> cleaned(const std::vector<Annotation>& list) {
  auto r = cleaned_annotations(list);
  EXPECT_TRUE(r);
  return r ? *r : std::vector<Annotation>{};
}

TEST(CleanedAnnotations, CountCap) {
  const std::vector<Annotation> fifty(50, Callout{"c", 0, 1, 1, ""});
  const auto ok = cleaned_annotations(fifty);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->size(), 50u);
  EXPECT_EQ(std::get<Callout>(ok->back()).number, 50u);
  const std::vector<Annotation> fifty_one(51, Arrow{"a", 0, 0, 0, 0, ""});
  EXPECT_EQ(cleaned_annotations(fifty_one), std::unexpected(ExtrasError::TooMany)) << "whatever they hold";
}

TEST(CleanedAnnotations, CalloutsRenumberedAroundOtherKinds) {
  const auto out = cleaned({Callout{"a", 7, 1, 1, ""}, Rectangle{"r", 1, 1, 5, 5, ""},
                            Callout{"b", 7, 1, 1, ""}, Callout{"c", 3, 1, 1, ""}});
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(std::get<Callout>(out[0]).number, 1u);
  EXPECT_TRUE(std::holds_alternative<Rectangle>(out[1]));
  EXPECT_EQ(std::get<Callout>(out[2]).number, 2u);
  EXPECT_EQ(std::get<Callout>(out[3]).number, 3u);
}

TEST(CleanedAnnotations, CoordinatesTable) {
  struct Case {
    const char* why;
    Annotation in;
    std::optional<Annotation> want;  // none: dropped
  };
  const std::vector<Case> cases = {
      {"width cut to the frame", Rectangle{"r", 90, 10, 30, 10, ""}, Rectangle{"r", 90, 10, 10, 10, ""}},
      {"height cut to the frame", Rectangle{"r", 10, 95, 10, 30, ""}, Rectangle{"r", 10, 95, 10, 5, ""}},
      {"at the right edge", Rectangle{"r", 100, 10, 30, 10, ""}, std::nullopt},
      {"negative width", Rectangle{"r", 10, 10, -5, 10, ""}, std::nullopt},
      {"NaN width", Rectangle{"r", 10, 10, kNaN, 10, ""}, std::nullopt},
      {"zero width", Rectangle{"r", 10, 10, 0, 10, ""}, std::nullopt},
      {"zero height", Rectangle{"r", 10, 10, 10, 0, ""}, std::nullopt},
      {"-3, 250, NaN and +inf", Callout{"c", 1, -3, 250, ""}, Callout{"c", 1, 0, 100, ""}},
      {"NaN and +inf give 0, not 100", Callout{"c", 1, kNaN, kInf, ""}, Callout{"c", 1, 0, 0, ""}},
      {"-inf gives 0", Arrow{"a", -kInf, 10, 50, 10, ""}, Arrow{"a", 0, 10, 50, 10, ""}},
      {"an arrow whose ends meet after clamping", Arrow{"a", -5, 10, 0, 10, ""}, std::nullopt},
      {"an arrow of two ends", Arrow{"a", 0, 10, 0, 11, ""}, Arrow{"a", 0, 10, 0, 11, ""}},
  };
  for (const auto& c : cases) {
    const auto out = cleaned({c.in});
    if (!c.want) {
      EXPECT_TRUE(out.empty()) << c.why;
      continue;
    }
    ASSERT_EQ(out.size(), 1u) << c.why;
    EXPECT_EQ(out[0], *c.want) << c.why;
  }
}

TEST(CleanedAnnotations, IdsTable) {
  struct Case {
    const char* why;
    std::string id;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"64 letters", repeat("a", 64), true},
      {"letters, digits, dash and underscore", "Ab-9_", true},
      {"empty", "", false},
      {"65 characters", repeat("a", 65), false},
      {"a space", "a b", false},
      {"a dot", "a.b", false},
      {"a letter outside ASCII", "caf\u00e9", false},
  };
  for (const auto& c : cases) {
    const auto out = cleaned({Callout{c.id, 0, 1, 1, ""}});
    ASSERT_EQ(out.size(), 1u);
    if (c.kept) {
      EXPECT_EQ(id_of(out[0]), c.id) << c.why;
    } else {
      EXPECT_TRUE(base::ids::is_id(id_of(out[0]))) << c.why << ": " << id_of(out[0]);
    }
  }
}

TEST(CleanedAnnotations, IdsUniqueAndFree) {
  const auto out =
      cleaned({Callout{"same", 0, 1, 1, ""}, Callout{"same", 0, 1, 1, ""}, Callout{"Same", 0, 1, 1, ""},
               Callout{"", 0, 1, 1, ""}, Callout{"", 0, 1, 1, ""}});
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(id_of(out[0]), "same") << "the first keeps it";
  EXPECT_TRUE(base::ids::is_id(id_of(out[1]))) << "the second gets a new one";
  EXPECT_EQ(id_of(out[2]), "Same") << "case matters";
  std::set<std::string> ids;
  for (const auto& a : out) ids.insert(id_of(a));
  EXPECT_EQ(ids.size(), 5u) << "new ids are fresh";

  // A dropped shape takes no id: a later entry may still have it.
  const auto after_drop = cleaned({Rectangle{"x", 10, 10, 0, 10, ""}, Arrow{"y", 5, 5, 5, 5, ""},
                                   Callout{"x", 0, 1, 1, ""}, Callout{"y", 0, 1, 1, ""}});
  ASSERT_EQ(after_drop.size(), 2u);
  EXPECT_EQ(id_of(after_drop[0]), "x");
  EXPECT_EQ(id_of(after_drop[1]), "y");
}

TEST(CleanedAnnotations, LabelsTable) {
  struct Case {
    const char* why;
    std::string label;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"breaks and tabs collapse", "Save\r\n\tthe  file\n", "Save the file"},
      {"250 ASCII keep 199 and the ellipsis", repeat("a", 250), repeat("a", 199) + "\u2026"},
      {"150 astral characters keep 100", repeat("\U0001F600", 150), repeat("\U0001F600", 100)},
      {"astral characters over the cut lose the ellipsis first", repeat("\U0001F600", 250),
       repeat("\U0001F600", 100)},
      {"a cut ending in a space loses it", repeat("\U0001F600", 99) + " " + repeat("\U0001F600", 60),
       repeat("\U0001F600", 99)},
      {"blank becomes empty", " \n ", ""},
  };
  for (const auto& c : cases) {
    const auto out = cleaned({Callout{"c", 0, 1, 1, c.label}});
    ASSERT_EQ(out.size(), 1u);
    const std::string& got = std::get<Callout>(out[0]).label;
    EXPECT_EQ(got, c.want) << c.why;
    EXPECT_LE(base::unicode::count_utf16(got), 200u) << c.why;
  }
}

TEST(CleanedAnnotations, CleanedListCleansToItself) {
  const auto once = cleaned({Callout{"", 9, -1, 50, " one  two "}, Rectangle{"r", 90, 95, 30, 30, "\tbox"},
                             Arrow{"r", 1, 2, 3, 4, repeat("\U0001F600", 150)}, Callout{"c", 0, kNaN, 1, ""}});
  ASSERT_EQ(once.size(), 4u);
  EXPECT_EQ(cleaned(once), once) << "ids and numbers included";
}

TEST(CleanedNotes, Table) {
  const std::vector<Note> eight(8, Note{NoteKind::tip, "x"});
  EXPECT_EQ(cleaned_notes(eight)->size(), 8u);
  EXPECT_EQ(cleaned_notes(std::vector<Note>(9, Note{NoteKind::tip, "x"})),
            std::unexpected(ExtrasError::TooMany));
  const auto out = cleaned_notes({Note{NoteKind::tip, "   "}, Note{NoteKind::warning, " Mind\n the gap "},
                                  Note{NoteKind::tip, repeat("b", 2500)}});
  ASSERT_TRUE(out);
  ASSERT_EQ(out->size(), 2u) << "a blank note is dropped";
  EXPECT_EQ((*out)[0], (Note{NoteKind::warning, "Mind the gap"}));
  EXPECT_EQ((*out)[1].text, repeat("b", 1999) + "\u2026");
}

TEST(OpensWebOrMail, Table) {
  struct Case {
    const char* why;
    std::string url;
    bool want;
  };
  const std::vector<Case> cases = {
      {"https", "https://example.com/a?b=c", true},
      {"http", "http://example.com", true},
      {"mail in capitals", "MAILTO:Someone@Example.com", true},
      {"a scheme in mixed case", "HtTpS://example.com", true},
      {"the prefix alone", "http://", true},
      {"ftp", "ftp://example.com", false},
      {"file", "file:///etc/passwd", false},
      {"one slash", "https:/example.com", false},
      {"shorter than any prefix", "http:", false},
      {"an inner space", "https://exa mple.com", false},
      {"a tab", "https://example.com/\t", false},
      {"no-break space", "https://example.com/\u00A0", false},
      {"ideographic space", "https://example.com/\u3000", false},
      {"a C0 control", "https://example.com/\x01", false},
      {"DEL", "https://example.com/\x7F", false},
      {"a C1 control", "https://example.com/\u0085x\u0090", false},
      {"2048 characters", "https://" + repeat("a", 2040), true},
      {"2049 characters", "https://" + repeat("a", 2041), false},
      {"2048 characters, more bytes", "https://" + repeat("\u00e9", 2040), true},
      {"non-ASCII letters are fine", "https://example.com/caf\u00e9", true},
  };
  for (const auto& c : cases) EXPECT_EQ(opens_web_or_mail(c.url), c.want) << c.why;
}

TEST(CleanedLink, Table) {
  struct Case {
    const char* why;
    std::optional<Link> in;
    Cleaned<std::optional<Link>> want;
  };
  const std::vector<Case> cases = {
      {"no link", std::nullopt, std::optional<Link>{}},
      {"url trimmed", Link{"Docs", " \thttps://example.com/a \n"}, Link{"Docs", "https://example.com/a"}},
      {"blank url is no link", Link{"Docs", " \u00A0 "}, std::optional<Link>{}},
      {"empty label takes the url", Link{"  ", "https://example.com"},
       Link{"https://example.com", "https://example.com"}},
      {"the url label is never cut", Link{"", "https://" + repeat("a", 200)},
       Link{"https://" + repeat("a", 200), "https://" + repeat("a", 200)}},
      {"label of 130 keeps 119", Link{repeat("l", 130), "mailto:a@b.c"},
       Link{repeat("l", 119) + "\u2026", "mailto:a@b.c"}},
      {"scheme case kept", Link{"Mail", "MAILTO:A@B.C"}, Link{"Mail", "MAILTO:A@B.C"}},
      {"another scheme refused", Link{"x", "ftp://example.com"},
       std::unexpected(ExtrasError::LinkNotAllowed)},
  };
  for (const auto& c : cases) EXPECT_EQ(cleaned_link(c.in), c.want) << c.why;
}

TEST(TextStep, CleansAndRefusesInOrder) {
  const Link bad{"x", "ftp://nowhere"};
  const std::vector<Note> nine(9, Note{NoteKind::tip, "x"});
  struct Case {
    const char* why;
    TextEdit edit;
    ExtrasError want;
  };
  const std::vector<Case> refusals = {
      {"blank title", TextEdit{"  ", std::nullopt, std::nullopt, {}}, ExtrasError::NoTitle},
      {"empty title before a bad link", TextEdit{"", std::nullopt, bad, nine}, ExtrasError::NoTitle},
      {"bad link before nine notes", TextEdit{"T", std::nullopt, bad, nine}, ExtrasError::LinkNotAllowed},
      {"nine notes", TextEdit{"T", std::nullopt, std::nullopt, nine}, ExtrasError::TooMany},
  };
  for (const auto& c : refusals) EXPECT_EQ(text_step(1, c.edit), std::unexpected(c.want)) << c.why;

  const auto whole = text_step(7, TextEdit{repeat("t", 120),
                                           " \n",
                                           Link{"", " https://example.com "},
                                           {Note{NoteKind::tip, " "}, Note{NoteKind::warning, "w"}}});
  EXPECT_THAT(whole, HoldsValue(TextStep{7,
                                          repeat("t", 120),
                                          std::nullopt,
                                          Link{"https://example.com", "https://example.com"},
                                          {Note{NoteKind::warning, "w"}},
                                          std::nullopt}));
  const auto cut = text_step(8, TextEdit{repeat("t", 121), repeat("d", 2001), std::nullopt, {}});
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->title, repeat("t", 119) + "\u2026");
  EXPECT_EQ(cut->description, repeat("d", 1999) + "\u2026");
  EXPECT_EQ(cut->uid, std::nullopt);
}

TEST(Body, Table) {
  using capture::bubble::InfoboxAttrs;
  using capture::bubble::Richtext;
  const Richtext tip_group =
      Richtext::infobox_group({Richtext::infobox(InfoboxAttrs::tip(), {*Richtext::paragraph("Save often")})});
  EXPECT_EQ(richtext(Note{NoteKind::tip, "  Save\n often "}), tip_group);
  EXPECT_EQ(richtext(Note{NoteKind::warning, " "}), std::nullopt);
  const auto warning = richtext(Note{NoteKind::warning, "Careful"});
  ASSERT_TRUE(warning);
  EXPECT_EQ(warning->content.at(0).attrs, InfoboxAttrs::warning());
  EXPECT_EQ(InfoboxAttrs::warning().icon, "\u26A0\uFE0F");
  EXPECT_EQ(InfoboxAttrs::tip().icon, "\U0001F4A1");

  EXPECT_EQ(body(std::nullopt, {}), std::nullopt);
  EXPECT_EQ(body("  ", {Note{NoteKind::tip, "Save often"}}), Richtext::doc({tip_group}));
  EXPECT_EQ(body("Open it", {}), Richtext::doc({*Richtext::paragraph("Open it")}));
  EXPECT_EQ(body(" ", {Note{NoteKind::tip, " "}}), std::nullopt);
}

TEST(ExtrasError, Codes) {
  EXPECT_EQ(code(ExtrasError::TooMany), "tooMany");
  EXPECT_EQ(code(ExtrasError::LinkNotAllowed), "linkNotAllowed");
  EXPECT_EQ(code(ExtrasError::NoTitle), "noTitle");
}

}  // namespace
}  // namespace recorder_core::session::extras
