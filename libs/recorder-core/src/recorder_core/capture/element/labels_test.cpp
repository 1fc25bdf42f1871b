#include "recorder_core/capture/element/labels.hpp"

#include <gtest/gtest.h>

#include "recorder_core/capture/element/internal/test_desk.hpp"

namespace recorder_core::capture::element {
namespace {

using testing::Desk;

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(Cleaning, ToAWidthAndLineByLine) {
  struct Case {
    const char* why;
    std::string text;
    std::optional<std::size_t> width;  // none: clean_lines
    std::optional<std::string> want;
  };
  const std::string fifty(50, 'a');
  const std::vector<Case> cases = {
      {"a line break between words", "  Save\nchanges ", 120, "Save changes"},
      {"white space alone", " \t\n", 120, std::nullopt},
      {"121 characters", std::string(121, 'x'), 120, std::string(119, 'x') + "\u2026"},
      {"120 characters stay", std::string(120, 'x'), 120, std::string(120, 'x')},
      {"characters, not bytes", repeat("\u00e9", 100), 64, repeat("\u00e9", 63) + "\u2026"},
      {"width 0", "a", 0, std::nullopt},
      {"CR LF gives one break", "A\r\nB", std::nullopt, "A\nB"},
      {"line and paragraph separators", " A \u2028B\u2029 C", std::nullopt, "A\nB\nC"},
      {"two LFs alone", "\n\n", std::nullopt, std::nullopt},
      {"the LFs count toward 120", fifty + "\n" + fifty + "\n" + fifty, std::nullopt,
       fifty + "\n" + fifty + "\n" + std::string(17, 'a') + "\u2026"},
      {"runs inside a line collapse", "Open \t file\n\n  Now", std::nullopt, "Open file\nNow"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.width ? clean_to(c.text, *c.width) : clean_lines(c.text), c.want) << c.why;
  }
}

TEST(Labels, ResolveAndWithholding) {
  const GatheredAncestry none;
  const GatheredAncestry fourth{{{"AXGroup", {}}, {"AXGroup", {}}, {"AXGroup", {}}, {"AXTextArea", {}}}, false};
  const GatheredAncestry fifth{
      {{"AXGroup", {}}, {"AXGroup", {}}, {"AXGroup", {}}, {"AXGroup", {}}, {"AXTextArea", {}}}, false};
  const GatheredAncestry editable{{}, true};
  struct Case {
    const char* why;
    std::string role;
    std::optional<std::string> subrole;
    GatheredAncestry ancestry;
    Sources sources;
    std::optional<std::string> want;
  };
  const std::vector<Case> cases = {
      {"a window gives none", "AXWindow", {}, none, {.title = "Report.pdf"}, std::nullopt},
      {"a minimized window's dock item", "AXDockItem", "AXMinimizedWindowDockItem", none, {.title = "x"}, std::nullopt},
      {"a password field only by title", "AXSecureTextField", {}, none, {.placeholder = "hunter2"}, std::nullopt},
      {"a password field by subrole, by description", "AXTextField", "AXSecureTextField", none,
       {.description = "Password", .value = "secret"}, "Password"},
      {"a text field's value is withheld", "AXTextField", {}, none, {.value = "typed"}, std::nullopt},
      {"a combo box's value is withheld", "AXComboBox", {}, none, {.value = "typed"}, std::nullopt},
      {"a slider's value is shown", "AXSlider", {}, none, {.value = "50"}, "50"},
      {"a static text with an editable 4th ancestor", "AXStaticText", {}, fourth, {.value = "v"}, std::nullopt},
      {"the 5th ancestor is not looked at", "AXStaticText", {}, fifth, {.value = "v"}, "v"},
      {"a static text in editable text", "AXStaticText", {}, editable, {.value = "v"}, std::nullopt},
      {"a static text outside", "AXStaticText", {}, none, {.value = "v"}, "v"},
      {"title element before file name", "AXButton", {}, none, {.title_element = "T", .file_name = "F"}, "T"},
      {"file name before window button", "AXButton", "AXCloseButton", none,
       {.file_name = "F", .window_button = "Close"}, "F"},
      {"a blank source is skipped", "AXButton", {}, none, {.title = "  ", .description = "Desc"}, "Desc"},
  };
  for (const auto& c : cases) {
    std::optional<std::string_view> sub;
    if (c.subrole) sub = *c.subrole;
    EXPECT_EQ(resolve(c.role, sub, c.ancestry, c.sources), c.want) << c.why;
  }
  EXPECT_FALSE(withholds_value("AXStaticText", std::nullopt, none));
  EXPECT_EQ(window_button("AXZoomButton"), "Zoom");
  EXPECT_EQ(window_button("AXToolbarButton"), std::nullopt);
  EXPECT_EQ(window_button(std::nullopt), std::nullopt);
}

TEST(Labels, TargetBounds) {
  const Rect area{0, 0, 100, 100};
  struct Case {
    const char* why;
    std::string role;
    std::optional<Rect> bounds;
    double x, y;
    bool kept;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases = {
      {"half the height, a tenth of the area", "AXButton", Rect{10, 10, 20, 50}, 15, 15, true},
      {"more than half the height", "AXButton", Rect{10, 10, 10, 51}, 15, 15, false},
      {"more than a tenth of the area", "AXButton", Rect{10, 10, 21, 50}, 15, 15, false},
      {"a click 2 points left", "AXButton", Rect{10, 10, 20, 20}, 8, 15, false},
      {"a click 1 point left", "AXButton", Rect{10, 10, 20, 20}, 9, 15, true},
      {"a point that is not a number", "AXButton", Rect{10, 10, 20, 20}, nan, 15, false},
      {"a container", "AXToolbar", Rect{10, 10, 20, 20}, 15, 15, false},
      {"no bounds", "AXButton", std::nullopt, 15, 15, false},
      {"zero width", "AXButton", Rect{10, 10, 0, 20}, 10, 15, false},
  };
  for (const auto& c : cases) {
    auto got = target_bounds(c.role, c.bounds, area, c.x, c.y);
    EXPECT_EQ(got.has_value(), c.kept) << c.why;
    if (got) {
      EXPECT_EQ(*got, *c.bounds) << c.why;
    }
  }
  EXPECT_FALSE(target_bounds("AXButton", Rect{1, 1, 2, 2}, Rect{0, 0, 0, 100}, 2, 2)) << "an empty picture area";
}

TEST(Labels, MenuBarHostName) {
  EXPECT_TRUE(is_menu_bar_name("MenuBarAgent"));
  EXPECT_TRUE(is_menu_bar_name(" menubaragent\n"));
  EXPECT_FALSE(is_menu_bar_name("menubaragent2"));
  EXPECT_FALSE(is_menu_bar_name("MenuBarAgent.app"));
}

TEST(Labels, ChainAboveLimitsAndGivingUp) {
  Desk desk;
  auto window = desk.node("AXWindow");
  auto g1 = desk.node("AXGroup", {}, window);
  auto g2 = desk.node("AXGroup", {{"AXSubrole", std::string("AXSplitter")}}, g1);
  auto area = desk.node("AXTextArea", {}, g2);
  auto g3 = desk.node("AXGroup", {}, area);
  auto g4 = desk.node("AXGroup", {}, g3);
  auto g5 = desk.node("AXGroup", {}, g4);
  auto g6 = desk.node("AXGroup", {}, g5);
  auto g7 = desk.node("AXGroup", {}, g6);

  EXPECT_EQ(chain_above(area, never_give_up), (Chain{{"AXTextArea", {}}})) << "an editable field ends it";
  EXPECT_EQ(chain_above(g7, never_give_up)->size(), 4u) << "at most four";
  EXPECT_EQ(chain_above(g2, never_give_up), (Chain{{"AXGroup", "AXSplitter"}, {"AXGroup", {}}})) << "below the window";
  EXPECT_EQ(chain_above(std::nullopt, never_give_up), Chain{});
  EXPECT_EQ(chain_above(g7, [] { return true; }), std::nullopt);
  int calls = 0;
  EXPECT_EQ(chain_above(g7, [&] { return ++calls > 2; }), std::nullopt) << "giving up midway drops what it has";
}

TEST(Labels, NamedByItsLabelNeverReadsAWithheldValue) {
  Desk desk;
  auto window = desk.node("AXWindow");
  auto field = desk.node("AXTextField", {{"AXTitle", std::string("Name")}}, window);
  auto area = desk.node("AXTextArea", {}, window);
  auto inside = desk.node("AXStaticText", {{"AXValue", std::string("typed")}}, area);
  auto outside = desk.node("AXStaticText", {{"AXValue", std::string(" Total:\r\n 42 ")}}, window);
  auto marked = desk.node("AXStaticText", {{"AXValue", std::string("typed")}, {"AXEditableAncestor", area}}, window);

  EXPECT_EQ(named_by_its_label(field, never_give_up), std::nullopt);
  EXPECT_EQ(named_by_its_label(inside, never_give_up), std::nullopt);
  EXPECT_EQ(named_by_its_label(marked, never_give_up), std::nullopt);
  EXPECT_EQ(desk.fake->asked_anywhere("AXValue"), 0u);
  EXPECT_EQ(named_by_its_label(outside, never_give_up), "Total:\n42");
  EXPECT_EQ(named_by_its_label(outside, [] { return true; }), std::nullopt);

  EXPECT_EQ(label_of(outside, {}), "Total: 42");
  EXPECT_EQ(label_of(inside, {{"AXTextArea", {}}}), std::nullopt);
  EXPECT_EQ(label_of(field, {}), std::nullopt);
}

}  // namespace
}  // namespace recorder_core::capture::element
