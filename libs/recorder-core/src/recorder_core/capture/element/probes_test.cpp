#include "recorder_core/capture/element/probes.hpp"

#include <gtest/gtest.h>

#include "recorder_core/capture/element/internal/test_desk.hpp"

namespace recorder_core::capture::element {
namespace {

using testing::Desk;
using platform::Raw;

TEST(Probes, FingerprintIsFnv1aOfTheFoldedText) {
  EXPECT_EQ(fingerprint(""), "cbf29ce484222325");
  EXPECT_EQ(fingerprint("a"), "af63dc4c8601ec8c");
  EXPECT_EQ(fingerprint("  FooBar \n"), "85944171f73967e8") << "folded before hashing";
}

TEST(Probes, Switches) {
  Desk desk;
  struct Case {
    const char* why;
    std::string role;
    std::optional<std::string> subrole;
    std::optional<Raw> value;
    std::optional<bool> want;
  };
  const std::vector<Case> cases = {
      {"a checkbox at 1", "AXCheckBox", {}, platform::RawNumber{1.0}, true},
      {"a checkbox at 0", "AXCheckBox", {}, platform::RawNumber{0.0}, false},
      {"a boolean value", "AXCheckBox", {}, Raw(true), true},
      {"a negative value is on", "AXToggle", {}, platform::RawNumber{-1.0}, true},
      {"no value", "AXCheckBox", {}, std::nullopt, std::nullopt},
      {"a button with subrole AXSwitch", "AXButton", "AXSwitch", platform::RawNumber{1.0}, true},
      {"a plain button is no switch", "AXButton", {}, platform::RawNumber{1.0}, std::nullopt},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, Raw>> attrs;
    if (c.subrole) attrs.emplace_back("AXSubrole", *c.subrole);
    if (c.value) attrs.emplace_back("AXValue", *c.value);
    auto e = desk.node(c.role, attrs);
    EXPECT_EQ(switch_state(e), c.want) << c.why;
    if (c.role == "AXButton" && !c.subrole) {
      EXPECT_EQ(desk.fake->asked(e, "AXValue"), 0u) << c.why;
    }
  }
}

TEST(Probes, TitleBarAndFillingTheWindow) {
  Desk desk;
  auto with_close = desk.node("AXWindow", {Desk::frame_pos(0, 90), Desk::frame_size(400, 300)});
  auto close = desk.node("AXButton", {Desk::frame_pos(5, 100), Desk::frame_size(20, 20)});
  desk.fake->set(with_close, "AXCloseButton", close);
  auto bare = desk.node("AXWindow", {Desk::frame_pos(0, 200), Desk::frame_size(400, 300)});
  auto sheet = desk.node("AXSheet", {Desk::frame_pos(0, 90)});

  EXPECT_TRUE(is_title_bar_text("AXStaticText", Rect{50, 105, 100, 10}, with_close)) << "spans y = 110";
  EXPECT_FALSE(is_title_bar_text("AXStaticText", Rect{50, 111, 100, 10}, with_close));
  EXPECT_FALSE(is_title_bar_text("AXButton", Rect{50, 105, 100, 10}, with_close));
  EXPECT_TRUE(is_title_bar_text("AXStaticText", Rect{50, 210, 100, 10}, bare)) << "14 points below the top";
  EXPECT_FALSE(is_title_bar_text("AXStaticText", Rect{50, 215, 100, 10}, bare));
  EXPECT_FALSE(is_title_bar_text("AXStaticText", Rect{50, 100, 100, 10}, sheet));

  EXPECT_TRUE(fills_its_window(Rect{0.5, 200.5, 399.5, 299.5}, bare));
  EXPECT_FALSE(fills_its_window(Rect{2, 200, 400, 300}, bare));
  EXPECT_FALSE(fills_its_window(std::nullopt, bare));
  EXPECT_FALSE(fills_its_window(Rect{0, 90, 400, 300}, sheet));
}

TEST(Probes, EditableTextTypingTargetsAndPlaces) {
  Desk desk;
  auto window = desk.node("AXWindow");
  auto area = desk.node("AXTextArea", {}, window);
  auto g = desk.node("AXGroup", {}, area);
  auto fourth = desk.node("AXGroup", {}, desk.node("AXGroup", {}, desk.node("AXGroup", {}, g)));
  auto deep = desk.node("AXGroup", {}, fourth);
  auto outside = desk.node("AXGroup", {Desk::frame_pos(1, 2), Desk::frame_size(3, 4)}, window);
  auto marked = desk.node("AXGroup", {{"AXEditableAncestor", area}}, window);
  EXPECT_EQ(in_editable_text(g, never_give_up), true);
  EXPECT_EQ(in_editable_text(marked, never_give_up), true);
  EXPECT_EQ(in_editable_text(outside, never_give_up), false);
  EXPECT_EQ(in_editable_text(fourth, never_give_up), true) << "the text area is the fourth ancestor";
  EXPECT_EQ(in_editable_text(deep, never_give_up), false) << "the text area is the fifth ancestor";
  EXPECT_EQ(in_editable_text(g, [] { return true; }), std::nullopt);
  EXPECT_TRUE(is_typing_target(area));
  EXPECT_TRUE(is_typing_target(desk.node("AXTextField", {{"AXSubrole", std::string("AXSecureTextField")}})));
  EXPECT_FALSE(is_typing_target(g));
  EXPECT_EQ(place_of(outside), (Rect{1, 2, 3, 4}));
  EXPECT_EQ(place_of(g), std::nullopt);
  EXPECT_EQ(help_of(desk.node("AXButton", {{"AXHelp", std::string(" Saves\n the file ")}})), "Saves\nthe file");
}

TEST(Probes, FileNameUnderARow) {
  Desk desk;
  auto row = desk.node("AXRow");
  auto blank = desk.node("AXCell", {{"AXFilename", std::string("  ")}}, row);
  auto cell = desk.node("AXCell", {}, row);
  desk.node("AXStaticText", {{"AXFilename", std::string("Q3\nplan.txt")}}, cell);
  (void)blank;
  std::size_t reads = 0;
  EXPECT_EQ(file_name_under(row, 2, reads, never_give_up), "Q3\nplan.txt") << "as read, not cleaned";
  reads = 0;
  EXPECT_EQ(file_name_under(row, 1, reads, never_give_up), std::nullopt) << "cells only under rows";
  reads = 6;
  EXPECT_EQ(file_name_under(row, 2, reads, never_give_up), std::nullopt) << "the shared counter is spent";
}

TEST(Probes, ContextLeavesNoFingerprintOfPersonalLabels) {
  Desk desk;
  auto window = desk.node("AXWindow");
  auto caption = desk.node("AXStaticText", {{"AXTitle", std::string("Shipping")}});
  auto mailed = desk.node("AXStaticText", {{"AXTitle", std::string("Contact jane@example.com")}});
  auto town = desk.node("AXStaticText", {{"AXTitle", std::string("10115 Berlin")}});
  struct Case {
    const char* why;
    std::optional<Ax> title_element;
    std::optional<std::string> section;
  };
  const std::vector<Case> cases = {
      {"a plain caption", caption, "Shipping"},
      {"an e-mail address", mailed, std::nullopt},
      {"a postal code with its town", town, "10115 Berlin"},
  };
  for (const auto& c : cases) {
    auto b = desk.node("AXButton", {{"AXTitleUIElement", *c.title_element}}, window);
    EXPECT_EQ(control_context(b, "AXButton", never_give_up).section, c.section) << c.why;
  }

  auto list = desk.node("AXGroup");
  std::vector<Ax> buttons;
  std::vector<std::string> want;
  for (int i = 0; i < 10; ++i) {
    if (i == 1) desk.node("AXButton", {}, list);  // unlabelled: takes no place
    if (i == 2) desk.node("AXButton", {{"AXTitle", std::string("+1 415 555 0134")}}, list);
    if (i == 3) desk.node("AXButton", {{"AXTitle", std::string("Item \xff")}}, list);  // withheld by the finder
    buttons.push_back(desk.node("AXButton", {{"AXTitle", "Item " + std::to_string(i)}}, list));
    if (i < 8) want.push_back(fingerprint("item " + std::to_string(i)));
  }
  EXPECT_EQ(control_context(buttons[9], "AXButton", never_give_up).siblings, want);
  EXPECT_EQ(control_context(buttons[0], "AXButton", never_give_up).siblings, want);

  auto form = desk.node("AXGroup");
  desk.node("AXStaticText", {{"AXTitle", std::string("Street")}}, form);
  desk.node("AXButton", {{"AXTitle", std::string("Other")}}, form);
  auto after_caption = desk.node("AXTextField", {}, form);
  desk.node("AXStaticText", {{"AXTitle", std::string(81, 'p')}}, form);
  auto after_paragraph = desk.node("AXTextField", {}, form);
  desk.node("AXStaticText", {{"AXTitle", std::string("jane@example.com")}}, form);
  auto after_mail = desk.node("AXTextField", {}, form);
  desk.node("AXStaticText", {{"AXTitle", std::string("75001 Paris")}}, form);
  auto after_town = desk.node("AXTextField", {}, form);
  EXPECT_EQ(control_context(after_caption, "AXTextField", never_give_up).near, fingerprint("street"));
  EXPECT_EQ(control_context(after_paragraph, "AXTextField", never_give_up).near, std::nullopt);
  EXPECT_EQ(control_context(after_mail, "AXTextField", never_give_up).near, std::nullopt);
  EXPECT_EQ(control_context(after_town, "AXTextField", never_give_up).near, fingerprint("75001 paris"));
  EXPECT_EQ(control_context(after_town, "AXTextField", [] { return true; }), ControlContext{});
}

}  // namespace
}  // namespace recorder_core::capture::element
