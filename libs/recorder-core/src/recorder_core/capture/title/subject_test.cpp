#include "recorder_core/capture/title/subject.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/unicode.hpp"
#include "recorder_core/capture/title/internal/test_fixture.hpp"

namespace recorder_core::capture::title {
namespace {

using role::Role;
using testing::MAIL;
using unblurred::Unblurred;

Subject with_text(std::optional<std::string> text, Role role = Role::Button) {
  Subject s;
  s.text = std::move(text);
  s.role = role;
  return s;
}

TEST(LabelRead, OwnTextThenTheShortCandidatesThenTheValue) {
  struct Case {
    const char* why;
    Subject subject;
    std::optional<std::string> want;
  };
  Subject total = with_text("Total:\n42");
  Subject quantity = with_text("42");
  quantity.identity.description = "Quantity";
  Subject long_description = with_text(std::nullopt);
  long_description.identity.description = std::string(61, 'd');
  long_description.identity.placeholder = "Name";
  Subject sixty = with_text(std::nullopt);
  sixty.identity.description = std::string(60, 'd');
  Subject wide = with_text(std::nullopt);
  wide.identity.description = std::string(20, 'a') + "ü" + std::string(39, 'b');  // 60 characters, 61 bytes
  Subject identified = with_text(std::nullopt);
  identified.identity.identifier = "saveButton";
  Subject opaque = with_text(std::nullopt);
  opaque.identity.identifier = "btn-3f9a2c1d";
  Subject tiny = with_text(std::nullopt);
  tiny.identity.identifier = "x";
  Subject value_help = with_text("  ");
  value_help.identity.help = "12:30";
  value_help.identity.placeholder = "  Your name  ";
  Subject date_only = with_text(std::nullopt);
  date_only.identity.description = "May 5";
  const std::vector<Case> cases = {
      {"lines of the own text become one", total, "Total: 42"},
      {"a value loses to a description", quantity, "Quantity"},
      {"a value with no other candidate is the label", with_text("42"), "42"},
      {"a 61-character description is skipped", long_description, "Name"},
      {"60 characters are enough", sixty, std::string(60, 'd')},
      {"widths count characters, not bytes", wide, wide.identity.description},
      {"a long own text has no limit", with_text(std::string(200, 't')), std::string(200, 't')},
      {"an identifier in words", identified, "save button"},
      {"an opaque identifier is no label", opaque, std::nullopt},
      {"a one-letter identifier is no label", tiny, std::nullopt},
      {"a blank text counts as none; candidates are trimmed", value_help, "Your name"},
      {"a candidate that is a value is skipped", date_only, std::nullopt},
      {"nothing at all", Subject{}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(label_read(c.subject), c.want) << c.why;
}

TEST(ShowsOnly, PlaceholdersAndPrompts) {
  struct Case {
    const char* why;
    Role role;
    std::string label;
    std::optional<std::string> placeholder;
    bool in_link;
    bool want;
  };
  const std::vector<Case> cases = {
      {"ends with an ellipsis", Role::SearchField, "Search…", std::nullopt, false, true},
      {"two words, no question", Role::SearchField, "Search mail", std::nullopt, false, false},
      {"a prompt word leads", Role::TextField, "Enter your email address", std::nullopt, false, true},
      {"a prompt word after punctuation, any case", Role::ComboBox, "«Type» a name here", std::nullopt, false,
       true},
      {"no prompt word", Role::TextField, "Your email address", std::nullopt, false, false},
      {"a question of two words", Role::TextField, "Your name?", std::nullopt, false, true},
      {"a question of one word", Role::TextField, "Name?", std::nullopt, false, false},
      {"the placeholder said again", Role::TextArea, "Notes:", "  notes… ", false, true},
      {"a text area is no prompt", Role::TextArea, "Enter text here", std::nullopt, false, false},
      {"a password field never", Role::SecureTextField, "Enter your password", "Enter your password", false,
       false},
      {"a button never", Role::Button, "Search…", std::nullopt, false, false},
      {"inside a link never", Role::SearchField, "Search…", std::nullopt, true, false},
  };
  for (const Case& c : cases) {
    Subject s;
    s.role = c.role;
    s.identity.placeholder = c.placeholder;
    s.in_link = c.in_link;
    EXPECT_EQ(shows_only(s, c.label), c.want) << c.why;
  }
}

TEST(SaysTheSame, WordsJoinedTrailingMarksGoneLowercased) {
  EXPECT_EQ(says_the_same("  Search   Mail…:. "), "search mail");
  EXPECT_EQ(says_the_same("Mail: ."), "mail: ") << "the marks are taken off the end only";
  EXPECT_EQ(says_the_same("ÄRGER."), "ärger");
  EXPECT_EQ(says_the_same(""), "");
}

TEST(ValueKind, DatesTimesAndNumbers) {
  struct Case {
    std::string text;
    std::optional<ValueKind> want;
  };
  const std::vector<Case> cases = {
      {"12:30", ValueKind::Time},
      {"12:30:45", ValueKind::Time},
      {"12:30 PM", std::nullopt},
      {"May 5", ValueKind::Date},
      {"2024/01/05", ValueKind::Date},
      {"2024-01-05", ValueKind::Date},
      {"Mon, Jan 5", ValueKind::Date},
      {"Tuesday", ValueKind::Date},
      {"5 – 7 Sept.", std::nullopt},
      {"5 – 7 Sep.", ValueKind::Date},
      {"7", ValueKind::Number},
      {"7.5", ValueKind::Number},
      {"1,234", ValueKind::Number},
      {"45%", std::nullopt},
      {"3 PM", std::nullopt},
      {"5th", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"- / :", std::nullopt},
      {"#", std::nullopt},
      {"١٢", std::nullopt},
      {"1 2 3", ValueKind::Date},
  };
  for (const Case& c : cases) EXPECT_EQ(value_kind(c.text), c.want) << c.text;
}

TEST(ValueSkeleton, RunsOfEachWord) {
  const std::vector<std::string_view> words = {"Mon,", "Jan", "5th", "12:30", "Sept."};
  EXPECT_EQ(value_skeleton(words), (std::vector<std::string>{"@D", "@M", "#th", "#:#", "sept."}));
}

TEST(LooksOpaque, GeneratedIdentifiersAndWords) {
  struct Case {
    std::string text;
    bool want;
  };
  const std::vector<Case> cases = {
      {"d3b0e384-d1a3-4ec6-a7d1-f0e9a2b4c6d8", true},
      {"btn-3f9a2c1d", true},
      {"view_12", true},
      {"view_x", false},
      {"view_", false},
      {"987", true},
      {":r1a:", true},
      {":R1A:", true},
      {"reload", false},
      {"refreshButton", false},
      {":r:", false},
      {"radix-:r3:", true},
      {"radix-trigger", true},
      {"mui:12", true},
      {"react-aria-7", true},
      {"radixUI", false},
      {"Sign in", true},
      {"Sign\u00a0in", true},
      {"Settings", false},
      {"", true},
      {"   ", true},
      {"_NS:42", true},
      {"deadbeef", true},
      {"deadbee", false},
      {"abcdef-0123-", false},
      {"abcdefab-abcd-tail", true},
      {"toolbarItemLong", false},
      {"aaaa-bbbb-cccc-dddd-eeee", false},
      {"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee", true},
  };
  for (const Case& c : cases) EXPECT_EQ(looks_opaque(c.text), c.want) << c.text;
}

TEST(HoldsAnId, RunsOfHexDigits) {
  EXPECT_EQ(holds_an_id("btn-3f9a2c1d"), (std::vector<std::string>{"b", "3f9a2c1d"}));
  EXPECT_EQ(holds_an_id("--xyz--"), std::vector<std::string>{});
}

TEST(HumanizeIdentifier, WordsFromCaseAndSeparators) {
  struct Case {
    std::string id;
    std::optional<std::string> want;
  };
  const std::vector<Case> cases = {
      {"saveButton", "save button"},
      {"HTMLParser", "html parser"},
      {"step2Done", "step2 done"},
      {"file-name.ext_x", "file name ext x"},
      {"a__b", std::nullopt},
      {"x", std::nullopt},
      {"AB", "ab"},
      {"x1", std::nullopt},
      {"ok", "ok"},
      {"--save--", " save "},
  };
  for (const Case& c : cases) EXPECT_EQ(humanize_identifier(c.id), c.want) << c.id;
}

TEST(IsContent, LinesOrSevenWords) {
  EXPECT_TRUE(is_content("one\ntwo"));
  EXPECT_TRUE(is_content("one two three four five six seven"));
  EXPECT_FALSE(is_content("one two three four five six"));
  EXPECT_FALSE(is_content(""));
}

TEST(NamesNothing, UnlabelledControlsOnly) {
  struct Case {
    const char* why;
    std::optional<Subject> subject;
    bool want;
  };
  Subject window_entry = with_text(std::nullopt, Role::MenuItem);
  window_entry.identity.identifier = std::string(WINDOW_LIST_ITEM);
  Subject recent = with_text(std::nullopt, Role::MenuItem);
  recent.recent = true;
  Subject prompt = with_text("Search…", Role::SearchField);
  const std::vector<Case> cases = {
      {"no subject", std::nullopt, true},
      {"an unlabelled button", with_text(std::nullopt), true},
      {"a labelled button", with_text("Save"), false},
      {"a field that shows only its prompt", prompt, true},
      {"an unlabelled window", with_text(std::nullopt, Role::Window), false},
      {"a dialog", with_text(std::nullopt, Role::Dialog), false},
      {"a Dock item", with_text(std::nullopt, Role::DockItem), false},
      {"a tab", with_text(std::nullopt, Role::Tab), false},
      {"a tab bar", with_text(std::nullopt, Role::TabGroup), false},
      {"a recent document", recent, false},
      {"a window list entry", window_entry, false},
  };
  for (const Case& c : cases) EXPECT_EQ(names_nothing(c.subject), c.want) << c.why;
}

TEST(WithoutPersonal, DropsEveryTextThatHoldsABlurredKind) {
  Subject s;
  s.text = "Write to " + MAIL;
  s.identity = {MAIL, "Name", "Mail " + MAIL, MAIL};
  s.container = "Inbox of " + MAIL;
  s.place = Bar{{"File", "Open " + MAIL}};
  s.recent = true;
  s.role = Role::MenuItem;
  const Subject out = without_personal(s, Unblurred{});
  EXPECT_FALSE(out.text);
  EXPECT_EQ(out.identity, (Identity{std::nullopt, "Name", std::nullopt, std::nullopt}));
  EXPECT_FALSE(out.container);
  EXPECT_EQ(out.place, MenuPlace(Bar{}));
  EXPECT_TRUE(out.recent);
  EXPECT_EQ(out.role, Role::MenuItem);

  Subject popup;
  popup.place = PopUp{"Send as " + MAIL};
  EXPECT_EQ(without_personal(popup, Unblurred{}).place, MenuPlace(PopUp{}));
  Subject context;
  context.place = Context{};
  EXPECT_EQ(without_personal(context, Unblurred{}).place, MenuPlace(Context{}));
  Subject kept;
  kept.place = Bar{{"File", "Open Recent"}};
  kept.text = "Save";
  EXPECT_EQ(without_personal(kept, Unblurred{}), kept);
}

TEST(WithoutPersonal, KeepsWhatTheUserLeftUnblurred) {
  Subject s;
  s.text = "Write to " + MAIL;
  const Unblurred email = Unblurred{}.with(redact::MarkKind::email, false);
  EXPECT_EQ(without_personal(s, email).text, s.text);
}

}  // namespace
}  // namespace recorder_core::capture::title
