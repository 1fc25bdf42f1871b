#include "recorder_core/capture/role.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace recorder_core::capture::role {
namespace {

TEST(OfAx, FirstRuleThatAppliesGivesTheKind) {
  struct Case {
    std::string role;
    std::optional<std::string> subrole;
    Role want;
  };
  const std::vector<Case> cases = {
      {"AXButton", "AXZoomButton", Role::FullScreenButton},
      {"AXButton", "AXFullScreenButton", Role::FullScreenButton},
      {"AXButton", std::nullopt, Role::Button},
      {"AXButton", "AXSomethingElse", Role::Button},
      {"AXButton", "AXCloseButton", Role::CloseButton},
      {"AXButton", "AXMinimizeButton", Role::MinimizeButton},
      {"AXCheckBox", "AXToggle", Role::Switch},
      {"AXCheckBox", "AXSwitch", Role::Switch},
      {"AXCheckBox", std::nullopt, Role::CheckBox},
      {"AXTextField", "AXSecureTextField", Role::SecureTextField},
      {"AXSecureTextField", std::nullopt, Role::SecureTextField},
      {"AXTextField", "AXSearchField", Role::SearchField},
      {"AXSearchField", "AXSecureTextField", Role::SecureTextField},
      {"AXWindow", "AXStandardWindow", Role::Window},
      {"AXWindow", std::nullopt, Role::Window},
      {"AXWindow", "AXSystemDialog", Role::Dialog},
      {"AXWindow", "AXDialog", Role::Dialog},
      {"AXSheet", "AXDialog", Role::Sheet},
      {"AXMenuBarItem", "AXMenuExtra", Role::MenuExtra},
      {"AXMenuBarItem", std::nullopt, Role::MenuBarItem},
      {"AXMenuItem", "AXMenuExtra", Role::MenuItem},
      {"AXRadioButton", "AXTabButton", Role::Tab},
      {"AXTab", std::nullopt, Role::Tab},
      {"AXSwitch", std::nullopt, Role::Switch},
      {"AXStaticText", std::nullopt, Role::StaticText},
      {"AXDockItem", std::nullopt, Role::DockItem},
      {"AXIncrementor", std::nullopt, Role::Incrementor},
      {"AXWebArea", std::nullopt, Role::WebArea},
      {"AXUnknown", std::nullopt, Role::Other},
      {"AXLayoutArea", std::nullopt, Role::Other},
      {"AXGrid", std::nullopt, Role::Other},
      {"axbutton", std::nullopt, Role::Other},
      {"", std::nullopt, Role::Other},
      {"", "AXCloseButton", Role::CloseButton},
  };
  for (const Case& c : cases) {
    std::optional<std::string_view> sub;
    if (c.subrole) sub = *c.subrole;
    EXPECT_EQ(of_ax(c.role, sub), c.want) << c.role << " / " << c.subrole.value_or("(none)");
  }
}

TEST(OfAx, KindsAreNumberedInTheirOrder) {
  EXPECT_EQ(static_cast<int>(Role::Browser), 0);
  EXPECT_EQ(static_cast<int>(Role::DockItem), 15);
  EXPECT_EQ(static_cast<int>(Role::MenuExtra), 40);
  EXPECT_EQ(static_cast<int>(Role::Other), 52);
  EXPECT_EQ(sizeof(Role), 1u);
}

}  // namespace
}  // namespace recorder_core::capture::role
