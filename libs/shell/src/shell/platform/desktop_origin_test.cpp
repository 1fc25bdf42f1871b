#include <gtest/gtest.h>

#include "shell/platform/desktop.hpp"

namespace shell::platform {
namespace {

TEST(DesktopOrigin, OnlyThePageSchemesOwnPagesReachCommands) {
  struct Case {
    const char* meaning;
    const char* view;
    std::optional<std::string_view> origin;
    bool taken;
  };
  for (const Case& c : std::vector<Case>{
           {"a page of the app", "orlumo://localhost/settings.html", std::nullopt, true},
           {"with its Origin", "orlumo://localhost/index.html?x#y", "orlumo://localhost", true},
           {"the origin alone", "orlumo://localhost", std::nullopt, true},
           {"a page elsewhere", "https://example.com/", std::nullopt, false},
           {"a look-alike host", "orlumo://localhost.example.com/", std::nullopt, false},
           {"another port", "orlumo://localhost:8080/", std::nullopt, false},
           {"another scheme", "qxframe://localhost/1", std::nullopt, false},
           {"a frame of another origin", "orlumo://localhost/index.html", "https://example.com", false},
           {"an opaque origin", "orlumo://localhost/index.html", "null", false},
           {"no page yet", "", std::nullopt, false},
       })
    EXPECT_EQ(call_from_origin("orlumo://localhost", c.view, c.origin), c.taken) << c.meaning;
  EXPECT_FALSE(call_from_origin("", "", std::nullopt));
}

TEST(DesktopOrigin, AWindowNeverLeavesTheAppsPages) {
  struct Case {
    const char* meaning;
    const char* uri;
    bool user_click;
    bool new_window;
    Navigation want;
  };
  for (const Case& c : std::vector<Case>{
           {"a page of the app", "orlumo://localhost/library.html", false, false, Navigation::load},
           {"a page of the app in a new window", "orlumo://localhost/library.html", true, true,
            Navigation::dropped},
           {"a script's location to https", "https://example.com/", false, false, Navigation::dropped},
           {"window.open of https without a click", "https://example.com/", false, true, Navigation::dropped},
           {"a clicked https link", "https://example.com/help", true, false, Navigation::to_opener},
           {"a clicked target=_blank link", "https://example.com/", true, true, Navigation::to_opener},
           {"a clicked http link", "HTTP://example.com/", true, false, Navigation::to_opener},
           {"a clicked mail link", "mailto:help@example.com", true, false, Navigation::to_opener},
           {"a clicked file link", "file:///etc/passwd", true, false, Navigation::dropped},
           {"a clicked link to another scheme", "qxframe://localhost/1", true, false, Navigation::dropped},
           {"a look-alike host", "orlumo://localhost.example.com/", true, false, Navigation::dropped},
           {"a clicked script link", "javascript:alert(1)", true, false, Navigation::dropped},
           {"no scheme at all", "example", true, false, Navigation::dropped},
       })
    EXPECT_EQ(decide_navigation("orlumo://localhost", c.uri, c.user_click, c.new_window), c.want) << c.meaning;
}

TEST(DesktopOrigin, TheBridgeIsCalledWithItsSettingsAsData) {
  std::string script = Desktop::bridge_script("orlumo");
  EXPECT_TRUE(script.starts_with("// ")) << "the bridge's own source first";
  EXPECT_NE(script.find(R"(({"invoke":"/__travoline_ipc__/","origin":"orlumo://localhost"});)"), std::string::npos)
      << script.substr(script.size() - 120);
}

}  // namespace
}  // namespace shell::platform
