// Every test in this program sees one pid as its own that no process can have (pids stop far
// below the largest i32), so the pids the tests make up never collide with the test's own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <limits>

#include "recorder_core/capture/windows.hpp"
#include "recorder_core/capture/windows/platform/fake.hpp"

namespace recorder_core::capture::windows {
namespace {

constexpr std::int32_t kTestsOwnPid = std::numeric_limits<std::int32_t>::max() - 1;
const bool pretended = (testing::pretend_own_pid(kTestsOwnPid), true);

TEST(OwnPid, OnlyTheProgramsOwnWindowsAreLeftOut) {
  ASSERT_TRUE(pretended);
  auto fake = std::make_shared<platform::FakeWindowServer>();
  auto scoped = platform::server_seam().scoped(fake);
  fake->set_on_screen(std::vector<platform::Entry>{
      platform::FakeWindowServer::entry(1, own_pid(), 0, 0, 0, 10, 10),
      platform::FakeWindowServer::entry(2, 500, 0, 0, 0, 10, 10)});
  ASSERT_EQ(on_screen().size(), 1u);
  EXPECT_EQ(on_screen()[0].number, 2u);

  testing::pretend_own_pid(0);
  EXPECT_EQ(own_pid(), std::int32_t(::getpid()));
  testing::pretend_own_pid(kTestsOwnPid);
}

}  // namespace
}  // namespace recorder_core::capture::windows
