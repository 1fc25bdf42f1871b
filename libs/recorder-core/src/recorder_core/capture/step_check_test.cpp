#include "recorder_core/capture/step_check.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "recorder_core/capture/element/internal/test_desk.hpp"

namespace recorder_core::capture::step_check {
namespace {

TEST(StepCheckWays, BuildsTheIdentifierWayFirstThenTheLabel) {
  struct Case {
    std::string what;
    std::optional<std::string_view> role, identifier, label;
    std::optional<By> way;
  };
  const std::vector<Case> cases = {
      {"all three", " AXButton ", " save ", "Save", By(Identifier{"AXButton", "save"})},
      {"identifier and label, no role", std::nullopt, "save", " Save\u00a0 NOW ", By(Label{std::nullopt, "save now"})},
      {"blank role", " ", "save", "Save", By(Label{std::nullopt, "save"})},
      {"role and label", "AXButton", std::nullopt, "Save", By(Label{"AXButton", "save"})},
      {"role and identifier", "AXButton", "save", std::nullopt, By(Identifier{"AXButton", "save"})},
      {"only blanks", " ", "\t", "\n", std::nullopt},
      {"nothing", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(by_of(c.role, c.identifier, c.label), c.way) << c.what;
}

TEST(StepCheckWays, FoldsWhiteSpaceAndCase) {
  EXPECT_EQ(folded("\tSave\u00a0  Draft  "), "save draft");
}

using element::testing::Desk;
using Attrs = std::vector<std::pair<std::string, element::platform::Raw>>;

Attrs sized(double x, double y, double w = 40, double h = 20) { return {Desk::frame_pos(x, y), Desk::frame_size(w, h)}; }
Attrs titled(std::string title, double x = 0, double y = 0) {
  auto a = sized(x, y);
  a.emplace_back("AXTitle", std::move(title));
  return a;
}
Attrs identified(std::string id, double x = 0, double y = 0) {
  auto a = sized(x, y);
  a.emplace_back("AXIdentifier", std::move(id));
  return a;
}
const GiveUp kNever = [] { return false; };

TEST(StepCheckSearch, StopsCountingAtThreeThousandElements) {
  Desk desk;
  auto root = desk.node("AXWindow");
  for (int g = 0; g < 60; ++g) {
    auto group = desk.node("AXGroup", {}, root);
    for (int c = 0; c < 60; ++c) desk.node("AXButton", {}, group);
  }
  Flags flags(1);
  const std::optional<By> ways[] = {By(Identifier{"AXButton", "nowhere"})};
  auto searched = search(root, ways, kNever, flags);
  EXPECT_EQ(searched.visited, 3000U);
  EXPECT_FALSE(searched.complete);
  // One batched read per element visited, none for the rest.
  EXPECT_EQ(desk.fake->reads(), 3000U);
}

TEST(StepCheckSearch, AListThatMayHaveBeenCutLeavesTheSearchIncomplete) {
  struct Case {
    int children;
    bool complete;
  };
  for (const Case c : {Case{63, true}, Case{64, false}}) {
    SCOPED_TRACE(c.children);
    Desk desk;
    auto root = desk.node("AXWindow");
    std::optional<element::Ax> last;
    for (int i = 0; i < c.children; ++i) last = desk.node("AXButton", identified("b" + std::to_string(i)), root);
    Flags flags(1);
    const std::optional<By> ways[] = {By(Identifier{"AXButton", "b" + std::to_string(c.children - 1)})};
    auto searched = search(root, ways, kNever, flags);
    EXPECT_TRUE(flags.found(0));
    EXPECT_EQ(searched.complete, c.complete);
    EXPECT_EQ(searched.visited, std::uint64_t(c.children + 1));
  }
}

TEST(StepCheckSearch, InsideATextFieldOnlyItsButtonsCount) {
  Desk desk;
  auto root = desk.node("AXWindow");
  auto field = desk.node("AXTextField", sized(0, 0, 200, 24), root);
  auto text = desk.node("AXStaticText", identified("clear"), field);
  auto clear = desk.node("AXButton", identified("clear", 180, 2), field);
  std::vector<element::Ax> more;
  for (int i = 0; i < 10; ++i) more.push_back(desk.node("AXButton", identified("more"), field));
  auto inner = desk.node("AXButton", identified("clear"), clear);
  auto found = find_all(root, Identifier{"AXButton", "clear"}, kNever);
  ASSERT_EQ(found.size(), 1U);
  EXPECT_TRUE(found[0].element == clear);
  // The text was read for its role only; a button's children and the ninth child on are never read.
  EXPECT_EQ(desk.fake->asked(text, "AXRole"), 1U);
  EXPECT_EQ(desk.fake->asked(text, "AXIdentifier"), 0U);
  EXPECT_EQ(desk.fake->asked(clear, "AXChildren"), 0U);
  EXPECT_EQ(desk.fake->asked(inner, "AXRole"), 0U);
  EXPECT_EQ(desk.fake->asked(more[5], "AXRole"), 1U);
  EXPECT_EQ(desk.fake->asked(more[6], "AXRole"), 0U);
}

TEST(StepCheckSearch, SecureFieldsAndTextAreasAreNotWalked) {
  struct Case {
    const char* role;
    Attrs attrs;
  };
  const Case cases[] = {
      {"AXSecureTextField", {}},
      {"AXTextField", {{"AXSubrole", std::string("AXSecureTextField")}}},
      {"AXTextArea", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.role);
    Desk desk;
    auto root = desk.node("AXWindow");
    auto field = desk.node(c.role, c.attrs, root);
    auto button = desk.node("AXButton", identified("inside"), field);
    EXPECT_TRUE(find_all(root, Identifier{"AXButton", "inside"}, kNever).empty());
    EXPECT_EQ(desk.fake->asked(button, "AXRole"), 0U);
  }
}

TEST(StepCheckSearch, NamesAreWorkedOutOnlyWhereALabelWayCouldMatch) {
  Desk desk;
  auto root = desk.node("AXWindow");
  auto group = desk.node("AXGroup", titled("Send"), root);
  auto send = desk.node("AXButton", titled("Send"), group);
  desk.node("AXButton", titled("Keep"), group);
  desk.node("AXStaticText", titled("Send"), group);

  Flags by_identifier(1);
  const std::optional<By> id_way[] = {By(Identifier{"AXButton", "send"})};
  auto plain = search(root, id_way, kNever, by_identifier);
  EXPECT_EQ(plain.labelled, 0U);
  EXPECT_EQ(desk.fake->asked_anywhere("AXTitle"), 0U);
  EXPECT_EQ(desk.fake->reads(), plain.visited);

  auto found = find_all(root, Label{"AXButton", "send"}, kNever);
  ASSERT_EQ(found.size(), 1U);
  EXPECT_TRUE(found[0].element == send);
  EXPECT_EQ(desk.fake->asked(group, "AXTitle"), 0U);
  // Without a role every element is named.
  Flags any_role(1);
  const std::optional<By> label_way[] = {By(Label{std::nullopt, "send"})};
  auto named = search(root, label_way, kNever, any_role);
  EXPECT_EQ(named.labelled, named.visited);
}

TEST(StepCheckSearch, ALongIdentifierMatchesByItsCutStart) {
  Desk desk;
  auto root = desk.node("AXWindow");
  const std::string identifier(200, 'x');
  desk.node("AXButton", identified(" " + identifier + " "), root);
  struct Case {
    std::string way;
    bool found;
  };
  for (const Case& c : {Case{identifier.substr(0, 128), true}, Case{identifier, false}}) {
    SCOPED_TRACE(c.way.size());
    EXPECT_EQ(find_all(root, Identifier{"AXButton", c.way}, kNever).size(), c.found ? 1U : 0U);
  }
}

TEST(StepCheckSearch, FindAllGivesTheFirstEightBreadthFirstWithASize) {
  Desk desk;
  auto root = desk.node("AXWindow");
  auto group = desk.node("AXGroup", {}, root);
  std::vector<element::Ax> deep, shallow;
  for (int i = 0; i < 6; ++i) deep.push_back(desk.node("AXButton", identified("same", 10, i * 30.0), group));
  for (int i = 0; i < 6; ++i) {
    // The second has no width: it is held but left out.
    auto attrs = i == 1 ? Attrs{Desk::frame_pos(100, 0), Desk::frame_size(0, 20), {"AXIdentifier", std::string("same")}}
                        : identified("same", 100, i * 30.0);
    shallow.push_back(desk.node("AXButton", attrs, root));
  }
  auto found = find_all(root, Identifier{"AXButton", "same"}, kNever);
  std::vector<element::Ax> expected = {shallow[0], shallow[2], shallow[3], shallow[4], shallow[5], deep[0], deep[1]};
  ASSERT_EQ(found.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(found[i].element == expected[i]) << i;
  EXPECT_EQ(found[0].bounds, (frame::DisplayBounds{100, 0, 40, 20}));
  EXPECT_EQ(desk.fake->asked(deep[3], "AXRole"), 0U);
}

TEST(StepCheckSearch, EachWayIsReportedOnceAndTheWalkEndsWhenAllAreFound) {
  Desk desk;
  auto root = desk.node("AXWindow");
  auto save = desk.node("AXButton", [] {
    auto a = titled("Save");
    a.emplace_back("AXIdentifier", std::string("save"));
    return a;
  }(), root);
  desk.node("AXButton", titled("Save"), root);
  auto group = desk.node("AXGroup", {}, root);
  auto after = desk.node("AXButton", titled("Later"), group);
  Flags flags(3);
  const std::optional<By> ways[] = {By(Identifier{"AXButton", "save"}), std::nullopt, By(Label{"AXButton", "save"})};
  auto searched = search(root, ways, kNever, flags);
  EXPECT_TRUE(flags.found(0));
  EXPECT_FALSE(flags.found(1));
  EXPECT_TRUE(flags.found(2));
  EXPECT_EQ(searched.visited, 2U);
  EXPECT_EQ(desk.fake->asked(after, "AXRole"), 0U);
  (void)save;
}

TEST(StepCheckSearch, AStopEndsTheWalkIncomplete) {
  Desk desk;
  auto root = desk.node("AXWindow");
  desk.node("AXButton", identified("late"), root);
  int asked = 0;
  All all;
  const std::optional<By> ways[] = {By(Identifier{"AXButton", "late"})};
  auto searched = search(root, ways, [&] { return ++asked > 1; }, all);
  EXPECT_FALSE(searched.complete);
  EXPECT_EQ(searched.visited, 1U);
  EXPECT_TRUE(all.elements().empty());
}

}  // namespace
}  // namespace recorder_core::capture::step_check
