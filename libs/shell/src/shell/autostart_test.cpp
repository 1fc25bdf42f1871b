#include "shell/autostart.hpp"

#include <gtest/gtest.h>

#include "base/testing/expected.hpp"
#include "shell/platform/headless.hpp"
#include "shell/platform/headless_autostart.hpp"

namespace shell::autostart {
namespace {

using base::testing::HoldsError;
using base::testing::HoldsValue;
using platform::HeadlessAutostart;

TEST(Autostart, TheAppsItemIsSwitchedOnAndOff) {
  auto service = std::make_shared<HeadlessAutostart>();
  auto scoped = autostart_seam().scoped(service);
  Builder b;
  b.plugin(plugin(Item{"com.example.app", {"--at-login"}}));
  auto app = b.build(Context{}, platform::Headless::make({}));
  ASSERT_THAT(app, HoldsValue());
  auto item = item_of(*app);
  ASSERT_EQ(item, (Item{"com.example.app", {"--at-login"}}));

  EXPECT_THAT(of(*app)->is_enabled(*item), HoldsValue(false));
  EXPECT_THAT(of(*app)->enable(*item), HoldsValue());
  EXPECT_THAT(of(*app)->is_enabled(*item), HoldsValue(true));
  EXPECT_EQ(service->enabled(), std::vector<Item>{*item});

  service->fail_with("no launch agents folder");
  EXPECT_THAT(of(*app)->disable(*item), HoldsError(std::string("no launch agents folder")));
  service->fail_with(std::nullopt);
  EXPECT_EQ(service->enabled(), std::vector<Item>{*item}) << "a failed call changes nothing";
  EXPECT_THAT(of(*app)->disable(*item), HoldsValue());
  EXPECT_THAT(of(*app)->is_enabled(*item), HoldsValue(false));
}

}  // namespace
}  // namespace shell::autostart
