#include "recorder_core/capture/element.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace recorder_core::capture::element {
namespace {

TEST(CleanTo, Table) {
  struct Case {
    const char* why;
    std::string text;
    std::size_t width;
    std::optional<std::string> want;
  };
  const std::vector<Case> cases = {
      {"fits as it is", "Save", 10, "Save"},
      {"breaks, tabs and runs of spaces become one space", "  Open\n\tthe \r\n menu  ", 40, "Open the menu"},
      {"every White_Space character separates",
       "a\u0085b\u00A0c\u1680d\u2000e\u200Af\u2028g\u2029h\u202Fi\u205Fj\u3000k\u000Bl\u000Cm", 80,
       "a b c d e f g h i j k l m"},
      {"other controls and zero-width space stay", "a\u0001b\u200Bc", 10, "a\u0001b\u200Bc"},
      {"blank gives none", " \t\u3000\n", 10, std::nullopt},
      {"empty gives none", "", 10, std::nullopt},
      {"exactly the width stays", "abcde", 5, "abcde"},
      {"one over: width - 1 and the ellipsis", "abcdef", 5, "abcd\u2026"},
      {"counts characters, not bytes", "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", 5,
       "\u00e9\u00e9\u00e9\u00e9\u2026"},
      {"astral characters count one", "\U0001F600\U0001F600\U0001F600", 2, "\U0001F600\u2026"},
      {"width 1 is the ellipsis alone", "ab", 1, "\u2026"},
      {"width 0 gives none, never more than the width", "a", 0, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_to(c.text, c.width), c.want) << c.why;
}

TEST(ElementJson, RoleNameAndBoundsAlwaysWrittenInThatOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* why;
    ElementInfo info;
    std::string want;
  };
  ElementInfo full{"Save", "AXButton",      Rect{10, 20.5, 80, 24}, "save-button",
                   true,   Surface::dialog, SwitchState::on,        ControlContext{"File", {"Open"}, "near"}};
  const std::vector<Case> cases = {
      {"nothing read but the role", ElementInfo{.role = "AXGroup"},
       R"({"role":"AXGroup","name":null,"bounds":null})"},
      {"the identifier, surface, switch and context stay out", full,
       R"({"role":"AXButton","name":"Save","bounds":{"x":10.0,"y":20.5,"width":80.0,"height":24.0}})"},
      {"numbers that are not finite are null, the rest stay",
       ElementInfo{.role = "AXCell", .bounds = Rect{nan, 1, inf, -inf}},
       R"({"role":"AXCell","name":null,"bounds":{"x":null,"y":1.0,"width":null,"height":null}})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::json::write(base::json::to_ordered(c.info)).value(), c.want) << c.why;
  }
  EXPECT_EQ(base::json::write(base::json::to_ordered(std::optional<ElementInfo>())).value(), "null");
}

}  // namespace
}  // namespace recorder_core::capture::element
