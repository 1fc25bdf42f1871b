#include "shell/dialog.hpp"

#include <gtest/gtest.h>

#include <future>

#include "base/testing/expected.hpp"
#include "shell/platform/headless.hpp"
#include "shell/platform/headless_dialog.hpp"

namespace shell::dialog {
namespace {

using base::testing::HoldsError;
using base::testing::HoldsValue;
using platform::Headless;
using platform::HeadlessDialog;

struct Asking {
  std::shared_ptr<Headless> headless = Headless::make({});
  std::shared_ptr<HeadlessDialog> dialogs = std::make_shared<HeadlessDialog>();
  base::Seam<Dialog>::Scoped scoped = dialog_seam().scoped(dialogs);

  App build(bool with_plugin) {
    Builder b;
    if (with_plugin) b.plugin(plugin());
    WindowConfig library;
    library.label = "library";
    Context c;
    c.windows = {library};
    auto app = b.build(std::move(c), headless);
    EXPECT_THAT(app, HoldsValue());
    (void)shell::run(*app, {});
    return *app;
  }
};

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

TEST(Dialog, AskWaitsForTheAnswerFromAnotherThread) {
  struct Case {
    const char* meaning;
    std::optional<std::string> parent;
    std::optional<std::string> parent_shown;
    std::optional<Chosen> chosen;
  };
  for (const Case& c : std::vector<Case>{
           {"a chosen file over its window", "library", "library", Chosen{Chosen::Form::path, "/tmp/a.pqz"}},
           {"an address, the parent gone", "viewer", std::nullopt, Chosen{Chosen::Form::url, "file:///tmp/b"}},
           {"cancelled", std::nullopt, std::nullopt, std::nullopt},
       }) {
    Asking f;
    App app = f.build(true);
    Panel panel{Kind::folder, "", std::nullopt, c.parent};
    auto asked = std::async(std::launch::async, [&] { return ask(app, panel); });
    ASSERT_TRUE(f.headless->wait_for_queued(1, std::chrono::seconds(10))) << c.meaning;
    f.headless->pump();
    ASSERT_EQ(f.dialogs->waiting().size(), 1u) << c.meaning;
    EXPECT_EQ(f.dialogs->waiting()[0].parent, c.parent_shown) << c.meaning;
    EXPECT_TRUE(f.dialogs->answer(c.chosen));
    EXPECT_THAT(asked.get(), HoldsValue(c.chosen)) << c.meaning;
  }
}

TEST(Dialog, AskRefusesAtOnceWhereWaitingCouldNeverEnd) {
  {
    Asking f;
    App app = f.build(true);
    EXPECT_THAT(ask(app, Panel{}), HoldsError(std::string("a panel cannot be awaited on the main thread")));
  }
  {
    Asking f;
    App app = f.build(false);
    EXPECT_THAT(std::async(std::launch::async, [&] { return ask(app, Panel{}); }).get(),
                HoldsError(std::string("the app shows no panels")));
  }
  {
    Asking f;
    App app = f.build(true);
    app.exit(0);
    f.headless->pump();
    EXPECT_THAT(std::async(std::launch::async, [&] { return ask(app, Panel{}); }).get(),
                HoldsError(std::string("the app has ended")));
  }
  {
    // A backend that lets a panel go without answering it.
    struct Dropping : Dialog {
      void show(Panel, Answer) override {}
    };
    Asking f;
    auto scoped = dialog_seam().scoped(std::make_shared<Dropping>());
    App app = f.build(true);
    auto asked = std::async(std::launch::async, [&] { return ask(app, Panel{}); });
    ASSERT_TRUE(f.headless->wait_for_queued(1, std::chrono::seconds(10)));
    f.headless->pump();
    EXPECT_THAT(asked.get(), HoldsError(std::string("the panel went without an answer")));
  }
}

}  // namespace
}  // namespace shell::dialog
