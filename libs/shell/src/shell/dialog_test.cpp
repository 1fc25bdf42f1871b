#include "shell/dialog.hpp"

#include <gtest/gtest.h>

#include "shell/platform/headless_dialog.hpp"

namespace shell::dialog {
namespace {

using platform::HeadlessDialog;

TEST(Dialog, InMemoryPanelsWaitAndAreAnsweredOldestFirst) {
  HeadlessDialog dialogs;
  const Panel save{Kind::save, "Guide.pqz", Filter{"Guide archive", "pqz"}, "library"};
  const Panel open{Kind::open, "", std::nullopt, std::nullopt};
  std::vector<std::optional<Chosen>> heard;
  dialogs.show(save, [&](std::optional<Chosen> c) { heard.push_back(std::move(c)); });
  dialogs.show(open, [&](std::optional<Chosen> c) { heard.push_back(std::move(c)); });
  EXPECT_EQ(dialogs.waiting(), (std::vector<Panel>{save, open}));

  const Chosen path{Chosen::Form::path, "/home/u/Guide.pqz"};
  EXPECT_TRUE(dialogs.answer(path));
  EXPECT_EQ(dialogs.waiting(), std::vector<Panel>{open});
  EXPECT_TRUE(dialogs.answer(std::nullopt));  // cancelled
  EXPECT_FALSE(dialogs.answer(path)) << "nothing waits";
  EXPECT_EQ(heard, (std::vector<std::optional<Chosen>>{path, std::nullopt}));
}

TEST(Dialog, AnAnswerMayShowTheNextPanel) {
  HeadlessDialog dialogs;
  int answered = 0;
  dialogs.show(Panel{}, [&](std::optional<Chosen>) {
    ++answered;
    dialogs.show(Panel{Kind::open, "again", std::nullopt, std::nullopt},
                 [&](std::optional<Chosen>) { ++answered; });
  });
  EXPECT_TRUE(dialogs.answer(std::nullopt));
  ASSERT_EQ(dialogs.waiting().size(), 1u);
  EXPECT_EQ(dialogs.waiting()[0].default_name, "again");
  EXPECT_TRUE(dialogs.answer(std::nullopt));
  EXPECT_EQ(answered, 2);
}

}  // namespace
}  // namespace shell::dialog
