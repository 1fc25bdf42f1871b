#include "recorder_core/capture/element/describe.hpp"

#include <gtest/gtest.h>

#include "recorder_core/capture/element/internal/test_desk.hpp"

namespace recorder_core::capture::element {
namespace {

using testing::Desk;
using platform::Raw;
using Attrs = std::vector<std::pair<std::string, Raw>>;

std::pair<std::string, Raw> a(std::string k, std::string v) { return {std::move(k), Raw(std::move(v))}; }

Found described(const Ax& e, bool focused = false) {
  auto f = describe_with(e, focused, never_give_up);
  EXPECT_TRUE(f);
  return f ? *f : Found{};
}

TEST(Describe, NoRoleNoFound) {
  Desk desk;
  auto e = desk.fake->add({.pid = 1, .attributes = {{"AXTitle", std::string("Save")}}});
  EXPECT_FALSE(describe_with(e, false, never_give_up));
  auto n = desk.fake->add({.pid = 1, .attributes = {{"AXRole", true}}});
  EXPECT_FALSE(describe_with(n, false, never_give_up)) << "a role that is not text";
}

TEST(Describe, NamesIdentifiersAndPrivacy) {
  struct Case {
    const char* why;
    std::string role;
    Attrs attrs;
    std::optional<std::string> name;
    std::optional<std::string> text;
    std::optional<std::string> identifier;
  };
  const std::vector<Case> cases = {
      {"two lines of a button", "AXButton", {a("AXTitle", "Open\nFile")}, "Open File", "Open\nFile", {}},
      {"two lines of a text are content", "AXStaticText", {a("AXValue", "Open\nFile")}, std::nullopt, "Open\nFile", {}},
      {"seven words of a text", "AXStaticText", {a("AXTitle", "one two three four five six seven")}, std::nullopt,
       "one two three four five six seven", {}},
      {"an e-mail address", "AXButton", {a("AXTitle", "Mail jane@example.com")}, std::nullopt,
       "Mail jane@example.com", {}},
      {"a postal code with its town", "AXButton", {a("AXTitle", "10115 Berlin")}, "10115 Berlin", "10115 Berlin", {}},
      {"a close button", "AXButton", {a("AXSubrole", "AXCloseButton")}, "Close", "Close", {}},
      {"a titled close button", "AXButton", {a("AXSubrole", "AXCloseButton"), a("AXTitle", "Done")}, "Done", "Done", {}},
      {"identifier kept, trimmed", "AXButton", {a("AXIdentifier", " saveButton ")}, {}, {}, "saveButton"},
      {"identifier with =", "AXButton", {a("AXIdentifier", "row=3")}, {}, {}, {}},
      {"identifier with ;", "AXButton", {a("AXIdentifier", "a;b")}, {}, {}, {}},
      {"identifier with value:", "AXButton", {a("AXIdentifier", "Value:12")}, {}, {}, {}},
      {"a window: no title, the identifier stays", "AXWindow", {a("AXTitle", "Q3.pdf"), a("AXIdentifier", "main")},
       {}, {}, "main"},
      {"a Window-menu entry", "AXMenuItem", {a("AXTitle", "Q3.pdf"), a("AXIdentifier", "makeKeyAndOrderFront:")},
       {}, {}, "makeKeyAndOrderFront:"},
  };
  for (const auto& c : cases) {
    Desk desk;
    auto e = desk.node(c.role, c.attrs);
    auto f = described(e);
    EXPECT_EQ(f.info.name, c.name) << c.why;
    EXPECT_EQ(f.subject.text, c.text) << c.why;
    EXPECT_EQ(f.info.identifier, c.identifier) << c.why;
    EXPECT_EQ(f.info.role, c.role) << c.why;
  }
}

TEST(Describe, ValuesNeverRead) {
  struct Case {
    const char* why;
    std::string role;
    Attrs attrs;
    bool focused;
    std::vector<std::string> never;
  };
  const std::vector<Case> cases = {
      {"a text field", "AXTextField", {}, false, {"AXValue"}},
      {"a titled text field reads only its placeholder", "AXTextField", {a("AXTitle", "Name")}, false,
       {"AXValue", "AXFilename", "AXTitleUIElement"}},
      {"a password field", "AXSecureTextField", {a("AXTitle", "Password")}, false,
       {"AXValue", "AXPlaceholderValue", "AXFilename", "AXTitleUIElement"}},
      {"a password field by subrole, untitled", "AXTextField", {a("AXSubrole", "AXSecureTextField")}, false,
       {"AXValue", "AXPlaceholderValue", "AXFilename", "AXTitleUIElement"}},
      {"the focused element", "AXSlider", {}, true, {"AXValue"}},
      {"a button titled Save reads nothing more", "AXButton", {a("AXTitle", "Save")}, false,
       {"AXPlaceholderValue", "AXValue"}},
      {"a close button", "AXButton", {a("AXSubrole", "AXCloseButton")}, false, {"AXValue"}},
  };
  for (const auto& c : cases) {
    Desk desk;
    auto attrs = c.attrs;
    attrs.push_back(a("AXValue", "secret"));
    auto e = desk.node(c.role, attrs);
    auto f = described(e, c.focused);
    for (const auto& n : c.never) EXPECT_EQ(desk.fake->asked(e, n), 0u) << c.why << " " << n;
    EXPECT_NE(f.subject.text, "secret") << c.why;
  }
  Desk desk;
  auto number = desk.node("AXButton", {a("AXTitle", "42")});
  described(number);
  EXPECT_EQ(desk.fake->asked(number, "AXPlaceholderValue"), 1u) << "a title that is a value";
  auto password = desk.node("AXSecureTextField", {a("AXTitle", "Password")});
  auto pf = described(password);
  EXPECT_TRUE(pf.info.secure);
  EXPECT_EQ(pf.info.name, "Password");
}

TEST(Describe, StaticTextsAncestryAndLinks) {
  Desk desk;
  auto window = desk.node("AXWindow");
  auto area = desk.node("AXTextArea", {}, window);
  auto typed = desk.node("AXStaticText", {{"AXEditableAncestor", area}, a("AXValue", "typed")}, area);
  auto f = described(typed);
  EXPECT_FALSE(f.boxed);
  EXPECT_EQ(desk.fake->asked(typed, "AXValue"), 0u);
  EXPECT_EQ(f.subject.text, std::nullopt);

  auto link = desk.node("AXLink", {}, window);
  auto inner = desk.node("AXGroup", {}, desk.node("AXGroup", {}, link));
  auto long_text = desk.node("AXStaticText", {a("AXValue", "read the whole of the release notes here")}, inner);
  auto lf = described(long_text);
  EXPECT_TRUE(lf.subject.in_link);
  EXPECT_EQ(lf.info.name, "read the whole of the release notes here");
  EXPECT_TRUE(lf.boxed);
}

TEST(Describe, RecentDocumentsAndWindowNaming) {
  struct Case {
    const char* why;
    std::vector<std::string> menu_ids;  // the item is first
    bool recent;
  };
  const std::vector<Case> cases = {
      {"last item clears", {"doc", "x", "clearRecentDocuments:"}, true},
      {"third from last clears", {"doc", "clearRecentDocuments:", "x", "y"}, true},
      {"fourth from last only", {"doc", "clearRecentDocuments:", "x", "y", "z"}, false},
      {"the item itself", {"_openRecentDocument:"}, true},
      {"the clear item", {"clearRecentDocuments:", "a"}, false},
  };
  for (const auto& c : cases) {
    Desk desk;
    auto menu = desk.node("AXMenu");
    std::optional<Ax> item;
    for (const auto& id : c.menu_ids) {
      auto n = desk.node("AXMenuItem", {a("AXIdentifier", id), a("AXTitle", "Report.pdf"), a("AXHelp", "h")}, menu);
      if (!item) item = n;
    }
    auto f = described(*item);
    EXPECT_EQ(f.subject.recent, c.recent) << c.why;
    if (c.recent) {
      EXPECT_EQ(f.info.name, std::nullopt) << c.why;
      EXPECT_EQ(f.subject.identity.help, std::nullopt) << c.why;
      EXPECT_EQ(desk.fake->asked_anywhere("AXFilename"), 0u) << c.why;
    }
  }

  for (double shrink : {0.0, 1.0, 2.0}) {
    Desk desk;
    auto window = desk.node("AXWindow", {Desk::frame_pos(0, 0), Desk::frame_size(400, 300)});
    auto group = desk.node("AXGroup", {a("AXTitle", "Q3.pdf"), Desk::frame_pos(0, 0), Desk::frame_size(400 - shrink, 300)},
                           window);
    auto f = described(group);
    EXPECT_EQ(f.subject.text.has_value(), shrink == 2.0) << shrink;
  }

  Desk desk;
  auto window = desk.node("AXWindow", {Desk::frame_pos(0, 100)});
  auto text = desk.node("AXStaticText", {a("AXValue", "Q3.pdf"), Desk::frame_pos(50, 105), Desk::frame_size(100, 14)},
                        window);
  auto f = described(text);
  EXPECT_EQ(f.subject.role, role::Role::Window);
  EXPECT_EQ(f.info.name, std::nullopt);
}

TEST(Describe, MenuPlacesAndContainers) {
  Desk desk;
  auto bar = desk.node("AXMenuBar");
  auto file = desk.node("AXMenuBarItem", {a("AXTitle", "File")}, bar);
  auto m1 = desk.node("AXMenu", {}, file);
  auto recent = desk.node("AXMenuItem", {a("AXTitle", "Open Recent")}, m1);
  auto m2 = desk.node("AXMenu", {}, recent);
  auto untitled = desk.node("AXMenuItem", {}, m2);
  auto m3 = desk.node("AXMenu", {}, untitled);
  auto doc = desk.node("AXMenuItem", {a("AXTitle", "Q3")}, m3);
  auto f = described(doc);
  EXPECT_EQ(f.subject.place, (title::MenuPlace{title::Bar{{"File", "Open Recent"}}}));
  EXPECT_EQ(f.info.surface, Surface::menu);
  EXPECT_EQ(described(file).subject.place, std::nullopt);
  EXPECT_EQ(described(file).info.surface, Surface::menu);

  auto window = desk.node("AXWindow");
  auto context_menu = desk.node("AXMenu", {}, window);
  EXPECT_EQ(described(desk.node("AXMenuItem", {a("AXTitle", "Copy")}, context_menu)).subject.place,
            (title::MenuPlace{title::Context{}}));
  auto popup = desk.node("AXPopUpButton", {a("AXDescription", "Font")}, window);
  auto popup_menu = desk.node("AXMenu", {}, popup);
  EXPECT_EQ(described(desk.node("AXMenuItem", {a("AXTitle", "Arial")}, popup_menu)).subject.place,
            (title::MenuPlace{title::PopUp{"Font"}}));

  auto sheet = desk.node("AXSheet", {}, window);
  auto in_sheet = described(desk.node("AXButton", {a("AXTitle", "OK")}, sheet));
  EXPECT_EQ(in_sheet.info.surface, Surface::dialog);
  EXPECT_TRUE(in_sheet.subject.container);
  auto group = desk.node("AXGroup", {a("AXTitle", "Options")}, sheet);
  auto in_group = described(desk.node("AXButton", {a("AXTitle", "OK")}, group));
  EXPECT_EQ(in_group.subject.container, "Options");
  EXPECT_EQ(in_group.info.surface, Surface::neither);
  auto plain = described(desk.node("AXButton", {a("AXTitle", "OK")}, desk.node("AXGroup", {}, window)));
  EXPECT_EQ(plain.subject.container, std::nullopt);
  EXPECT_EQ(plain.info.surface, Surface::neither);

  auto cut = describe_with(desk.node("AXButton", {a("AXTitle", "OK")}, sheet), false, [] { return true; });
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->info.name, "OK");
  EXPECT_EQ(cut->info.surface, Surface::neither) << "an early give-up leaves no surface";
  EXPECT_EQ(cut->subject.container, std::nullopt);
}

TEST(Describe, SidebarLeftHalf) {
  struct Case {
    const char* why;
    std::string description;
    double right;  // the button's right edge; the group spans 100 to 300
    bool sidebar;
  };
  const std::vector<Case> cases = {
      {"one point past the middle", "Sidebar", 201, true},
      {"two points past", "Sidebar", 202, false},
      {"Unicode lower case", "\u0130SIDEBAR", 150, true},
  };
  for (const auto& c : cases) {
    Desk desk;
    auto window = desk.node("AXWindow");
    auto split = desk.node("AXSplitGroup", {a("AXDescription", c.description), Desk::frame_pos(100, 0),
                                            Desk::frame_size(200, 100)},
                           window);
    auto button = desk.node("AXButton", {a("AXTitle", "Inbox"), Desk::frame_pos(99, 10),
                                         Desk::frame_size(c.right - 99, 10)},
                            split);
    EXPECT_EQ(described(button).subject.container == "the sidebar", c.sidebar) << c.why;
  }
}

TEST(Describe, FileNameProbeAndSwitches) {
  Desk desk;
  auto row = desk.node("AXRow");
  auto cell = desk.node("AXCell", {}, row);
  desk.node("AXImage", {a("AXFilename", "notes.txt")}, cell);
  EXPECT_EQ(described(row).info.name, "notes.txt");
  auto other = desk.node("AXGroup");
  desk.node("AXImage", {a("AXFilename", "notes.txt")}, other);
  EXPECT_EQ(described(other).info.name, std::nullopt) << "other roles never probe";

  auto box = desk.node("AXCheckBox", {a("AXSubrole", "AXToggle"), {"AXValue", Raw(true)}, a("AXTitle", "Wi-Fi")});
  EXPECT_EQ(described(box).info.switch_on, true);
  EXPECT_EQ(described(desk.node("AXButton", {a("AXTitle", "Go")})).info.switch_on, std::nullopt);
}

}  // namespace
}  // namespace recorder_core::capture::element
