#include "recorder_core/capture/role.hpp"

#include <array>
#include <utility>

namespace recorder_core::capture::role {

namespace {

// Roles that name their kind directly, as "AX" and the kind's name.
constexpr std::array<std::pair<std::string_view, Role>, 45> DIRECT = {{
    {"AXBrowser", Role::Browser},
    {"AXButton", Role::Button},
    {"AXCell", Role::Cell},
    {"AXCheckBox", Role::CheckBox},
    {"AXColorWell", Role::ColorWell},
    {"AXColumn", Role::Column},
    {"AXComboBox", Role::ComboBox},
    {"AXDisclosureTriangle", Role::DisclosureTriangle},
    {"AXDrawer", Role::Drawer},
    {"AXGroup", Role::Group},
    {"AXHeading", Role::Heading},
    {"AXImage", Role::Image},
    {"AXDockItem", Role::DockItem},
    {"AXLink", Role::Link},
    {"AXList", Role::List},
    {"AXMenu", Role::Menu},
    {"AXMenuBar", Role::MenuBar},
    {"AXMenuBarItem", Role::MenuBarItem},
    {"AXMenuButton", Role::MenuButton},
    {"AXMenuItem", Role::MenuItem},
    {"AXOutline", Role::Outline},
    {"AXPopover", Role::Popover},
    {"AXPopUpButton", Role::PopUpButton},
    {"AXProgressIndicator", Role::ProgressIndicator},
    {"AXRadioButton", Role::RadioButton},
    {"AXRadioGroup", Role::RadioGroup},
    {"AXRow", Role::Row},
    {"AXScrollArea", Role::ScrollArea},
    {"AXScrollBar", Role::ScrollBar},
    {"AXSheet", Role::Sheet},
    {"AXSlider", Role::Slider},
    {"AXSplitGroup", Role::SplitGroup},
    {"AXSplitter", Role::Splitter},
    {"AXStaticText", Role::StaticText},
    {"AXIncrementor", Role::Incrementor},
    {"AXSwitch", Role::Switch},
    {"AXTab", Role::Tab},
    {"AXTabGroup", Role::TabGroup},
    {"AXTable", Role::Table},
    {"AXTextArea", Role::TextArea},
    {"AXTextField", Role::TextField},
    {"AXToolbar", Role::Toolbar},
    {"AXValueIndicator", Role::ValueIndicator},
    {"AXWebArea", Role::WebArea},
    {"AXWindow", Role::Window},
}};

}  // namespace

Role of_ax(std::string_view role, std::optional<std::string_view> subrole) {
  const std::string_view sub = subrole.value_or(std::string_view{});
  const bool has_sub = subrole.has_value();
  if (role == "AXSecureTextField" || (has_sub && sub == "AXSecureTextField")) return Role::SecureTextField;
  if (role == "AXSearchField" || (has_sub && sub == "AXSearchField")) return Role::SearchField;
  if (has_sub) {
    if (sub == "AXToggle" || sub == "AXSwitch") return Role::Switch;
    if (sub == "AXTabButton") return Role::Tab;
    if (sub == "AXZoomButton" || sub == "AXFullScreenButton") return Role::FullScreenButton;
    if (sub == "AXCloseButton") return Role::CloseButton;
    if (sub == "AXMinimizeButton") return Role::MinimizeButton;
    if (role == "AXWindow" && (sub == "AXDialog" || sub == "AXSystemDialog")) return Role::Dialog;
    if (role == "AXMenuBarItem" && sub == "AXMenuExtra") return Role::MenuExtra;
  }
  for (const auto& [name, kind] : DIRECT)
    if (name == role) return kind;
  return Role::Other;
}

}  // namespace recorder_core::capture::role
