#include <gtest/gtest.h>

#include <vector>

#include "shell/platform/desktop.hpp"

namespace shell::platform {
namespace {

TEST(DesktopAccelerator, TheShellsKeyTextInGtksForm) {
  struct Case {
    const char* text;
    std::optional<std::string> gtk;
  };
  for (const Case& c : std::vector<Case>{
           {"CmdOrCtrl+,", "<Control>comma"},
           {"Cmd+,", "<Super>comma"},
           {"Ctrl++", "<Control>plus"},
           {"Ctrl+Alt+Cmd+R", "<Control><Alt><Super>r"},
           {"CmdOrCtrl+Shift+Q", "<Control><Shift>q"},
           {"Shift+F5", "<Shift>F5"},
           {"Alt+Space", "<Alt>space"},
           {"Ctrl+PageDown", "<Control>Page_Down"},
           {"Ctrl+Enter", "<Control>Return"},
           {"Ctrl+/", "<Control>slash"},
           {"Ctrl+é", "<Control>eacute"},
           {"Ctrl+", std::nullopt},
           {"Hyper+R", std::nullopt},
       }) {
    auto gtk = gtk_accelerator(c.text);
    EXPECT_EQ(gtk, c.gtk) << c.text;
    if (gtk) {
      EXPECT_TRUE(gtk_accepts(*gtk)) << *gtk;
    }
  }
  EXPECT_FALSE(gtk_accepts("<Control>,")) << "the form GTK refuses";
}

}  // namespace
}  // namespace shell::platform
