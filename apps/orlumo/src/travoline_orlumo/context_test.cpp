#include "travoline_orlumo/context.hpp"

#include <gtest/gtest.h>

namespace travoline_orlumo {
namespace {

TEST(Context, TheReviewAndSettingsWindowsExistAtStartHidden) {
  auto c = make_context_on_big_stack();
  EXPECT_EQ(c.product_name, "Travoline Orlumo");
  EXPECT_EQ(c.version, "1.5.1");
  std::vector<std::string> at_start;
  for (auto& w : c.windows) {
    if (!w.at_start) continue;
    at_start.push_back(w.label);
    EXPECT_FALSE(w.visible) << w.label;
  }
  EXPECT_EQ(at_start, (std::vector<std::string>{"main", "settings"}));
  ASSERT_TRUE(c.pages);
  EXPECT_TRUE(c.pages("settings.html"));
  EXPECT_FALSE(c.pages("../secret"));
}

}  // namespace
}  // namespace travoline_orlumo
