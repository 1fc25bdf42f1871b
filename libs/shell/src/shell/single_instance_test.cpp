#include "shell/single_instance.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <future>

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

// A scratch folder with a data folder inside, removed at the end.
struct Scratch {
  std::filesystem::path dir;
  explicit Scratch(const std::string& name)
      : dir(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "data");
  }
  ~Scratch() { std::filesystem::remove_all(dir); }
  std::filesystem::path socket() const { return dir / "data" / "instance.sock"; }
  std::shared_ptr<Headless> backend(std::vector<std::string> args = {"orlumo"}) const {
    Headless::Options o;
    o.arguments = std::move(args);
    o.working_dir = dir.string();
    o.data_dir = dir / "data";
    return Headless::make(o);
  }
};

sockaddr_un address(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
  return addr;
}

// A client of the running listener that connects and then says nothing.
int idle_client(const std::filesystem::path& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  auto addr = address(path);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0) << std::strerror(errno);
  return fd;
}

std::expected<App, BuildError> launch(const Scratch& s, std::vector<std::string> args, Deadlines d = {}) {
  Builder b;
  b.plugin(plugin([](App&, std::vector<std::string>, std::string) {}, d));
  return b.build(Context{}, s.backend(std::move(args)));
}

// Idle launches never keep a later one out, nor the running process from ending.
TEST(SingleInstance, IdleClientsNeitherJamTheListenerNorItsExit) {
  Scratch s("si-idle");
  std::vector<std::string> heard;
  auto first = s.backend();
  Builder b;
  // Idle clients would hold a listener that served one at a time far past the launch's deadline.
  b.plugin(plugin([&](App&, std::vector<std::string> args, std::string) { heard = std::move(args); },
                  Deadlines{.per_client = std::chrono::seconds(30)}));
  auto app = b.build(Context{}, first);
  ASSERT_THAT(app, HoldsValue());
  shell::run(*app, [](App&, const RunEvent&) {});

  std::vector<int> idle;
  for (int i = 0; i < 20; ++i) idle.push_back(idle_client(s.socket()));
  auto second = launch(s, {"orlumo", "second"});
  ASSERT_THAT(second, HoldsError(Field(&BuildError::kind, BuildError::Kind::delivered_to_running)));
  ASSERT_TRUE(first->wait_for_queued(1, std::chrono::seconds(10)));
  first->pump();
  EXPECT_EQ(heard, (std::vector<std::string>{"orlumo", "second"}));

  // The exit does not wait for the idle clients' deadlines.
  auto exited = std::async(std::launch::async, [&] {
    app->exit(0);
    first->pump();
  });
  EXPECT_EQ(exited.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  for (int fd : idle) ::close(fd);
}

// What stands at the socket's name is never followed, replaced or talked to unless it is a
// socket of this user; the launch then stops with the reason instead of running as a second
// primary.
TEST(SingleInstance, ALaunchStopsWhenTheSocketsNameIsTaken) {
  struct Case {
    const char* meaning;
    std::function<void(const Scratch&)> plant;
    const char* said;
  };
  const std::vector<Case> cases = {
      {"a plain file", [](const Scratch& s) { std::ofstream(s.socket()) << "not a socket"; },
       "something that is not the instance socket stands at "},
      {"a link to a listening socket elsewhere",
       [](const Scratch& s) {
         std::filesystem::create_symlink(s.dir / "elsewhere.sock", s.socket());
       },
       "a link stands where the instance socket goes: "},
      {"a link to a file", [](const Scratch& s) {
         std::ofstream(s.dir / "target") << "kept";
         std::filesystem::create_symlink(s.dir / "target", s.socket());
       },
       "a link stands where the instance socket goes: "},
  };
  for (const auto& c : cases) {
    Scratch s("si-taken");
    c.plant(s);
    auto app = launch(s, {"orlumo"});
    ASSERT_THAT(app, HoldsError(Field(&BuildError::kind, BuildError::Kind::failed))) << c.meaning;
    EXPECT_EQ(app.error().text, c.said + s.socket().string()) << c.meaning;
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(s.socket()))) << c.meaning << ": left";
  }
}

TEST(SingleInstance, AStaleSocketOfThisUserIsRemovedAndReplaced) {
  Scratch s("si-stale");
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  auto addr = address(s.socket());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  ::close(fd);  // bound, never listened: a connect is refused
  auto app = launch(s, {"orlumo"});
  ASSERT_THAT(app, HoldsValue());
  auto second = launch(s, {"orlumo"});
  EXPECT_THAT(second, HoldsError(Field(&BuildError::kind, BuildError::Kind::delivered_to_running)))
      << "the new socket listens";
  app->exit(0);
}

// A process that holds the socket but never takes a launch: the launch says so in time.
TEST(SingleInstance, ALaunchThatCannotDeliverInTimeSaysSo) {
  Scratch s("si-deaf");
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  auto addr = address(s.socket());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  ASSERT_EQ(::listen(fd, 4), 0);  // listens, never accepts or answers
  auto app = launch(s, {"orlumo", "file"}, Deadlines{.launch = std::chrono::milliseconds(300)});
  ASSERT_THAT(app, HoldsError(Field(&BuildError::kind, BuildError::Kind::failed)));
  EXPECT_EQ(app.error().text, "the running instance did not take this launch in time");
  ::close(fd);
}

// A message past the cap is dropped; the listener serves the next launch.
TEST(SingleInstance, AnOversizedMessageIsDroppedAndTheNextLaunchServed) {
  Scratch s("si-big");
  int calls = 0;
  auto first = s.backend();
  Builder b;
  b.plugin(plugin([&](App&, std::vector<std::string>, std::string) { ++calls; }));
  auto app = b.build(Context{}, first);
  ASSERT_THAT(app, HoldsValue());
  shell::run(*app, [](App&, const RunEvent&) {});
  int fd = idle_client(s.socket());
  const std::string big = R"({"args":[")" + std::string(2 << 20, 'x') + R"("],"cwd":"/"})";
  (void)!::send(fd, big.data(), big.size(), MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_WR);
  char answer = 0;
  EXPECT_LE(::recv(fd, &answer, 1, 0), 0) << "no answer for a dropped message";
  ::close(fd);
  EXPECT_THAT(launch(s, {"orlumo"}), HoldsError(Field(&BuildError::kind, BuildError::Kind::delivered_to_running)));
  ASSERT_TRUE(first->wait_for_queued(1, std::chrono::seconds(10)));
  first->pump();
  EXPECT_EQ(calls, 1);
  app->exit(0);
}

}  // namespace
}  // namespace shell::single_instance
