#include "shell/single_instance.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "base/log.hpp"
#include "base/testing/expected.hpp"
#include "shell/platform/headless.hpp"

namespace shell::single_instance {
namespace {

using base::testing::HoldsError;
using base::testing::HoldsValue;
using platform::Headless;
using ::testing::Field;

TEST(SingleInstance, ASecondLaunchReachesTheRunningProcessWithItsFiles) {
  auto dir = std::filesystem::temp_directory_path() / ("si-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "guide.pqz") << "x";

  auto make = [&](std::vector<std::string> args) {
    Headless::Options o;
    o.arguments = std::move(args);
    o.working_dir = dir.string();
    o.data_dir = dir / "data";
    return Headless::make(o);
  };
  struct Heard {
    std::vector<std::string> args;
    std::string cwd;
    std::vector<std::string> opened;
  } heard;

  auto first = make({"orlumo"});
  Builder b1;
  b1.plugin(plugin([&](App&, std::vector<std::string> args, std::string cwd) {
    heard.args = std::move(args);
    heard.cwd = std::move(cwd);
  }));
  auto app = b1.build(Context{}, first);
  ASSERT_THAT(app, HoldsValue());
  shell::run(*app, [&](App&, const RunEvent& e) {
    if (e.kind == RunEvent::Kind::opened) heard.opened = e.urls;
  });
  EXPECT_TRUE(std::filesystem::exists(dir / "data" / "instance.sock"));

  Builder b2;
  b2.plugin(
      plugin([](App&, std::vector<std::string>, std::string) { ADD_FAILURE() << "the second one listens"; }));
  auto second = b2.build(Context{}, make({"orlumo", "guide.pqz", "--at-login"}));
  ASSERT_THAT(second, HoldsError(Field(&BuildError::kind, BuildError::Kind::delivered_to_running)));

  ASSERT_TRUE(first->wait_for_queued(1, std::chrono::seconds(10)));
  first->pump();
  EXPECT_EQ(heard.args, (std::vector<std::string>{"orlumo", "guide.pqz", "--at-login"}));
  EXPECT_EQ(heard.cwd, dir.string());
  EXPECT_EQ(heard.opened, std::vector<std::string>{"file://" + (dir / "guide.pqz").string()});

  app->exit(0);
  first->pump();
  EXPECT_FALSE(std::filesystem::exists(dir / "data" / "instance.sock"));  // removed at exit
  std::filesystem::remove_all(dir);
}

// Something that is not a socket where the socket goes: nobody answers, nothing stale is
// removed, and the launch runs on alone, saying why.
TEST(SingleInstance, ALaunchThatCannotListenSaysSoAndRunsOn) {
  auto dir = std::filesystem::temp_directory_path() / ("si-taken-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "data");
  std::ofstream(dir / "data" / "instance.sock") << "not a socket";
  Headless::Options o;
  o.arguments = {"orlumo"};
  o.data_dir = dir / "data";

  base::log::Capture log;
  Builder b;
  b.plugin(plugin([](App&, std::vector<std::string>, std::string) {}));
  auto app = b.build(Context{}, Headless::make(o));
  EXPECT_THAT(app, HoldsValue());
  const std::string said = "single instance: cannot listen at " + (dir / "data" / "instance.sock").string() +
                           ": Address already in use";
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].text, said);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "data" / "instance.sock"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace shell::single_instance
