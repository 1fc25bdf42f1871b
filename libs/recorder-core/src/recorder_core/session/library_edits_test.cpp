#include <gtest/gtest.h>

#include "base/testing/scratch.hpp"
#include "base/unicode.hpp"
#include "recorder_core/language/language.hpp"
#include "recorder_core/session/library.hpp"
#include "recorder_core/session/store/holds.hpp"
#include "recorder_core/session/testing/guides.hpp"

namespace recorder_core::session::library::edit_tests {
namespace {

using language::Language;

class TitlesInUse : public ::testing::Test {
 protected:
  void TearDown() override { language::IN_USE.reset_for_tests(); }
};

TEST_F(TitlesInUse, CopiesAreTitledInTheLanguageInUseAndCleaned) {
  struct Case {
    Language in;
    std::string title;
    std::string copy;
    std::string changes;  // from "Mac Mini"
  };
  const std::vector<Case> cases = {
      {Language::en, "Onboarding", "Copy of Onboarding", "Onboarding (changes from Mac Mini)"},
      {Language::de, "Onboarding", "Kopie von Onboarding", "Onboarding (Änderungen von Mac Mini)"},
      {Language::fr, "Onboarding", "Copie de Onboarding", "Onboarding (modifications de Mac Mini)"},
      {Language::es, "Onboarding", "Copia de Onboarding", "Onboarding (cambios de Mac Mini)"},
      {Language::it, "Onboarding", "Copia di Onboarding", "Onboarding (modifiche di Mac Mini)"},
      {Language::en, " Two \n words ", "Copy of Two words", "Two words (changes from Mac Mini)"},
      {Language::en, std::string(198, 'x'), "Copy of " + std::string(191, 'x') + "…",
       ""},  // cut to 200
  };
  for (const Case& c : cases) {
    language::IN_USE.reset_for_tests();
    language::IN_USE.set(c.in);
    EXPECT_EQ(copy_title(c.title), c.copy) << c.title;
    const std::string changes = changes_title(c.title, "Mac Mini");
    if (!c.changes.empty()) {
      EXPECT_EQ(changes, c.changes) << c.title;
    } else {
      EXPECT_EQ(base::unicode::decode_lossy(changes).size(), kTitleMost);
      EXPECT_TRUE(changes.ends_with("…"));
    }
  }
}

class Edits : public base::test_files::ScratchTest {};

TEST_F(Edits, AConflictingVersionSurvivesAsACopyNamedForItsDevice) {
  const std::filesystem::path root = dir_ / "library.noindex";
  const std::string id(32, 'a');
  testing::file_guide(root, {.id = id});
  auto copy = duplicate_as_changes(root, id, "Office iMac");
  ASSERT_TRUE(copy);
  auto held = store::guide_held(root, *copy);
  ASSERT_TRUE(held);
  const auto* readable = std::get_if<store::Readable>(&*held);
  ASSERT_TRUE(readable);
  EXPECT_EQ(readable->manifest.recording.title, "Onboarding (changes from Office iMac)");
  auto missing = duplicate(root, std::string(32, 'b'));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().cause()->message, "no such guide");
  EXPECT_EQ(store::guide_folders(root).size(), 2u);
}

}  // namespace
}  // namespace recorder_core::session::library::edit_tests
