#include "shell/single_instance.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "base/log.hpp"
#include "base/testing/clock.hpp"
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

// A launch that meets a process while it closes takes its place instead of failing.
TEST(SingleInstance, ALaunchMeetingAClosingInstanceTakesItsPlace) {
  Scratch s("si-going");
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  auto addr = address(s.socket());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  ASSERT_EQ(::listen(fd, 4), 0);
  // What a closing process does with a launch it can no longer take.
  std::thread closing([&] {
    int client = ::accept(fd, nullptr, nullptr);
    char buffer[4096];
    while (::recv(client, buffer, sizeof(buffer), 0) > 0) {
    }
    ::unlink(s.socket().c_str());
    const char going = '-';
    (void)::send(client, &going, 1, MSG_NOSIGNAL);
    ::close(client);
    ::close(fd);
  });
  auto app = launch(s, {"orlumo", "file"});
  closing.join();
  ASSERT_THAT(app, HoldsValue());
  EXPECT_THAT(launch(s, {"orlumo"}), HoldsError(Field(&BuildError::kind, BuildError::Kind::delivered_to_running)))
      << "the launch listens in its place";
  app->exit(0);
}

// A launch still sending when the process ends hears that it goes, never a silent close.
TEST(SingleInstance, ALaunchCutOffByTheExitIsToldTheProcessGoes) {
  Scratch s("si-cut");
  auto first = s.backend();
  Builder b;
  b.plugin(plugin([](App&, std::vector<std::string>, std::string) {},
                  Deadlines{.per_client = std::chrono::seconds(30)}));
  auto app = b.build(Context{}, first);
  ASSERT_THAT(app, HoldsValue());
  shell::run(*app, [](App&, const RunEvent&) {});
  int fd = idle_client(s.socket());
  ASSERT_EQ(::send(fd, "{", 1, MSG_NOSIGNAL), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let the listener accept it
  app->exit(0);
  first->pump();
  char answer = 0;
  const ssize_t n = ::recv(fd, &answer, 1, 0);
  const int error = errno;
  // Not yet accepted, the connection is reset instead; either way the launch looks again.
  EXPECT_TRUE((n == 1 && answer == '-') || (n < 0 && error == ECONNRESET)) << "read " << n;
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

// An environment variable set (or unset, with none) for a scope.
class EnvFor {
 public:
  EnvFor(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* was = std::getenv(name)) was_ = was;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~EnvFor() {
    if (was_)
      ::setenv(name_, was_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> was_;
};

// A data folder whose "instance.sock" would not fit a socket address still keeps a second
// launch out: the socket goes to a short name for the folder where only this user looks.
TEST(SingleInstance, ADataFolderTooLongForASocketAddressStillHasOnePrimary) {
  struct Case {
    const char* meaning;
    // The runtime folder's mode, or none for no XDG_RUNTIME_DIR.
    std::optional<mode_t> runtime_mode;
    bool in_runtime;
  };
  const std::vector<Case> cases = {
      {"in the runtime folder", 0700, true},
      {"without a runtime folder, in a private folder under /tmp", std::nullopt, false},
      {"with a runtime folder others can enter, in a private folder under /tmp", 0755, false},
  };
  for (const auto& c : cases) {
    Scratch s("si-long");
    const auto runtime = s.dir / "run";
    std::filesystem::create_directories(runtime);
    if (c.runtime_mode) ::chmod(runtime.c_str(), *c.runtime_mode);
    EnvFor env("XDG_RUNTIME_DIR", c.runtime_mode ? std::optional(runtime.string()) : std::nullopt);
    auto data = s.dir / std::string(120, 'd');
    std::filesystem::create_directories(data);
    auto backend = [&] {
      Headless::Options o;
      o.arguments = {"orlumo"};
      o.working_dir = s.dir.string();
      o.data_dir = data;
      return Headless::make(o);
    };
    auto make = [&](std::shared_ptr<Headless> with) {
      Builder b;
      b.plugin(plugin([](App&, std::vector<std::string>, std::string) {}));
      return b.build(Context{}, with);
    };
    auto running = backend();
    auto first = make(running);
    ASSERT_THAT(first, HoldsValue()) << c.meaning;
    shell::run(*first, [](App&, const RunEvent&) {});
    auto where = socket_path(*first);
    ASSERT_TRUE(where && *where) << c.meaning;
    EXPECT_LT((*where)->native().size(), sizeof(sockaddr_un::sun_path)) << c.meaning;
    EXPECT_EQ((*where)->parent_path() == runtime, c.in_runtime) << c.meaning << ": " << (*where)->string();
    struct stat st {};
    ASSERT_EQ(::lstat((*where)->parent_path().c_str(), &st), 0) << c.meaning;
    if (!c.in_runtime) {
      EXPECT_EQ(st.st_mode & 0777, 0700u) << c.meaning;
    }
    EXPECT_TRUE(std::filesystem::is_socket(**where)) << c.meaning;

    EXPECT_THAT(make(backend()), HoldsError(Field(&BuildError::kind, BuildError::Kind::delivered_to_running)))
        << c.meaning;
    first->exit(0);
    running->pump();
    EXPECT_FALSE(std::filesystem::exists(**where)) << c.meaning << ": removed at exit";
  }
}

// A launch stuck while deciding (stopped, or anything else holding the lock) keeps a later one
// out only until its deadline: the later one then says so and stops.
TEST(SingleInstance, ALockHeldPastTheDeadlineStopsTheLaunchWithALine) {
  struct Case {
    const char* meaning;
    // After how many of the launch's sleeps the holder lets go; none: never.
    std::optional<int> released_after;
    bool runs;
  };
  const std::vector<Case> cases = {
      {"held throughout", std::nullopt, false},
      {"let go within the second", 5, true},
  };
  for (const auto& c : cases) {
    Scratch s("si-lock");
    // Another open file description of the lock: the launch's own is refused while it holds.
    int holder = ::open((s.dir / "data" / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    auto clock = std::make_shared<base::clock::SleepThroughClock>();
    clock->on_sleep = [&](int sleeps) {
      if (c.released_after && sleeps == *c.released_after) ::flock(holder, LOCK_UN);
    };
    base::log::Capture log;
    const auto start = clock->now();
    auto app = launch(s, {"orlumo"}, Deadlines{.clock = clock});
    if (c.runs) {
      EXPECT_THAT(app, HoldsValue()) << c.meaning;
      EXPECT_FALSE(log.holds("instance lock")) << c.meaning;
      if (app) app->exit(0);
    } else {
      const std::string said = "the instance lock is held by another launch: " + (s.dir / "data" / "instance.lock").string();
      ASSERT_THAT(app, HoldsError(Field(&BuildError::kind, BuildError::Kind::failed))) << c.meaning;
      EXPECT_EQ(app.error().text, said) << c.meaning;
      EXPECT_EQ(log.lines().size(), 1u) << c.meaning;
      EXPECT_TRUE(log.holds(said)) << c.meaning;
      EXPECT_GE(clock->now() - start, std::chrono::seconds(1)) << c.meaning << ": tried for a second";
    }
    ::close(holder);
  }
}

}  // namespace
}  // namespace shell::single_instance
