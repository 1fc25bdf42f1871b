#pragma once
// The closed set of control kinds the wording and the describer work with, mapped from an
// accessibility role and subrole.
#include <cstdint>
#include <optional>
#include <string_view>

namespace recorder_core::capture::role {

// Numbered 0 to 52 in this order; not stored (a step keeps the role text itself).
enum class Role : std::uint8_t {
  Browser,
  Button,
  Cell,
  CheckBox,
  CloseButton,
  ColorWell,
  Column,
  ComboBox,
  Dialog,
  DisclosureTriangle,
  Drawer,
  FullScreenButton,
  Group,
  Heading,
  Image,
  DockItem,
  Link,
  List,
  Menu,
  MenuBar,
  MenuBarItem,
  MenuButton,
  MenuItem,
  MinimizeButton,
  Outline,
  Popover,
  PopUpButton,
  ProgressIndicator,
  RadioButton,
  RadioGroup,
  Row,
  ScrollArea,
  ScrollBar,
  SearchField,
  SecureTextField,
  Sheet,
  Slider,
  SplitGroup,
  Splitter,
  StaticText,
  MenuExtra,
  Incrementor,
  Switch,
  Tab,
  TabGroup,
  Table,
  TextArea,
  TextField,
  Toolbar,
  ValueIndicator,
  WebArea,
  Window,
  Other,
};

// The kind of a role and optional subrole, compared exactly; anything unknown is Other. The
// subroles that make a kind of their own win over the role.
Role of_ax(std::string_view role, std::optional<std::string_view> subrole = std::nullopt);

}  // namespace recorder_core::capture::role
