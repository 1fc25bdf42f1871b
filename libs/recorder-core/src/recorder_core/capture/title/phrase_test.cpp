#include "recorder_core/capture/title/phrase.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "recorder_core/capture/title/internal/test_fixture.hpp"

namespace recorder_core::capture::title {
namespace {

using role::Role;
using unblurred::Unblurred;
using namespace testing;

Gesture right_click(Held held = NONE) { return click(1, held, true); }

Subject placed(Subject s, MenuPlace place) {
  s.place = std::move(place);
  return s;
}

const std::string SEVEN_WORDS = "This is a paragraph of seven words";

struct Case {
  const char* why;
  Gesture gesture;
  std::optional<Subject> subject;
  std::optional<std::string> app;
  std::optional<std::string> named;
  std::string text;
  std::optional<std::string> object;
  bool names_container = false;
  bool names_app = false;
};

TEST(Phrase, EnglishTitlesAndObjects) {
  Subject window_entry = placed(control(Role::MenuItem, "Report.txt"), Bar{{"Window"}});
  window_entry.identity.identifier = "makeKeyAndOrderFront:";
  Subject recent = placed(control(Role::MenuItem, "Report.txt"), Bar{{"File", "Open Recent"}});
  recent.recent = true;
  Subject recent_popup = placed(control(Role::MenuItem, "Report.txt"), PopUp{"the toolbar"});
  recent_popup.recent = true;
  Subject search = control(Role::SearchField, "Search");
  search.identity.placeholder = "Search";
  Subject combo = control(Role::ComboBox, "Search");
  combo.identity.placeholder = "Search";
  Subject in_link = control(Role::Image);
  in_link.in_link = true;
  Subject labelled_link = control(Role::StaticText, "Pricing");
  labelled_link.in_link = true;
  const std::string sixty(60, 'g'), sixty_one(61, 'g');

  const std::vector<Case> cases = {
      {"a key chord", Gesture::key({"S", SHIFT_COMMAND}), control(Role::Button, "Save"), {}, {}, "Press ⇧⌘S"},
      {"every modifier in order", Gesture::key({"K", ALL}), {}, {}, {}, "Press ⌃⌥⇧⌘K"},
      {"a key alone", Gesture::key({"Return", NONE}), {}, {}, {}, "Press Return"},

      {"no subject", click(), {}, "TextEdit", {}, "Click here"},
      {"no subject, right", right_click(), {}, {}, {}, "Right-click here"},
      {"no subject, held keys", click(1, SHIFT_COMMAND), {}, {}, {}, "Shift-Command-click here"},
      {"no subject, a recognised name", click(), {}, {}, "Compose", "Click Compose", "Compose"},
      {"typing, no subject", Gesture::type(), {}, {}, {}, "Type into the field"},
      {"typing, no subject, a name", Gesture::type(), {}, {}, "To", "Type into To"},

      {"held keys before click",
       click(1, SHIFT_COMMAND),
       control(Role::Button, "Save"),
       {},
       {},
       "Shift-Command-click Save",
       "Save"},
      {"a double click names no key",
       click(2, COMMAND),
       control(Role::Button, "Save"),
       {},
       {},
       "Double-click Save",
       "Save"},
      {"a right click names no key",
       right_click(SHIFT),
       control(Role::Button, "Save"),
       {},
       {},
       "Right-click Save",
       "Save"},
      {"three clicks or more", click(4), control(Role::Button, "Save"), {}, {}, "Triple-click Save", "Save"},
      {"a count of 0 is single", click(0), control(Role::Button, "Save"), {}, {}, "Click Save", "Save"},

      {"a menu item under the menu bar",
       click(),
       placed(control(Role::MenuItem, "Save"), Bar{{"File"}}),
       {},
       {},
       "Choose File > Save"},
      {"a menu item two menus down",
       click(),
       placed(control(Role::MenuItem, "PDF"), Bar{{"File", "Export"}}),
       {},
       {},
       "Choose File > Export > PDF"},
      {"a right click on a menu item",
       right_click(),
       placed(control(Role::MenuItem, "Save"), Bar{{"File"}}),
       {},
       {},
       "Right-click Save",
       "Save"},
      {"a menu item without a path",
       click(),
       placed(control(Role::MenuItem, "Save"), Bar{}),
       {},
       {},
       "Choose Save"},
      {"a menu item with no place", click(), control(Role::MenuItem, "Save"), {}, {}, "Choose Save"},
      {"a context menu item",
       click(),
       placed(control(Role::MenuItem, "Copy"), Context{}),
       {},
       {},
       "Choose Copy"},
      {"a pop-up item",
       click(),
       placed(control(Role::MenuItem, "Large"), PopUp{"Size"}),
       {},
       {},
       "Pick Large in Size"},
      {"a pop-up item its owner names",
       click(),
       placed(control(Role::MenuItem, "Size large"), PopUp{"Size"}),
       {},
       {},
       "Pick Size large"},
      {"a pop-up item without an owner",
       click(),
       placed(control(Role::MenuItem, "Large"), PopUp{}),
       {},
       {},
       "Pick Large"},

      {"a Dock item", click(), control(Role::DockItem, "Safari"), {}, {}, "Open Safari from the Dock"},
      {"a Dock item, right",
       right_click(),
       control(Role::DockItem, "Safari"),
       {},
       {},
       "Right-click Safari in the Dock",
       "Safari in the Dock"},
      {"a menu-bar item", click(), control(Role::MenuBarItem, "View"), {}, {}, "Open the View menu"},
      {"a menu-bar item, double",
       click(2),
       control(Role::MenuBarItem, "View"),
       {},
       {},
       "Double-click the View menu",
       "the View menu"},
      {"a menu extra", click(), control(Role::MenuExtra, "Wi-Fi"), {}, {}, "Open Wi-Fi in the menu bar"},
      {"a menu extra, right",
       right_click(),
       control(Role::MenuExtra, "Wi-Fi"),
       {},
       {},
       "Right-click Wi-Fi in the menu bar",
       "Wi-Fi in the menu bar"},
      {"a tab",
       click(),
       control(Role::Tab, "Settings"),
       {},
       {},
       "Click the Settings tab",
       "the Settings tab"},
      {"an unnamed Dock item",
       click(),
       control(Role::DockItem),
       {},
       {},
       "Click the Dock item",
       "the Dock item"},
      {"an unnamed menu extra",
       click(),
       control(Role::MenuExtra),
       {},
       {},
       "Click the menu bar item",
       "the menu bar item"},

      {"a window list entry", click(), window_entry, {}, {}, "Choose a window from the Window menu"},
      {"a window list entry, right",
       right_click(),
       window_entry,
       {},
       {},
       "Right-click a window in the Window menu",
       "a window in the Window menu"},
      {"a recent document",
       click(),
       recent,
       {},
       {},
       "Choose a recent document from the File > Open Recent menu"},
      {"a recent document in a pop-up",
       click(),
       recent_popup,
       {},
       {},
       "Pick a recent document in the toolbar"},
      {"a recent document, no place",
       click(),
       [] {
         Subject s = control(Role::MenuItem, "Report.txt");
         s.recent = true;
         return s;
       }(),
       {},
       {},
       "Choose a recent document"},

      {"content with the app",
       click(),
       control(Role::StaticText, SEVEN_WORDS),
       "TextEdit",
       {},
       "Click the text in TextEdit",
       "the text in TextEdit",
       false,
       true},
      {"content in a sidebar",
       click(),
       in(control(Role::StaticText, SEVEN_WORDS), "the sidebar"),
       "TextEdit",
       {},
       "Click the text in the sidebar",
       "the text in the sidebar",
       true,
       false},
      {"content of lines, blank app",
       click(),
       control(Role::Cell, "a\nb"),
       "  ",
       {},
       "Click the cell",
       "the cell"},
      {"a button's long text is still its name",
       click(),
       control(Role::Button, SEVEN_WORDS),
       {},
       {},
       "Click " + SEVEN_WORDS,
       SEVEN_WORDS},

      {"an unlabelled button in a toolbar",
       click(),
       in(control(Role::Button), "the toolbar"),
       {},
       {},
       "Click the button in the toolbar",
       "the button in the toolbar",
       true},
      {"a labelled button in a toolbar",
       click(),
       in(control(Role::Button, "Bold"), "the toolbar"),
       {},
       {},
       "Click Bold in the toolbar",
       "Bold in the toolbar",
       true},
      {"a group title inside the name",
       click(),
       in(control(Role::Button, "Favorites list"), "Favorites"),
       {},
       {},
       "Click Favorites list",
       "Favorites list",
       false},
      {"a group title, compared in any case",
       click(),
       in(control(Role::Button, "ÉCOLE list"), " école "),
       {},
       {},
       "Click ÉCOLE list",
       "ÉCOLE list",
       false},
      {"a titled group",
       click(),
       in(control(Role::CheckBox, "Bold"), "Fonts"),
       {},
       {},
       "Click Bold in Fonts",
       "Bold in Fonts",
       true},
      {"a container of 60 characters",
       click(),
       in(control(Role::Button, "Go"), sixty),
       {},
       {},
       "Click Go in " + sixty,
       "Go in " + sixty,
       true},
      {"a container of 61 characters",
       click(),
       in(control(Role::Button, "Go"), sixty_one),
       {},
       {},
       "Click Go",
       "Go"},
      {"a blank container", click(), in(control(Role::Button, "Go"), "   "), {}, {}, "Click Go", "Go"},

      {"typing into a prompt-only search field",
       Gesture::type(),
       search,
       {},
       {},
       "Type into the search field"},
      {"typing into a prompt-only combo box", Gesture::type(), combo, {}, {}, "Type into the text field"},
      {"typing into a named field",
       Gesture::type(),
       in(control(Role::TextField, "Name"), "the dialog"),
       {},
       {},
       "Type into Name in the dialog",
       std::nullopt,
       true},
      {"typing, a recognised name for a nameless field",
       Gesture::type(),
       control(Role::TextField),
       {},
       "To",
       "Type into To"},
      {"a click on a prompt-only field",
       click(),
       search,
       {},
       {},
       "Click the search field",
       "the search field"},

      {"a nameless control in a link", click(), in_link, {}, {}, "Click the link", "the link"},
      {"a link's own text", click(), labelled_link, {}, {}, "Click Pricing", "Pricing"},
      {"a recognised name for a nameless button",
       click(),
       control(Role::Button),
       {},
       "Compose",
       "Click Compose",
       "Compose"},
      {"an unknown role", click(), control(Role::Other), {}, {}, "Click the control", "the control"},
  };
  for (const Case& c : cases) {
    std::optional<std::string_view> app, named;
    if (c.app) app = *c.app;
    if (c.named) named = *c.named;
    const Phrased p = phrase(c.gesture, c.subject ? &*c.subject : nullptr, app, named, Language::en);
    EXPECT_EQ(p.text, c.text) << c.why;
    EXPECT_EQ(p.object, c.object) << c.why;
    EXPECT_EQ(p.names_container, c.names_container) << c.why;
    EXPECT_EQ(p.names_app, c.names_app) << c.why;
  }
}

TEST(ClickKindSaid, TheFirstRuleThatApplies) {
  struct Row {
    ClickKind kind;
    std::string with_object;
    std::string without;
  };
  const std::vector<Row> rows = {
      {{SHIFT, 1, true}, "Right-click it", "Right-click here"},
      {{COMMAND, 2, false}, "Double-click it", "Double-click here"},
      {{NONE, 3, false}, "Triple-click it", "Triple-click here"},
      {{ALL, 1, false}, "Control-Option-Shift-Command-click it", "Control-Option-Shift-Command-click here"},
      {{SHIFT_COMMAND, 0, false}, "Shift-Command-click it", "Shift-Command-click here"},
      {{NONE, 1, false}, "Click it", "Click here"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.kind.said("it", Language::en), r.with_object);
    EXPECT_EQ(r.kind.said(std::nullopt, Language::en), r.without);
  }
  EXPECT_TRUE((ClickKind{NONE, 0, false}.plain()));
  EXPECT_FALSE((ClickKind{SHIFT, 1, false}.plain()));
  EXPECT_FALSE((ClickKind{NONE, 2, false}.plain()));
  EXPECT_FALSE((ClickKind{NONE, 1, true}.plain()));
}

TEST(ChordWrittenIn, HeldKeysInOrderThenTheKey) {
  EXPECT_EQ((Chord{"S", SHIFT_COMMAND}.written_in(Language::en)), "⇧⌘S");
  EXPECT_EQ((Chord{"S", ALL}.written_in(Language::de)), "⌃⌥⇧⌘S");
  EXPECT_EQ((Chord{"F5", NONE}.written_in(Language::fr)), "F5");
}

TEST(GestureAction, FollowsTheGesture) {
  EXPECT_EQ(Gesture::click({}).action(), Action::click);
  EXPECT_EQ(Gesture::key({"S", NONE}).action(), Action::key);
  EXPECT_EQ(Gesture::type().action(), Action::type);
  EXPECT_EQ(code(Gesture().action()), "click");
  EXPECT_EQ(code(Action::type), "type");
  EXPECT_EQ(code(Action::key), "key");
}

TEST(ContainerPhrase, FixedWordsAndGroupTitles) {
  struct Case {
    const char* why;
    Role role;
    std::optional<std::string> title, description, identifier;
    std::optional<std::string> want;
  };
  const std::vector<Case> cases = {
      {"a dialog window", Role::Dialog, {}, {}, {}, "the dialog"},
      {"a sheet", Role::Sheet, {}, {}, {}, "the dialog"},
      {"the menu bar", Role::MenuBar, {}, {}, {}, "the menu bar"},
      {"a popover", Role::Popover, "Ignored", {}, {}, "the popover"},
      {"a toolbar", Role::Toolbar, {}, {}, {}, "the toolbar"},
      {"a group described as a sidebar", Role::Group, "Mailboxes", "Source Sidebar", {}, "the sidebar"},
      {"a group whose identifier says sidebar", Role::Group, {}, {}, "mainSIDEBAR", "the sidebar"},
      {"a group's title, collapsed", Role::Group, "  Text   options ", {}, {}, "Text options"},
      {"a title of 40 characters", Role::Group, std::string(40, 't'), {}, {}, std::string(40, 't')},
      {"a title of 41 characters", Role::Group, std::string(41, 't'), {}, {}, std::nullopt},
      {"a date as a title", Role::Group, "May 5", {}, {}, std::nullopt},
      {"a blank title", Role::Group, "  ", {}, {}, std::nullopt},
      {"an untitled group", Role::Group, {}, {}, {}, std::nullopt},
      {"an outline in the sidebar", Role::Outline, {}, "sidebar", {}, "the sidebar"},
      {"a list in the sidebar", Role::List, {}, {}, "Sidebar", "the sidebar"},
      {"a table elsewhere", Role::Table, "Files", {}, {}, std::nullopt},
      {"a scroll area in the sidebar", Role::ScrollArea, {}, "sidebar", {}, "the sidebar"},
      {"a window", Role::Window, "Untitled", "sidebar", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    auto v = [](const std::optional<std::string>& s) {
      return s ? std::optional<std::string_view>(*s) : std::nullopt;
    };
    EXPECT_EQ(container_phrase(c.role, v(c.title), v(c.description), v(c.identifier)), c.want) << c.why;
  }
}

TEST(InPlace, FixedWordsHaveKeysOfTheirOwn) {
  EXPECT_EQ(in_place("the dialog", Language::en), "in the dialog");
  EXPECT_EQ(in_place("the menu bar", Language::en), "in the menu bar");
  EXPECT_EQ(in_place("the toolbar", Language::de), "in der Symbolleiste");
  EXPECT_EQ(in_place("the popover", Language::en), "in the popover");
  EXPECT_EQ(in_place("the sidebar", Language::fr), "dans la barre latérale");
  EXPECT_EQ(in_place("Fonts", Language::en), "in Fonts");
  EXPECT_EQ(in_place("The Toolbar", Language::en), "in The Toolbar");
}

TEST(TheNoun, EveryRoleHasANoun) {
  EXPECT_EQ(the_noun(Role::Dialog, Language::en), "the window");
  EXPECT_EQ(the_noun(Role::Popover, Language::en), "the control");
  EXPECT_EQ(the_noun(Role::SplitGroup, Language::en), "the control");
  EXPECT_EQ(the_noun(Role::SecureTextField, Language::en), "the password field");
  EXPECT_EQ(the_noun(Role::Incrementor, Language::en), "the stepper");
  EXPECT_EQ(the_noun(Role::StaticText, Language::en), "the label");
  EXPECT_EQ(the_noun(Role::DockItem, Language::en), "the Dock item");
  EXPECT_EQ(the_noun(Role::MenuExtra, Language::en), "the menu bar item");
  EXPECT_EQ(the_noun(Role::WebArea, Language::en), "the web page");
  EXPECT_EQ(the_noun(Role::TabGroup, Language::en), "the tab bar");
  for (int r = 0; r <= static_cast<int>(Role::Other); ++r) {
    const std::string noun = the_noun(static_cast<Role>(r), Language::en);
    EXPECT_TRUE(noun.starts_with("the ")) << r << " " << noun;
  }
}

TEST(MenuPath, QuotedTitlesJoined) {
  const std::vector<std::string> path = {"File", "Open Recent"};
  EXPECT_EQ(menu_path(path, Language::en), "File > Open Recent");
  EXPECT_EQ(menu_path(path, Language::de), "„File“ > „Open Recent“");
  EXPECT_EQ(menu_path({}, Language::en), "");
}

TEST(DropPlace, TheObjectOfWhatLiesUnderTheRelease) {
  EXPECT_EQ(drop_place(control(Role::Button), Unblurred{}), std::nullopt) << "names nothing";
  EXPECT_EQ(drop_place(in(control(Role::Button, "Trash"), "the sidebar"), Unblurred{}),
            "Trash in the sidebar");
  EXPECT_EQ(drop_place(control(Role::Window), Unblurred{}), "the window");
  EXPECT_EQ(drop_place(control(Role::MenuItem, "Save"), Unblurred{}), std::nullopt)
      << "a sentence, no object";
  // The label goes with the personal information; what is left is a nameless button.
  EXPECT_EQ(drop_place(in(control(Role::Button, "ann@example.com"), "the toolbar"), Unblurred{}),
            "the button in the toolbar");
  Subject titled = in(control(Role::Button, "Go"), "Notes for ann@example.com");
  EXPECT_EQ(drop_place(titled, Unblurred{}), "Go");
}

}  // namespace
}  // namespace recorder_core::capture::title
