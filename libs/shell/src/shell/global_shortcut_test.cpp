#include "shell/global_shortcut.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "base/testing/expected.hpp"
#include "shell/platform/headless.hpp"
#include "shell/platform/headless_global_shortcut.hpp"

namespace shell::global_shortcut {
namespace {

using base::testing::HoldsError;
using base::testing::HoldsValue;
using platform::Headless;
using platform::HeadlessGlobalShortcut;

struct Heard {
  std::string by;
  std::string shortcut;
  bool on_main;
  bool operator==(const Heard&) const = default;
};

struct Fixture {
  std::shared_ptr<HeadlessGlobalShortcut> keys = std::make_shared<HeadlessGlobalShortcut>();
  base::Seam<GlobalShortcut>::Scoped scoped = global_shortcut_seam().scoped(keys);
  std::shared_ptr<Headless> headless = Headless::make({});
  std::vector<Heard> heard;

  Handler handler(std::string by) {
    return [this, by](App& app, std::string_view s) {
      heard.push_back({by, std::string(s), app.is_main_thread()});
    };
  }
  App build() {
    Builder b;
    b.plugin(plugin(handler("plugin")));
    auto app = b.build(Context{}, headless);
    EXPECT_THAT(app, HoldsValue());
    return *app;
  }
};

TEST(GlobalShortcut, APressReachesItsHandlerOnTheMainThread) {
  Fixture f;
  App app = f.build();
  EXPECT_THAT(register_shortcut(app, "Ctrl+Alt+Cmd+R"), HoldsValue());
  EXPECT_THAT(register_shortcut(app, "Escape", f.handler("escape")), HoldsValue());
  EXPECT_TRUE(f.keys->is_registered("Escape"));

  std::thread other([&] { EXPECT_TRUE(f.keys->press("Ctrl+Alt+Cmd+R")); });
  other.join();
  EXPECT_TRUE(f.heard.empty()) << "not before the main thread runs it";
  EXPECT_TRUE(f.keys->press("Escape"));
  f.headless->pump();
  EXPECT_EQ(f.heard, (std::vector<Heard>{{"plugin", "Ctrl+Alt+Cmd+R", true}, {"escape", "Escape", true}}));

  of(app)->unregister_shortcut("Escape");
  EXPECT_FALSE(f.keys->press("Escape"));
  EXPECT_EQ(f.keys->registered(), std::vector<std::string>{"Ctrl+Alt+Cmd+R"});
}

TEST(GlobalShortcut, RegisteringFailsForAHeldKeyOrWithoutThePlugin) {
  Fixture f;
  App app = f.build();
  f.keys->refuse("Ctrl+Alt+Cmd+P", "held by another program");
  EXPECT_THAT(register_shortcut(app, "Ctrl+Alt+Cmd+P"), HoldsError(std::string("held by another program")));
  EXPECT_FALSE(f.keys->is_registered("Ctrl+Alt+Cmd+P"));

  auto bare = Builder().build(Context{}, Headless::make({}));
  ASSERT_THAT(bare, HoldsValue());
  EXPECT_THAT(register_shortcut(*bare, "Ctrl+Alt+Cmd+R"),
              HoldsError(std::string("the global-shortcut plugin is not registered")));
  EXPECT_TRUE(f.keys->registered().empty());
}

TEST(GlobalShortcut, GrabsAreKeyedByChord) {
  struct Case {
    const char* meaning;
    std::vector<std::string> registered;  // in turn
    std::string pressed;
    std::optional<std::string> heard;  // the text the press is told with
    std::vector<std::string> held;
  };
  for (const Case& c : std::vector<Case>{
           {"another spelling presses the grab", {"Ctrl+Alt+Cmd+R"}, "super+alt+ctrl+r", "Ctrl+Alt+Cmd+R",
            {"Ctrl+Alt+Cmd+R"}},
           {"a second spelling is the same grab, told with the newer text",
            {"Ctrl+Alt+Cmd+R", "control+option+command+R"}, "Ctrl+Alt+Cmd+R", "control+option+command+R",
            {"control+option+command+R"}},
           {"another chord is not pressed", {"Ctrl+Alt+Cmd+R"}, "Ctrl+Alt+Cmd+P", std::nullopt, {"Ctrl+Alt+Cmd+R"}},
       }) {
    Fixture f;
    App app = f.build();
    for (auto& text : c.registered) EXPECT_THAT(register_shortcut(app, text), HoldsValue()) << c.meaning;
    EXPECT_EQ(f.keys->press(c.pressed), c.heard.has_value()) << c.meaning;
    f.headless->pump();
    std::vector<Heard> want;
    if (c.heard) want.push_back({"plugin", *c.heard, true});
    EXPECT_EQ(f.heard, want) << c.meaning;
    EXPECT_EQ(f.keys->registered(), c.held) << c.meaning;
  }

  Fixture f;
  App app = f.build();
  EXPECT_THAT(register_shortcut(app, "Ctrl+Alt+Minus"), HoldsValue());
  of(app)->unregister_shortcut("control+alt+-");
  EXPECT_FALSE(f.keys->is_registered("Ctrl+Alt+Minus")) << "let go in another spelling";
  f.keys->refuse("Ctrl+Shift+K", "held by another program");
  EXPECT_THAT(register_shortcut(app, "shift+ctrl+k"), HoldsError(std::string("held by another program")));
  EXPECT_THAT(register_shortcut(app, "Ctrl+Hyper"), HoldsError(unreadable("Ctrl+Hyper")));
}

TEST(GlobalShortcut, APressAfterTheAppIsGoneGoesNowhere) {
  Fixture f;
  {
    App app = f.build();
    EXPECT_THAT(register_shortcut(app, "Ctrl+Alt+Cmd+R"), HoldsValue());
  }
  f.headless.reset();
  EXPECT_TRUE(f.keys->press("Ctrl+Alt+Cmd+R"));
  EXPECT_TRUE(f.heard.empty());
}

}  // namespace
}  // namespace shell::global_shortcut
