#include "shell/single_instance.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "shell/platform/headless.hpp"

namespace shell::single_instance {
namespace {

using platform::Headless;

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
  ASSERT_TRUE(app);
  shell::run(*app, [&](App&, const RunEvent& e) {
    if (e.kind == RunEvent::Kind::opened) heard.opened = e.urls;
  });
  EXPECT_TRUE(std::filesystem::exists(dir / "data" / "instance.sock"));

  Builder b2;
  b2.plugin(
      plugin([](App&, std::vector<std::string>, std::string) { ADD_FAILURE() << "the second one listens"; }));
  auto second = b2.build(Context{}, make({"orlumo", "guide.pqz", "--at-login"}));
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind, BuildError::Kind::delivered_to_running);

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

}  // namespace
}  // namespace shell::single_instance
