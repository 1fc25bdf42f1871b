// The wording composed in the other four languages.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "recorder_core/capture/title.hpp"
#include "recorder_core/capture/title/internal/test_fixture.hpp"

namespace recorder_core::capture::title {
namespace {

using outcome::Outcome;
using role::Role;
using unblurred::Unblurred;
using namespace testing;

Wording said(Language l, Gesture g, std::optional<Subject> s, std::optional<std::string> app = std::nullopt) {
  return Wording::said(std::move(g), std::move(s), std::move(app), false, std::nullopt, Unblurred{}, l);
}

TEST(WordingLanguages, Composition) {
  struct Case {
    const char* why;
    Language language;
    Gesture gesture;
    std::optional<Subject> subject;
    std::optional<std::string> app;
    std::string title;
    std::optional<std::string> description;
  };
  Subject saved = control(Role::Button, "Sichern", "the toolbar");
  saved.identity.help = "Sichert das Dokument";
  Subject tab = control(Role::Tab, "Général", "the toolbar");
  tab.identity.help = "Affiche les réglages généraux";
  const std::vector<Case> cases = {
      {"an article contracted",
       Language::it,
       Gesture::click({}),
       control(Role::Button),
       {},
       "Fai clic sul pulsante",
       {}},
      {"a place sentence capitalised",
       Language::de,
       Gesture::click({}),
       control(Role::Tab, "Allgemein", "the sidebar"),
       {},
       "Klicke auf den Tab „Allgemein“",
       "In der Seitenleiste."},
      {"a place sentence capitalised",
       Language::fr,
       Gesture::click({}),
       control(Role::Tab, "Général", "the sidebar"),
       {},
       "Clique sur l’onglet «\u00a0Général\u00a0»",
       "Dans la barre latérale."},
      {"a place sentence capitalised", Language::es, Gesture::click({}), std::nullopt, "Notas",
       "Haz clic aquí", "En Notas."},
      {"a place sentence capitalised",
       Language::it,
       Gesture::click({}),
       control(Role::DockItem, "Safari"),
       {},
       "Apri “Safari” dal Dock",
       "Nel Dock."},
      {"held keys as keys",
       Language::de,
       Gesture::click({SHIFT_COMMAND, 1, false}),
       control(Role::Button, "Save"),
       {},
       "Halte ⇧⌘ gedrückt und klicke auf „Save“",
       {}},
      {"held keys as keys",
       Language::fr,
       Gesture::click({SHIFT_COMMAND, 1, false}),
       std::nullopt,
       {},
       "Maintiens ⇧⌘ et clique ici",
       {}},
      {"a key chord", Language::es, Gesture::key({"S", SHIFT_COMMAND}), std::nullopt, {}, "Pulsa ⇧⌘S", {}},
      {"a German title and description", Language::de, Gesture::click({}), saved, "TextEdit",
       "Klicke auf „Sichern“ in der Symbolleiste", "Sichert das Dokument. In TextEdit."},
      {"a French title and description", Language::fr, Gesture::click({}), tab, "TextEdit",
       "Clique sur l’onglet «\u00a0Général\u00a0»",
       "Affiche les réglages généraux. Dans TextEdit, dans la barre d’outils."},
  };
  for (const Case& c : cases) {
    const Wording w = said(c.language, c.gesture, c.subject, c.app);
    EXPECT_EQ(w.title, c.title) << c.why << " (" << language::code(c.language) << ")";
    EXPECT_EQ(w.description, c.description) << c.why << " (" << language::code(c.language) << ")";
  }
}

// Words that a lookup or a fill left undone.
bool leftovers(const std::string& text) {
  return text.find("steps.") != std::string::npos || text.find('{') != std::string::npos ||
         text.find('}') != std::string::npos;
}

TEST(WordingLanguages, NoKeyOrPlaceholderIsLeftInAnyLanguage) {
  Subject menu_item = control(Role::MenuItem, "Save");
  menu_item.place = Bar{{"File"}};
  Subject popup_item = control(Role::MenuItem, "Large");
  popup_item.place = PopUp{"Size"};
  Subject context_item = control(Role::MenuItem, "Copy");
  context_item.place = Context{};
  Subject recent = control(Role::MenuItem, "Report");
  recent.recent = true;
  recent.place = Bar{{"File", "Open Recent"}};
  Subject window_entry = control(Role::MenuItem, "Report");
  window_entry.identity.identifier = std::string(WINDOW_LIST_ITEM);
  window_entry.place = Bar{{"Window"}};
  Subject search = control(Role::SearchField, "Search", "the popover");
  search.identity.placeholder = "Search";
  const std::vector<std::optional<Subject>> subjects = {
      std::nullopt,
      control(Role::Button, "Save", "the dialog"),
      control(Role::Button, {}, "the menu bar"),
      control(Role::StaticText, "one two three four five six seven", "Group title"),
      control(Role::Switch, "Wi-Fi", "the toolbar"),
      control(Role::DockItem, "Safari"),
      control(Role::MenuExtra, "Wi-Fi"),
      control(Role::MenuBarItem, "View"),
      control(Role::Tab, "General"),
      control(Role::Group, {}, "the sidebar"),
      menu_item,
      popup_item,
      context_item,
      recent,
      window_entry,
      search,
  };
  const std::vector<Gesture> gestures = {
      Gesture::click({}),
      Gesture::click({SHIFT_COMMAND, 1, false}),
      Gesture::click({{}, 2, false}),
      Gesture::click({{}, 3, false}),
      Gesture::click({{}, 1, true}),
      Gesture::type(),
      Gesture::key({"S", SHIFT_COMMAND}),
  };
  for (Language l : language::ALL) {
    for (const auto& s : subjects) {
      for (const Gesture& g : gestures) {
        for (const std::optional<std::string>& app :
             {std::optional<std::string>(), std::optional<std::string>("App")}) {
          std::vector<Wording> all;
          const Wording w = said(l, g, s, app);
          all.push_back(w);
          all.push_back(Wording::after(w, Outcome::dialog));
          all.push_back(Wording::as_drag(w, "Trash", false));
          all.push_back(Wording::as_drag(w, std::nullopt, true));
          all.push_back(Wording::switched(w, true));
          if (auto named = Wording::named(Wording::leaving_in(l, g, s, app, {}), "Compose"))
            all.push_back(*named);
          for (const Wording& x : all) {
            EXPECT_FALSE(leftovers(x.title)) << language::code(l) << ": " << x.title;
            if (x.description) {
              EXPECT_FALSE(leftovers(*x.description)) << language::code(l) << ": " << *x.description;
            }
          }
        }
      }
    }
    const auto place = drop_place(control(Role::Button, "Trash", "the sidebar"), Unblurred{});
    ASSERT_TRUE(place);
    EXPECT_FALSE(leftovers(*place));
  }
}

}  // namespace
}  // namespace recorder_core::capture::title
