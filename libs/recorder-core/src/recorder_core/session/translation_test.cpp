// A guide's texts taken out by place, translations put back into a manifest, and the marked
// copy filed beside the guide.
#include "recorder_core/session/translation.hpp"

#include <gtest/gtest.h>

#include "base/testing/scratch.hpp"
#include "recorder_core/session/library.hpp"
#include "recorder_core/session/manifest/reading.hpp"
#include "recorder_core/session/store/filing.hpp"
#include "recorder_core/session/store/holds.hpp"
#include "recorder_core/session/testing/guides.hpp"
#include "recorder_core/upload/wire.hpp"

namespace recorder_core::session::translation {
namespace {

namespace fsys = std::filesystem;
namespace guides = testing;
using extras::Note;
using extras::NoteKind;
using Pairs = std::vector<std::pair<std::string, std::string>>;

const std::string kId(32, 'a');

// Two steps (seqs 1 and 2) and a text step (seq 3) behind the first, each with texts of its own.
manifest::Manifest rich() {
  manifest::Manifest m = guides::manifest_of({.id = kId, .steps = {"Click Orders", "Click Save"}, .texts = {"Check"}});
  manifest::Step& one = m.steps[0];
  one.rename = "Open the orders";
  one.description = "The list of orders";
  one.notes = {{NoteKind::tip, "Sorted by date"}, {NoteKind::warning, "  "}, {NoteKind::warning, "Not paid yet"}};
  one.annotations = {extras::Callout{"c1", 1, 10, 10, "Here"}, extras::Arrow{"a1", 1, 1, 20, 20, ""}};
  one.after[0].description = "The total is at the bottom";
  one.after[0].link = extras::Link{"Help", "https://example.com/help"};
  one.after[0].notes = {{NoteKind::tip, "Rounded"}};
  manifest::Step& two = m.steps[1];
  two.bubble = "   ";
  two.description = "Saves the order";
  return m;
}

class Translation : public guides::LibraryRootTest {
 protected:
  manifest::Loaded filed(const std::string& id) {
    auto found = store::guide_manifest(root, id);
    EXPECT_TRUE(found);
    auto loaded = manifest::parse(found ? found->second : "");
    EXPECT_TRUE(loaded);
    return loaded ? std::move(*loaded) : manifest::Loaded{};
  }
};

TEST_F(Translation, WordsAreKeyedByPlaceInGuideOrder) {
  guides::file_guide(root, {.id = kId, .collection = "Team"}, rich());
  auto words = words_of(root, kId);
  ASSERT_TRUE(words);
  EXPECT_EQ(words->title, "Onboarding");
  EXPECT_EQ(words->texts, (Pairs{{"title", "Onboarding"},
                                 {"s1.title", "Open the orders"},
                                 {"s1.text", "The list of orders"},
                                 {"s1.note0", "Sorted by date"},
                                 {"s1.note2", "Not paid yet"},
                                 {"s1.mark0", "Here"},
                                 {"x3.title", "Check"},
                                 {"x3.text", "The total is at the bottom"},
                                 {"x3.link", "Help"},
                                 {"x3.note0", "Rounded"},
                                 {"s2.title", "Click Save"}}))
      << "a blank bubble wins over the description; blank notes and labels give nothing";
  EXPECT_FALSE(words_of(root, std::string(32, 'b'))) << "no such guide";
  guides::file_guide(root, {.id = kId, .title = std::nullopt});
  EXPECT_EQ(words_of(root, kId)->texts.front(),
            (std::pair<std::string, std::string>{"title", upload::wire::default_title(1700000000000)}));
}

TEST(PutBack, TranslationsGoToTheirPlacesOnly) {
  struct Case {
    const char* meaning;
    Texts texts;
    std::function<void(const manifest::Manifest& before, const manifest::Manifest& after)> check;
  };
  const std::vector<Case> cases = {
      {"a step's title goes to its rename only",
       {{"s1.title", " Ouvrir  les commandes "}},
       [](const auto& before, const auto& after) {
         EXPECT_EQ(after.steps[0].rename, "Ouvrir les commandes");
         EXPECT_EQ(after.steps[0].title, before.steps[0].title);
       }},
      {"a step's text goes to its bubble only",
       {{"s2.text", "Enregistre"}},
       [](const auto& before, const auto& after) {
         EXPECT_EQ(after.steps[1].bubble, "Enregistre");
         EXPECT_EQ(after.steps[1].description, before.steps[1].description);
       }},
      {"notes keep their kinds; a blank translation drops its note",
       {{"s1.note0", "Trié par date"}, {"s1.note2", "  "}},
       [](const auto&, const auto& after) {
         EXPECT_EQ(after.steps[0].notes, (std::vector<Note>{{NoteKind::tip, "Trié par date"}}))
             << "the blank note without a translation goes too, as the cleaning drops it";
       }},
      {"nine notes stay untranslated",
       {{"s2.note0", "Un"}},
       [](const auto& before, const auto& after) {
         EXPECT_EQ(after.steps[1].notes, before.steps[1].notes);
         EXPECT_EQ(after.steps[1].notes.size(), 9u);
       }},
      {"a blank title or text leaves the step as it was",
       {{"s1.title", " "}, {"s1.text", ""}, {"x3.title", " "}, {"s1.mark0", "  "}},
       [](const auto& before, const auto& after) {
         EXPECT_EQ(after.steps[0].rename, before.steps[0].rename);
         EXPECT_EQ(after.steps[0].bubble, before.steps[0].bubble);
         EXPECT_EQ(after.steps[0].after[0].title, "Check");
         EXPECT_EQ(std::get<extras::Callout>(after.steps[0].annotations[0]).label, "Here");
       }},
      {"a label and a text step's places take theirs",
       {{"s1.mark0", "Ici"}, {"x3.title", "Vérifier"}, {"x3.text", "En bas"}, {"x3.link", "Aide"}, {"x3.note0", "Arrondi"}},
       [](const auto&, const auto& after) {
         EXPECT_EQ(std::get<extras::Callout>(after.steps[0].annotations[0]).label, "Ici");
         const extras::TextStep& t = after.steps[0].after[0];
         EXPECT_EQ(t.title, "Vérifier");
         EXPECT_EQ(t.description, "En bas");
         EXPECT_EQ(t.link, (extras::Link{"Aide", "https://example.com/help"}));
         EXPECT_EQ(t.notes, (std::vector<Note>{{NoteKind::tip, "Arrondi"}}));
       }},
      {"a key of no place changes nothing",
       {{"s99.title", "Nothing"}, {"x1.title", "Nothing"}, {"s1.mark7", "Nothing"}},
       [](const auto& before, const auto& after) {
         manifest::Manifest untranslated = before;
         put_back(untranslated, {});
         EXPECT_EQ(after, untranslated);
         EXPECT_EQ(after.steps[0].rename, "Open the orders");
       }},
      {"a blank guide title clears it",
       {{"title", "  "}},
       [](const auto&, const auto& after) { EXPECT_FALSE(after.recording.title); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    manifest::Manifest before = rich();
    before.steps[1].notes.assign(9, Note{NoteKind::tip, "Nine"});
    manifest::Manifest after = before;
    put_back(after, c.texts);
    c.check(before, after);
  }
}

TEST_F(Translation, TheCopyIsANewMarkedGuideThatKeepsTheRest) {
  manifest::Manifest m = rich();
  guides::file_guide(root, {.id = kId, .collection = "Team"}, m);
  ASSERT_TRUE(store::tag_guide_steps(root, kId));
  ASSERT_TRUE(store::repair_guide_step(root, kId, 2, {{"way", "menu"}}));
  const auto uids = store::guide_step_uids(root, kId);

  auto id = file_translated_copy(root, kId, {{"title", ""}, {"s1.title", "Ouvrir"}}, std::string(70, 'l'));
  ASSERT_TRUE(id) << id.error().message();
  EXPECT_NE(*id, kId);
  EXPECT_TRUE(store::is_id(*id));
  const manifest::Loaded copy = filed(*id);
  EXPECT_EQ(manifest::Kept::translation(copy.json),
            (manifest::Translated{std::string(63, 'l') + "…", "Onboarding"}));
  EXPECT_EQ(manifest::Kept::collection(copy.json), "Team");
  EXPECT_EQ(store::guide_step_uids(root, *id), uids);
  EXPECT_EQ(manifest::repairs(store::guide_manifest(root, *id)->second).size(), 1u);
  EXPECT_EQ(copy.manifest.steps[0].rename, "Ouvrir");
  EXPECT_FALSE(copy.manifest.recording.title);
  EXPECT_EQ(library::title_of(copy.manifest), upload::wire::default_title(1700000000000))
      << "the copy shows its default title, dated from the source's start";
  for (const char* frame : {"step-000001.webp", "step-000002.webp"})
    EXPECT_EQ(base::test_files::slurp(root / *id / frame), base::test_files::slurp(root / kId / frame));
  EXPECT_EQ(filed(kId).manifest.steps[0].rename, "Open the orders") << "the source is only read";

  auto again = file_translated_copy(root, *id, {}, "German");
  ASSERT_TRUE(again);
  EXPECT_EQ(manifest::Kept::translation(filed(*again).json),
            (manifest::Translated{"German", upload::wire::default_title(1700000000000)}))
      << "the new marker replaces the old, from the copy's shown title";
}

TEST_F(Translation, NothingIsFiledForAGuideThatCannotBeRead) {
  guides::file_guide(root, {.id = kId});
  base::test_files::plant(root / kId / "manifest.json", "{");
  EXPECT_FALSE(file_translated_copy(root, kId, {}, "German"));
  EXPECT_FALSE(file_translated_copy(root, std::string(32, 'b'), {}, "German"));
  EXPECT_EQ(store::guides_in(root).size(), 1u);
}

}  // namespace
}  // namespace recorder_core::session::translation
