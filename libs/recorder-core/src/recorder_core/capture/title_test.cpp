#include "recorder_core/capture/title.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "recorder_core/capture/title/internal/test_fixture.hpp"

namespace recorder_core::capture::title {
namespace {

using outcome::Outcome;
using role::Role;
using unblurred::Unblurred;
using namespace testing;

// Every search withheld, as when a pattern hits its limit.
class Withholding final : public unblurred::Detector {
 public:
  pii::Finding<std::vector<pii::Found>> find(std::string_view) const override {
    return std::unexpected(pii::Withheld::search_limit);
  }
  pii::Finding<std::vector<pii::Found>> tried(std::string_view text) const override { return find(text); }
};

Subject helped(Subject s, std::string help) {
  s.identity.help = std::move(help);
  return s;
}

Wording said(Gesture g, std::optional<Subject> s, std::optional<std::string> app = std::nullopt,
             std::optional<std::string> named = std::nullopt, bool nothing = false) {
  return Wording::said(std::move(g), std::move(s), std::move(app), nothing, std::move(named), Unblurred{},
                       Language::en);
}

std::string flat(const Wording& w) {
  base::json::Ordered step = base::json::Ordered::object();
  write_flat(w, step);
  return base::json::write(step).value();
}

TEST(WordingJson, FourKeysFlatIntoTheStep) {
  struct Case {
    const char* why;
    Wording words;
    std::string want;
  };
  Wording full;
  full.action = Action::type;
  full.title = "Type into the Name field";
  full.detail = "before the outcome";
  full.description = "Your name.";
  full.app = StepApp{"Notes", "com.example.notes", "4.2"};
  full.opened = outcome::Outcome::dialog;
  Wording key;
  key.action = Action::key;
  key.title = "Press ⇧⌘S";
  const std::vector<Case> cases = {
      {"only the title, the app's name and the description are written", full,
       R"({"index":0,"action":"type","title":"Type into the Name field","description":"Your name.","app":"Notes"})"},
      {"no description and no app are null", key,
       R"({"index":0,"action":"key","title":"Press ⇧⌘S","description":null,"app":null})"},
  };
  for (const auto& c : cases) {
    base::json::Ordered step = base::json::Ordered::object();
    step["index"] = 0u;
    write_flat(c.words, step);
    EXPECT_EQ(base::json::write(step).value(), c.want) << c.why;
  }
}

TEST(WordingJson, ComposedWordsWriteOnlyTheirFourKeys) {
  Wording w = said(click(), in(control(Role::Button, "Save"), "the toolbar"), "TextEdit");
  w.app.bundle_id = "com.apple.TextEdit";
  w = Wording::versioned(w, "1.19");
  EXPECT_EQ(
      flat(w),
      R"({"action":"click","title":"Click Save in the toolbar","description":"In TextEdit.","app":"TextEdit"})");
  EXPECT_EQ(flat(said(Gesture::key({"S", SHIFT_COMMAND}), std::nullopt)),
            R"({"action":"key","title":"Press ⇧⌘S","description":null,"app":null})");
}

struct SaidCase {
  const char* why;
  Gesture gesture;
  std::optional<Subject> subject;
  std::optional<std::string> app;
  std::optional<std::string> named;
  Action action;
  std::string title;
  std::optional<std::string> description;
};

TEST(WordingSaid, TitlesAndDescriptionsInEnglish) {
  Subject window_entry = helped(control(Role::MenuItem, "Report.txt"), "Brings the window forward");
  window_entry.identity.identifier = std::string(WINDOW_LIST_ITEM);
  window_entry.place = Bar{{"Window"}};
  Subject recent = helped(control(Role::MenuItem, "Report.txt"), "Opens the document");
  recent.recent = true;
  recent.place = Bar{{"File", "Open Recent"}};
  Subject search = control(Role::SearchField, "Search");
  search.identity.placeholder = "Search";
  Subject context_item = control(Role::MenuItem, "Copy");
  context_item.place = Context{};
  Subject bar_item = control(Role::MenuItem, "Save");
  bar_item.place = Bar{{"File"}};
  const std::string seven = "This is a paragraph of seven words";

  const std::vector<SaidCase> cases = {
      {"a key chord", Gesture::key({"S", SHIFT_COMMAND}), std::nullopt, {}, {}, Action::key, "Press ⇧⌘S", {}},
      {"a click with nothing read", click(), std::nullopt, {}, {}, Action::click, "Click here", {}},
      {"typing with nothing read",
       Gesture::type(),
       std::nullopt,
       {},
       {},
       Action::type,
       "Type into the field",
       {}},
      {"only the app", click(), std::nullopt, "TextEdit", {}, Action::click, "Click here", "In TextEdit."},
      {"a blank app is none",
       click(),
       in(control(Role::Button, "Save"), "Fonts"),
       "   ",
       {},
       Action::click,
       "Click Save in Fonts",
       {}},
      {"the app's name trimmed in the sentence",
       Gesture::type(),
       std::nullopt,
       " TextEdit ",
       {},
       Action::type,
       "Type into the field",
       "In TextEdit."},

      {"help that repeats the label is dropped",
       click(),
       helped(control(Role::Button, "Save"), "Save."),
       {},
       {},
       Action::click,
       "Click Save",
       {}},
      {"help inside the label is dropped",
       click(),
       helped(control(Role::Button, "Save As…"), "save as!"),
       {},
       {},
       Action::click,
       "Click Save As…",
       {}},
      {"help inside the text is dropped",
       click(),
       helped(control(Role::Cell, "Total due today"), "Due today"),
       {},
       {},
       Action::click,
       "Click Total due today",
       {}},
      {"help compared in any case",
       click(),
       helped(control(Role::Button, "ÉCOLE"), "école"),
       {},
       {},
       Action::click,
       "Click ÉCOLE",
       {}},
      {"help becomes the lead",
       click(),
       helped(control(Role::Button, "Save"), "Saves the document"),
       {},
       {},
       Action::click,
       "Click Save",
       "Saves the document."},
      {"an ellipsis needs no period",
       click(),
       helped(control(Role::Button, "More"), "Shows more…"),
       {},
       {},
       Action::click,
       "Click More",
       "Shows more…"},
      {"a question mark needs no period",
       click(),
       helped(control(Role::Button, "Help"), "Need a hand?"),
       {},
       {},
       Action::click,
       "Click Help",
       "Need a hand?"},
      {"help, the app and the container",
       click(),
       helped(in(control(Role::Tab, "General"), "the toolbar"), "Shows the general settings"),
       "TextEdit",
       {},
       Action::click,
       "Click the General tab",
       "Shows the general settings. In TextEdit, in the toolbar."},
      {"the title names the container",
       click(),
       helped(in(control(Role::Button, "Save"), "the toolbar"), "Saves the document"),
       "TextEdit",
       {},
       Action::click,
       "Click Save in the toolbar",
       "Saves the document. In TextEdit."},
      {"help compared to the recognised name",
       click(),
       helped(control(Role::Button), "Compose"),
       {},
       "Compose",
       Action::click,
       "Click Compose",
       {}},

      {"a prompt is shown",
       click(),
       search,
       {},
       {},
       Action::click,
       "Click the search field",
       "Shows: Search."},
      {"a prompt with an ellipsis",
       Gesture::type(),
       control(Role::SearchField, "Search…"),
       {},
       {},
       Action::type,
       "Type into the search field",
       "Shows: Search…"},
      {"a recognised name says no prompt",
       Gesture::type(),
       search,
       {},
       "Find",
       Action::type,
       "Type into Find",
       {}},

      {"no lead for a window list entry",
       click(),
       window_entry,
       "TextEdit",
       {},
       Action::click,
       "Choose a window from the Window menu",
       "In TextEdit."},
      {"no lead for a recent document",
       click(),
       recent,
       {},
       {},
       Action::click,
       "Choose a recent document from the File > Open Recent menu",
       {}},

      {"a menu extra",
       click(),
       control(Role::MenuExtra, "Wi-Fi"),
       "SystemUIServer",
       {},
       Action::click,
       "Open Wi-Fi in the menu bar",
       "In the menu bar."},
      {"a Dock item",
       click(),
       control(Role::DockItem, "Safari"),
       "Dock",
       {},
       Action::click,
       "Open Safari from the Dock",
       "In the Dock."},
      {"a context menu in an app",
       click(),
       context_item,
       "TextEdit",
       {},
       Action::click,
       "Choose Copy",
       "From the context menu, in TextEdit."},
      {"a context menu",
       click(),
       context_item,
       {},
       {},
       Action::click,
       "Choose Copy",
       "From the context menu."},
      {"a menu item in an app",
       click(),
       bar_item,
       "TextEdit",
       {},
       Action::click,
       "Choose File > Save",
       "In TextEdit."},
      {"a menu item", click(), bar_item, {}, {}, Action::click, "Choose File > Save", {}},
      {"a container the title does not name",
       click(),
       in(control(Role::Button, "Favorites list"), "Favorites"),
       {},
       {},
       Action::click,
       "Click Favorites list",
       "In Favorites."},
      {"a container the title names",
       click(),
       in(control(Role::Button), "the sidebar"),
       "Finder",
       {},
       Action::click,
       "Click the button in the sidebar",
       "In Finder."},
      {"the sidebar alone",
       click(),
       in(control(Role::Button, "Favorites list"), " the sidebar "),
       {},
       {},
       Action::click,
       "Click Favorites list in the sidebar",
       {}},
      {"a container of 61 characters",
       click(),
       in(control(Role::Button, "Go"), std::string(61, 'g')),
       {},
       {},
       Action::click,
       "Click Go",
       "In " + std::string(61, 'g') + "."},
      {"content names the app",
       click(),
       control(Role::StaticText, seven),
       "TextEdit",
       {},
       Action::click,
       "Click the text in TextEdit",
       {}},
  };
  for (const SaidCase& c : cases) {
    const Wording w = said(c.gesture, c.subject, c.app, c.named);
    EXPECT_EQ(w.action, c.action) << c.why;
    EXPECT_EQ(w.title, c.title) << c.why;
    EXPECT_EQ(w.description, c.description) << c.why;
    EXPECT_EQ(w.detail, c.description) << c.why;
    EXPECT_EQ(w.app.name, c.app) << c.why << ": the app is kept as given";
    EXPECT_EQ(w.gesture, c.gesture) << c.why;
    EXPECT_FALSE(w.opened) << c.why;
    EXPECT_FALSE(w.dragged) << c.why;
  }
}

TEST(WordingSaid, TheDescriptionIsCutForTheBubble) {
  const std::string help(150, 'h');
  const Wording w = said(click(), helped(control(Role::Button, "Go"), help), "TextEdit");
  EXPECT_EQ(w.detail, std::string(100 - 1, 'h') + "… In TextEdit.");
  EXPECT_EQ(w.description, w.detail);
  const Wording longer =
      said(click(), helped(in(control(Role::Button, "Go"), std::string(61, 'c')), help), "App");
  ASSERT_TRUE(longer.description);
  EXPECT_TRUE(longer.description->ends_with("…"));
  EXPECT_NE(longer.description, longer.detail);
}

TEST(WordingSaid, BlurredWordsFallBackToPlainerOnes) {
  // The title is phrased again without the names; the description would show it: none.
  Subject mailed = helped(in(control(Role::Button, MAIL), "the toolbar"), "Writes to " + MAIL);
  Wording w = said(click(), mailed, "Mail");
  EXPECT_EQ(w.title, "Click the button");
  EXPECT_EQ(w.object, "the button");
  EXPECT_EQ(w.description, std::nullopt);
  EXPECT_EQ(w.detail, std::nullopt);
  EXPECT_EQ(w.title.find(MAIL), std::string::npos);

  Subject content = control(Role::StaticText, "Please write to " + MAIL + " for more help today");
  EXPECT_EQ(said(click(), content, "Mail").title, "Click the text in Mail")
      << "the text itself is never shown";
  content.container = "Notes of " + MAIL;
  EXPECT_EQ(said(click(), content, "Mail").title, "Click the text");

  Subject menu_item = control(Role::MenuItem, "Send");
  menu_item.place = Bar{{"Accounts", MAIL}};
  EXPECT_EQ(said(click(), menu_item).title, "Click the menu item") << "every name goes, the label too";

  EXPECT_EQ(said(click(), std::nullopt, {}, MAIL).title, "Click here");
  EXPECT_EQ(said(Gesture::type(), std::nullopt, {}, MAIL).title, "Type into the field");

  // What the user left unblurred stays.
  const Unblurred email = Unblurred{}.with(redact::MarkKind::email, false);
  const Wording left = Wording::said(click(), mailed, "Mail", false, std::nullopt, email, Language::en);
  EXPECT_EQ(left.title, "Click " + MAIL + " in the toolbar");
  EXPECT_EQ(left.description, "Writes to " + MAIL + ". In Mail.");
}

TEST(WordingSaid, AWithheldSearchCountsAsBlurred) {
  const Withholding withholding;
  const Wording w = Wording::said(click(), helped(in(control(Role::Button, "Save"), "the toolbar"), "Saves"),
                                  "TextEdit", false, std::nullopt, Unblurred{}, Language::en, withholding);
  EXPECT_EQ(w.title, "Click the button");
  EXPECT_EQ(w.description, std::nullopt);
}

TEST(WordingLeavingIn, StripsPersonalTextsAndJudgesTheControlAsRead) {
  Subject s = control(Role::Button, MAIL);
  const Wording w = Wording::leaving_in(Language::en, click(), s, "Inbox – " + MAIL, Unblurred{});
  EXPECT_EQ(w.title, "Click the button");
  EXPECT_FALSE(w.app.name) << "an app name with an address is dropped";
  ASSERT_TRUE(w.subject);
  EXPECT_FALSE(w.subject->text);
  EXPECT_FALSE(w.names_nothing) << "the button had a label when it was read";
  EXPECT_FALSE(w.named_text);

  EXPECT_TRUE(Wording::leaving_in(Language::en, click(), control(Role::Button), {}, {}).names_nothing);
  EXPECT_TRUE(Wording::leaving_in(Language::en, Gesture::type(), std::nullopt, {}, {}).names_nothing);
  EXPECT_FALSE(
      Wording::leaving_in(Language::en, Gesture::key({"S", SHIFT_COMMAND}), control(Role::Button), {}, {})
          .names_nothing);
  EXPECT_EQ(Wording::leaving_in(Language::de, click(), std::nullopt, {}, {}).language, Language::de);
}

TEST(WordingNamed, ARecognisedNameOnceForAStepThatNamesNothing) {
  const Wording nameless = Wording::leaving_in(Language::en, click(), control(Role::Button), "Mail", {});
  ASSERT_TRUE(nameless.names_nothing);
  const auto named = Wording::named(nameless, "  Search   mail ");
  ASSERT_TRUE(named);
  EXPECT_EQ(named->named_text, "Search mail");
  EXPECT_EQ(named->title, "Click Search mail");
  EXPECT_TRUE(named->names_nothing);
  EXPECT_EQ(Wording::named(*named, "Compose"), std::nullopt) << "a second name is refused";

  struct Refused {
    const char* why;
    std::string text;
  };
  const std::vector<Refused> refused = {
      {"seven words", "one two three four five six seven"},
      {"61 characters", std::string(61, 'n')},
      {"blank", " \t "},
      {"an address", "Write " + MAIL},
  };
  for (const Refused& r : refused) EXPECT_EQ(Wording::named(nameless, r.text), std::nullopt) << r.why;
  EXPECT_TRUE(Wording::named(nameless, "one two three four five six"));
  EXPECT_TRUE(Wording::named(nameless, std::string(59, 'n') + "é")) << "60 characters, 61 bytes";

  const Wording labelled = Wording::leaving_in(Language::en, click(), control(Role::Button, "Save"), {}, {});
  EXPECT_EQ(Wording::named(labelled, "Compose"), std::nullopt) << "the control names itself";
  // The name would join an address already in the title.
  Wording nameless_mail = said(click(), std::nullopt, {}, {}, true);
  nameless_mail.subject = in(control(Role::Button), MAIL);
  EXPECT_EQ(Wording::named(nameless_mail, "Compose"), std::nullopt);
}

TEST(WordingNamed, KeepsWhatTheOlderWordsHadLearnt) {
  Wording w = Wording::leaving_in(Language::en, click(), control(Role::Button), "Mail", {});
  w.app.bundle_id = "com.apple.mail";
  w = Wording::versioned(w, "16.0");
  w = Wording::after(w, Outcome::dialog);
  const auto named = Wording::named(w, "Compose");
  ASSERT_TRUE(named);
  EXPECT_EQ(named->app, (StepApp{"Mail", "com.apple.mail", "16.0"}));
  EXPECT_EQ(named->opened, Outcome::dialog);
  EXPECT_EQ(named->description, "In Mail. A dialog opens.");
  EXPECT_EQ(named->detail, "In Mail.");
}

TEST(WordingAsGesture, RewordsAndCarries) {
  Wording w = Wording::leaving_in(Language::en, click(), control(Role::Button, "Save"), "TextEdit", {});
  w.app.bundle_id = "com.apple.TextEdit";
  w = Wording::versioned(w, "1.19");
  w = Wording::after(w, Outcome::window);
  const Wording twice = Wording::as_gesture(w, click(2));
  EXPECT_EQ(twice.title, "Double-click Save");
  EXPECT_EQ(twice.app, (StepApp{"TextEdit", "com.apple.TextEdit", "1.19"}));
  EXPECT_EQ(twice.opened, Outcome::window);
  EXPECT_EQ(twice.description, "In TextEdit. A new window opens.");
  const Wording key = Wording::as_gesture(w, Gesture::key({"S", SHIFT_COMMAND}));
  EXPECT_EQ(key.action, Action::key);
  EXPECT_EQ(key.title, "Press ⇧⌘S");

  Wording empty_key = w;
  empty_key.app.bundle_id = "";
  EXPECT_EQ(Wording::as_gesture(empty_key, click(2)).app.bundle_id, std::nullopt);
}

TEST(WordingAsDrag, TitlesOfADrag) {
  struct Case {
    const char* why;
    Wording words;
    std::optional<std::string> place;
    bool window_moved;
    std::string title;
  };
  const Wording report = said(click(), control(Role::Cell, "Report.pdf"), "Finder");
  const Wording window = said(click(), control(Role::Window), "TextEdit");
  const Wording group_in_sidebar = said(click(), in(control(Role::Group), "the sidebar"), "Finder");
  const Wording bare_group = said(click(), control(Role::Group), "Finder");
  const Wording nothing = said(click(), std::nullopt);
  const std::vector<Case> cases = {
      {"to a place", report, "the Trash in the Dock", false, "Drag Report.pdf to the Trash in the Dock"},
      {"no place", report, std::nullopt, false, "Drag Report.pdf"},
      {"a place with an address", report, MAIL, false, "Drag Report.pdf"},
      {"a moved window of an app", window, std::nullopt, true, "Move the TextEdit window"},
      {"a moved window, no app", said(click(), control(Role::Dialog)), std::nullopt, true, "Move the window"},
      {"a window not moved", window, std::nullopt, false, "Drag the window"},
      {"an area in a container", group_in_sidebar, "Trash", false, "Drag in the sidebar to Trash"},
      {"an area of an app", bare_group, std::nullopt, false, "Drag in Finder"},
      {"nothing known, a place", nothing, "Trash", false, "Drag to Trash"},
      {"nothing known", nothing, std::nullopt, false, "Drag here"},
      {"nothing known, a place with an address", nothing, MAIL, false, "Drag here"},
  };
  for (const Case& c : cases) {
    std::optional<std::string_view> place;
    if (c.place) place = *c.place;
    const Wording d = Wording::as_drag(c.words, place, c.window_moved);
    EXPECT_EQ(d.title, c.title) << c.why;
    EXPECT_TRUE(d.dragged) << c.why;
    EXPECT_FALSE(d.object) << c.why;
  }
}

TEST(WordingAsDrag, OnlyClicksAndNoOpenedSentence) {
  const Wording typed = said(Gesture::type(), control(Role::TextField, "Name"));
  EXPECT_EQ(Wording::as_drag(typed, "Trash", false), typed);
  const Wording key = said(Gesture::key({"S", SHIFT_COMMAND}), std::nullopt);
  EXPECT_EQ(Wording::as_drag(key, std::nullopt, true), key);

  const Wording opened =
      Wording::after(said(click(), control(Role::Button, "Go"), "TextEdit"), Outcome::menu);
  ASSERT_EQ(opened.description, "In TextEdit. A menu opens.");
  const Wording d = Wording::as_drag(opened, std::nullopt, false);
  EXPECT_EQ(d.description, "In TextEdit.");
  EXPECT_FALSE(d.opened);
  EXPECT_EQ(Wording::after(d, Outcome::dialog), d) << "a dragged step ignores what opened";
}

TEST(WordingAfter, TheLastOutcomeOnly) {
  const Wording w = said(click(), control(Role::Button, "Go"), "TextEdit");
  const Wording dialog = Wording::after(w, Outcome::dialog);
  EXPECT_EQ(dialog.description, "In TextEdit. A dialog opens.");
  const Wording window = Wording::after(dialog, Outcome::window);
  EXPECT_EQ(window.description, "In TextEdit. A new window opens.");
  EXPECT_EQ(window.opened, Outcome::window);
  EXPECT_EQ(window.detail, "In TextEdit.");
  const Wording none = Wording::after(window, std::nullopt);
  EXPECT_EQ(none.description, "In TextEdit.");
  EXPECT_FALSE(none.opened);
  EXPECT_EQ(Wording::after(said(click(), std::nullopt), Outcome::menu).description, "A menu opens.");
}

TEST(WordingSwitched, PlainClicksOnLabelledSwitches) {
  const Subject wifi = in(control(Role::Switch, "Wi-Fi"), "the toolbar");
  const Wording w = said(click(), wifi);
  const Wording on = Wording::switched(w, true);
  EXPECT_EQ(on.title, "Turn on Wi-Fi in the toolbar");
  EXPECT_FALSE(on.object);
  EXPECT_EQ(Wording::switched(w, false).title, "Turn off Wi-Fi in the toolbar");

  struct Unchanged {
    const char* why;
    Wording words;
  };
  const std::vector<Unchanged> unchanged = {
      {"a right click", said(click(1, NONE, true), wifi)},
      {"a double click", said(click(2), wifi)},
      {"a held key", said(click(1, SHIFT_COMMAND), wifi)},
      {"not a switch", said(click(), control(Role::CheckBox, "Wi-Fi"))},
      {"no label", said(click(), control(Role::Switch))},
      {"an address in the title", said(click(), control(Role::Switch, MAIL))},
      {"nothing read", said(click(), std::nullopt)},
  };
  for (const Unchanged& u : unchanged) EXPECT_EQ(Wording::switched(u.words, true), u.words) << u.why;
}

TEST(WordingVersioned, TrimmedWithAnApp) {
  const Wording app = said(click(), std::nullopt, "TextEdit");
  EXPECT_EQ(Wording::versioned(app, "  14.2 ").app.version, "14.2");
  EXPECT_EQ(Wording::versioned(app, "   ").app.version, std::nullopt);
  EXPECT_EQ(Wording::versioned(app, std::nullopt).app.version, std::nullopt);
  EXPECT_EQ(Wording::versioned(Wording::versioned(app, "1"), "2").app.version, "2");
  EXPECT_EQ(Wording::versioned(Wording::versioned(app, "1"), " ").app.version, std::nullopt);
  EXPECT_EQ(Wording::versioned(said(click(), std::nullopt), "14.2").app.version, std::nullopt);
  EXPECT_EQ(Wording::versioned(said(click(), std::nullopt, "  "), "14.2").app.version, std::nullopt);
}

}  // namespace
}  // namespace recorder_core::capture::title
