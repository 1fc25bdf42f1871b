#include "shell/autostart.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "base/files.hpp"
#include "base/ids.hpp"

#include "base/testing/expected.hpp"
#include "shell/platform/headless.hpp"
#include "shell/platform/headless_autostart.hpp"
#include "shell/platform/xdg_autostart.hpp"

namespace shell::autostart {
namespace {

using base::testing::HoldsError;
using base::testing::HoldsValue;
using platform::HeadlessAutostart;

TEST(Autostart, TheAppsItemIsSwitchedOnAndOff) {
  auto service = std::make_shared<HeadlessAutostart>();
  auto scoped = autostart_seam().scoped(service);
  Builder b;
  b.plugin(plugin(Item{"com.example.app", {"--at-login"}}));
  auto app = b.build(Context{}, platform::Headless::make({}));
  ASSERT_THAT(app, HoldsValue());
  auto item = item_of(*app);
  ASSERT_EQ(item, (Item{"com.example.app", {"--at-login"}}));

  EXPECT_THAT(of(*app)->is_enabled(*item), HoldsValue(false));
  EXPECT_THAT(of(*app)->enable(*item), HoldsValue());
  EXPECT_THAT(of(*app)->is_enabled(*item), HoldsValue(true));
  EXPECT_EQ(service->enabled(), std::vector<Item>{*item});

  service->fail_with("no launch agents folder");
  EXPECT_THAT(of(*app)->disable(*item), HoldsError(std::string("no launch agents folder")));
  service->fail_with(std::nullopt);
  EXPECT_EQ(service->enabled(), std::vector<Item>{*item}) << "a failed call changes nothing";
  EXPECT_THAT(of(*app)->disable(*item), HoldsValue());
  EXPECT_THAT(of(*app)->is_enabled(*item), HoldsValue(false));
}

TEST(Autostart, EntriesQuoteAndEscapeTheirArguments) {
  struct Case {
    const char* meaning;
    std::vector<std::string> args;
    std::string exec;  // as the file holds it
  };
  for (const Case& c : std::vector<Case>{
           {"a plain path", {"/opt/orlumo/bin/orlumo", "--at-login"}, "/opt/orlumo/bin/orlumo --at-login"},
           {"a blank: quoted", {"/opt/my apps/orlumo", "--at-login"}, "\"/opt/my apps/orlumo\" --at-login"},
           {"a double quote: quoted, backslashed, the backslash escaped",
            {"/opt/a\"b/orlumo"},
            "\"/opt/a\\\\\"b/orlumo\""},
           {"a dollar: quoted and backslashed", {"/opt/$HOME/orlumo"}, "\"/opt/\\\\$HOME/orlumo\""},
           {"a percent: doubled, not quoted", {"/opt/100%/orlumo"}, "/opt/100%%/orlumo"},
           {"a backslash: quoted, backslashed, both escaped", {"/opt/a\\b"}, "\"/opt/a\\\\\\\\b\""},
       }) {
    auto exec = exec_value(c.args);
    ASSERT_THAT(exec, HoldsValue()) << c.meaning;
    EXPECT_EQ(*exec, c.exec) << c.meaning;
    EXPECT_EQ(desktop_entry("Travoline Orlumo", c.args).value_or(""),
              "[Desktop Entry]\nType=Application\nName=Travoline Orlumo\nExec=" + c.exec + "\n")
        << c.meaning;
  }
  EXPECT_FALSE(exec_value({"/opt/\xff/orlumo"}).has_value()) << "a path that is not UTF-8";
  EXPECT_FALSE(exec_value({""}).has_value());
}

TEST(Autostart, TheEntryLivesInTheConfigFolder) {
  struct Case {
    const char* meaning;
    std::map<std::string, std::string> env;
    std::optional<std::filesystem::path> path;
  };
  for (const Case& c : std::vector<Case>{
           {"XDG_CONFIG_HOME set", {{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/u"}}, "/cfg/autostart/com.example.app.desktop"},
           {"unset: ~/.config", {{"HOME", "/home/u"}}, "/home/u/.config/autostart/com.example.app.desktop"},
           {"relative: ~/.config", {{"XDG_CONFIG_HOME", "cfg"}, {"HOME", "/home/u"}}, "/home/u/.config/autostart/com.example.app.desktop"},
       }) {
    auto env = c.env;
    EXPECT_EQ(entry_path("com.example.app",
                         [&env](const char* n) -> const char* {
                           auto it = env.find(n);
                           return it == env.end() ? nullptr : it->second.c_str();
                         }),
              c.path)
        << c.meaning;
  }
}

TEST(Autostart, TheDesktopBackendWritesAndRemovesTheEntry) {
  auto dir = std::filesystem::temp_directory_path() / ("autostart-" + base::ids::random_id());
  std::string config = (dir / "config").string();
  platform::XdgAutostart xdg({"Travoline Orlumo", "/opt/orlumo/orlumo",
                              [config](const char* n) -> const char* {
                                return std::string_view(n) == "XDG_CONFIG_HOME" ? config.c_str() : nullptr;
                              }});
  Item item{"com.example.app", {"--at-login"}};
  auto entry = dir / "config" / "autostart" / "com.example.app.desktop";
  EXPECT_THAT(xdg.disable(item), HoldsValue()) << "absent is done";
  ASSERT_THAT(xdg.enable(item), HoldsValue()) << "the folder is made";
  EXPECT_EQ(base::files::read_whole(entry).value_or(""),
            "[Desktop Entry]\nType=Application\nName=Travoline Orlumo\nExec=/opt/orlumo/orlumo --at-login\n");
  EXPECT_THAT(xdg.is_enabled(item), HoldsValue(true));
  ASSERT_THAT(xdg.disable(item), HoldsValue());
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_THAT(xdg.is_enabled(item), HoldsValue(false));
  std::filesystem::remove_all(dir);
}

TEST(Autostart, ThePluginAnswersThePagesOfItsWindowsAlone) {
  auto service = std::make_shared<HeadlessAutostart>();
  auto scoped = autostart_seam().scoped(service);
  auto headless = platform::Headless::make({});
  Context context;
  for (std::string label : {"settings", "home"}) {
    WindowConfig w;
    w.label = label;
    context.windows.push_back(w);
  }
  Builder b;
  b.plugin(plugin(Item{"com.example.app", {"--at-login"}}, {"settings"}));
  auto app = b.build(std::move(context), headless);
  ASSERT_THAT(app, HoldsValue());
  run(*app, [](App&, const RunEvent&) {});
  auto call = [&](std::string from, std::string command) {
    auto answer = headless->invoke(from, std::move(command), Json::object())->answer();
    headless->pump();
    return answer;
  };
  EXPECT_EQ(call("home", "plugin:autostart|enable"),
            Answer(Rejection{Json("Command plugin:autostart|enable not allowed by ACL")}));
  EXPECT_TRUE(service->enabled().empty());
  EXPECT_EQ(call("settings", "plugin:autostart|enable"), Answer(Json(nullptr)));
  EXPECT_EQ(service->enabled(), (std::vector<Item>{{"com.example.app", {"--at-login"}}}));
  service->fail_with("no folder");
  EXPECT_EQ(call("settings", "plugin:autostart|disable"), Answer(Rejection{Json("no folder")}));
  service->fail_with(std::nullopt);
  EXPECT_EQ(call("settings", "plugin:autostart|disable"), Answer(Json(nullptr)));
  EXPECT_TRUE(service->enabled().empty());
  EXPECT_EQ(call("settings", "plugin:autostart|other"),
            Answer(Rejection{Json("Command plugin:autostart|other not found")}));
}

}  // namespace
}  // namespace shell::autostart
