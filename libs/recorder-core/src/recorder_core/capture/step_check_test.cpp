#include "recorder_core/capture/step_check.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace recorder_core::capture::step_check
