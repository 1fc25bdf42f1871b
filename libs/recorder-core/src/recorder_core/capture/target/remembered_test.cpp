#include "recorder_core/capture/target/remembered.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include "base/files.hpp"
#include "base/testing/scratch.hpp"
#include "recorder_core/capture/target/internal/test_support.hpp"
#include "recorder_core/testing/own_files.hpp"

namespace recorder_core::capture::target::remembered {
namespace {

using namespace testing;
using base::test_files::plant;
using base::test_files::slurp;

TEST(Remembered, TheBytesWritten) {
  struct Case {
    const char* meaning;
    Choice choice;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"nothing chosen", {}, R"({"kind":"screen"})"},
      {"an app kind with nothing chosen", {.kind = Kind::app}, R"({"kind":"app"})"},
      {"an app without a bundle id, its pid left out",
       {.app = ChosenApp{"Notes", std::nullopt, 12}, .kind = Kind::app},
       R"({"kind":"app","app":{"name":"Notes"}})"},
      {"a window: the kind with the display and app, never the window",
       {.display = ChosenDisplay{"D-1"},
        .app = ChosenApp{"Mail", "b.mail", 7},
        .window = ChosenWindow{40, 7},
        .kind = Kind::window},
       R"({"kind":"window","display":{"identity":"D-1"},"app":{"bundle":"b.mail","name":"Mail"}})"},
      {"text written as itself",
       {.app = ChosenApp{"Ma\"il/\u00e9", "b"}},
       R"({"kind":"screen","app":{"bundle":"b","name":"Ma\"il/é"}})"},
  };
  for (const Case& c : cases) EXPECT_EQ(written(c.choice), c.bytes) << c.meaning;
}

TEST(Remembered, ReadTolerantlyAnythingElseLoadsTheEmptyChoice) {
  const ChosenApp mail{"Mail", "b.mail"};
  struct Case {
    const char* bytes;
    Choice want;
  };
  const std::vector<Case> cases = {
      {"{}", {}},
      {R"({"kind":"app","app":{"name":"X"}})", {.app = ChosenApp{"X"}, .kind = Kind::app}},
      {R"({"kind":"app","app":{"name":"Mail","bundle":"b.mail","pid":7},"display":null,"more":1})",
       {.app = mail, .kind = Kind::app}},
      {R"({"kind":"window","display":{"identity":"D-1"}})", {.display = ChosenDisplay{"D-1"}}},
      {R"(["app",{"identity":"D-1"},{"name":"Mail","bundle":"b.mail"}])",
       {.display = ChosenDisplay{"D-1"}, .app = mail, .kind = Kind::app}},
      {R"(["window"])", {}},
      {R"([])", {}},
      {R"({"kind":"tab","display":{"identity":"D-1"}})", {}},
      {R"({"kind":"app","kind":"app","app":{"name":"X"}})", {}},
      {R"({"kind":"app","app":{"name":"X","name":"Y"}})", {}},
      {R"({"kind":"app","app":{"bundle":"b.mail"}})", {}},
      {R"({"display":{}})", {}},
      {R"(["app",null,null,4])", {}},
      {R"({"kind":"app")", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(loaded(c.bytes), c.want) << c.bytes;
}

class Remembering : public TargetTest {};

TEST_F(Remembering, LoadPutsTheFileIntoTheChosenTarget) {
  {
    std::lock_guard lock(CHOSEN.mutex);
    CHOSEN.choice = {.kind = Kind::app};
  }
  load(*app_);
  EXPECT_EQ(chosen(), Choice{}) << "no file: the empty choice";

  plant(file(), R"({"kind":"window","display":{"identity":"D-1"},"app":{"name":"Mail"}})");
  load(*app_);
  EXPECT_EQ(chosen(), (Choice{.display = ChosenDisplay{"D-1"}, .app = ChosenApp{"Mail"}}));
  EXPECT_EQ(remembered_path(*app_), file());
}

// A file the start-up cannot use is named in the log with what it uses instead; past its cap
// not a byte of it is read, however large it says it is.
TEST_F(Remembering, AFileThatCannotBeUsedLoadsTheEmptyChoiceAndIsSaid) {
  recorder_core::own_files::testing::expect_said(
      file(), recorder_core::own_files::testing::unusable_files(kMostBytes, R"({"kind":"tab"})", "not a recording target"),
      "the whole screen is the recording target", [&](const std::string& meaning) {
        {
          std::lock_guard lock(CHOSEN.mutex);
          CHOSEN.choice = {.kind = Kind::app};
        }
        load(*app_);
        EXPECT_EQ(chosen(), Choice{}) << meaning;
      });
}

TEST_F(Remembering, AFailedWriteLeavesTheOldFileWholeTheChangeStandsAndIsTold) {
  switch_to(*app_, Kind::app);
  ASSERT_EQ(slurp(file()), R"({"kind":"app"})");
  {
    base::files::HookedFs failing{
        [](base::files::Op op, std::string_view) { return op == base::files::Op::rename ? EIO : 0; }};
    auto scoped = base::files::fs_seam().scoped(failing);
    switch_to(*app_, Kind::window);
  }
  EXPECT_EQ(slurp(file()), R"({"kind":"app"})");
  EXPECT_EQ(chosen_kind(), Kind::window);
  EXPECT_EQ(changed(), (std::vector<std::string>{"app", "window"}));
  EXPECT_EQ(base::test_files::names_in(dir_), (std::vector<std::string>{"target.json"}));
}

TEST_F(Remembering, TheDataFolderIsMadeWhenMissing) {
  const auto inner = dir_ / "a" / "b" / "target.json";
  ASSERT_TRUE(write_remembered(inner, {.kind = Kind::window}));
  EXPECT_EQ(slurp(inner), R"({"kind":"window"})");
  base::test_files::plant(dir_ / "file", "");
  EXPECT_FALSE(write_remembered(dir_ / "file" / "target.json", {}));
}

}  // namespace
}  // namespace recorder_core::capture::target::remembered
