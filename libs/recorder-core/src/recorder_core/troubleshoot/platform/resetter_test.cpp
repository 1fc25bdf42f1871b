#include "recorder_core/troubleshoot/platform/resetter.hpp"

#include <gtest/gtest.h>

#include "recorder_core/troubleshoot/platform/fake.hpp"

namespace recorder_core::troubleshoot::platform {
namespace {

using Calls = std::vector<std::pair<std::string, std::string>>;

TEST(GrantResetterSeam, AScopedFakeTakesTheCallsAndWhatIsHeldOutlivesTheSwap) {
  auto fake = std::make_shared<FakeGrantResetter>();
  fake->answers.emplace("Accessibility", Ran(3));
  std::shared_ptr<GrantResetter> held;
  {
    auto scoped = resetter_seam().scoped(fake);
    held = resetter();
    EXPECT_EQ(resetter()->reset("ScreenCapture", "com.example.orlumo"), Ran(0));
  }
  EXPECT_NE(resetter(), held) << "the host's backend is back";
  fake.reset();
  EXPECT_EQ(held->reset("Accessibility", "com.example.orlumo"), Ran(3)) << "still alive while held";
  EXPECT_EQ(static_cast<FakeGrantResetter&>(*held).calls,
            (Calls{{"ScreenCapture", "com.example.orlumo"}, {"Accessibility", "com.example.orlumo"}}));
}

TEST(GrantResetterSeam, InstallLastsUntilReset) {
  auto fake = std::make_unique<FakeGrantResetter>();
  fake->answers.emplace("ScreenCapture", Ran(5));
  resetter_seam().install(std::move(fake));
  EXPECT_EQ(resetter()->reset("ScreenCapture", "com.example.orlumo"), Ran(5));
  resetter_seam().reset();
  EXPECT_EQ(resetter()->reset("ScreenCapture", "com.example.orlumo"), Ran(0))
      << "the host's, which has nothing to clear";
}

}  // namespace
}  // namespace recorder_core::troubleshoot::platform
