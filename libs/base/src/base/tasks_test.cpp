#include "base/tasks.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/threads.hpp"

namespace base::tasks {
namespace {

using namespace std::chrono_literals;

TEST(Tasks, ValueAndVoidTasksAnswer) {
  for (Mode mode : {Mode::inline_, Mode::threaded}) {
    Runtime rt(mode);
    EXPECT_EQ(rt.mode(), mode);
    Handle<int> h = rt.spawn([] { return 41 + 1; });
    EXPECT_EQ(h.wait(), 42);
    EXPECT_TRUE(h.ready());
    int touched = 0;
    Handle<void> v = rt.spawn_blocking([&] { touched = 1; });
    std::expected<void, Failure> done = v.wait();
    EXPECT_TRUE(done.has_value());
    EXPECT_EQ(touched, 1);
    auto moved = rt.spawn([p = std::make_unique<int>(5)] { return *p; });
    EXPECT_EQ(moved.wait(), 5);
  }
}

TEST(Tasks, ThrowingTaskAnswersFailure) {
  struct Case {
    const char* meaning;
    std::function<int()> body;
    std::string message;
  };
  std::vector<Case> cases = {
      {"std exception keeps its message", []() -> int { throw std::runtime_error("disk gone"); },
       "disk gone"},
      {"anything else", []() -> int { throw 7; }, "unknown exception"},
  };
  for (Mode mode : {Mode::inline_, Mode::threaded}) {
    Runtime rt(mode);
    for (const auto& c : cases) {
      auto r = rt.spawn(c.body).wait();
      ASSERT_FALSE(r.has_value()) << c.meaning;
      EXPECT_EQ(r.error().message, c.message) << c.meaning;
      auto b = rt.spawn_blocking(c.body).wait();
      ASSERT_FALSE(b.has_value()) << c.meaning;
      EXPECT_EQ(b.error().message, c.message) << c.meaning;
    }
  }
}

TEST(Tasks, InlineModeRunsOnCallersThread) {
  Runtime rt(Mode::inline_);
  auto caller = std::this_thread::get_id();
  auto h = rt.spawn([] { return std::this_thread::get_id(); });
  EXPECT_TRUE(h.ready());  // done before spawn returned
  EXPECT_EQ(h.wait(), caller);
  EXPECT_EQ(rt.spawn_blocking([] { return std::this_thread::get_id(); }).wait(), caller);
  EXPECT_EQ(rt.run_blocking([] { return std::this_thread::get_id(); }), caller);
}

TEST(Tasks, ThreadedModeRunsOnNamedPoolThreads) {
  Runtime rt(Mode::threaded, 1, 2);
  auto async_name = rt.spawn([] { return std::string(threads::current_name()); }).wait();
  auto blocking_name = rt.spawn_blocking([] { return std::string(threads::current_name()); }).wait();
  EXPECT_EQ(async_name, "async-0");
  EXPECT_EQ(blocking_name.value().rfind("blocking-", 0), 0u);
}

TEST(Tasks, BlockingPoolRunsMoreAtOnceThanAsyncThreads) {
  constexpr int kAtOnce = 4;
  Runtime rt(Mode::threaded, 1, kAtOnce);
  // Each task waits until all are running: they finish only if the pool grows to four.
  std::latch all_running(kAtOnce);
  std::vector<Handle<void>> handles;
  for (int i = 0; i < kAtOnce; ++i)
    handles.push_back(rt.spawn_blocking([&] { all_running.arrive_and_wait(); }));
  for (auto& h : handles) EXPECT_TRUE(h.wait().has_value());
}

TEST(Tasks, AsyncTaskMovesWorkToBlockingPool) {
  Runtime rt(Mode::threaded, 1, 2);
  auto h = rt.spawn([&] {
    auto r = rt.run_blocking([] { return std::string(threads::current_name()); });
    return r.value() + " from " + std::string(threads::current_name());
  });
  EXPECT_EQ(h.wait(), "blocking-0 from async-0");
}

TEST(Tasks, BlockingWorkAskedForOnTheBlockingPoolRunsOnTheAskingThread) {
  // Were it handed to another blocking thread, a full pool of such waits would never end.
  Runtime rt(Mode::threaded, 1, 2);
  Runtime other(Mode::threaded, 1, 1);
  struct Seen {
    bool same_thread;
    std::string thrown;
    bool on_async;
    bool on_others;
  };
  auto seen = rt.spawn_blocking([&] {
                  const std::thread::id asking = std::this_thread::get_id();
                  auto inner = rt.run_blocking([] { return std::this_thread::get_id(); });
                  auto thrown = rt.run_blocking([]() -> int { throw std::runtime_error("disk gone"); });
                  return Seen{inner.value() == asking, thrown ? "" : thrown.error().message,
                              rt.spawn([&] { return rt.on_blocking_thread(); }).wait().value(),
                              other.on_blocking_thread()};
                })
                  .wait()
                  .value();
  EXPECT_TRUE(seen.same_thread);
  EXPECT_EQ(seen.thrown, "disk gone") << "a throw still answers a Failure";
  EXPECT_FALSE(seen.on_async) << "an async thread is no blocking thread";
  EXPECT_FALSE(seen.on_others) << "nor is another runtime's";
  EXPECT_FALSE(rt.on_blocking_thread());
}

TEST(Tasks, WaitUntilOnVirtualClock) {
  clock::VirtualClock vc;
  Runtime rt(Mode::threaded, 1, 1);
  std::latch release(1);
  auto h = rt.spawn_blocking([&] {
    release.wait();
    return 3;
  });
  std::optional<std::expected<int, Failure>> got;
  std::jthread waiter([&] { got = h.wait_until(vc, vc.now() + 1s); });
  vc.wait_for_sleepers(1);
  vc.advance(1s);
  waiter.join();
  EXPECT_FALSE(got.has_value());  // timed out; the task is still running
  EXPECT_FALSE(h.ready());
  release.count_down();
  got = h.wait_until(vc, vc.now() + 1s);  // wakes on completion, no advance needed
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, 3);
  EXPECT_FALSE(h.wait().has_value());  // the result was taken once
}

TEST(Tasks, DroppedHandlesStillRunAndDestructorFinishesQueuedWork) {
  std::atomic<int> ran{0};
  {
    Runtime rt(Mode::threaded, 1, 2);
    std::latch hold(1);
    rt.spawn([&] {
      hold.wait();
      ++ran;
    });                                                     // occupies the only async thread
    for (int i = 0; i < 10; ++i) rt.spawn([&] { ++ran; });  // queued behind it, handles dropped
    // Async work handing work on to the blocking pool during shutdown is not lost either.
    rt.spawn([&] { rt.spawn_blocking([&] { ++ran; }); });
    hold.count_down();
  }
  EXPECT_EQ(ran, 12);
}

TEST(Tasks, ProcessRuntimeAndTestOverride) {
  const auto own = runtime();
  EXPECT_EQ(own->mode(), Mode::threaded);
  EXPECT_EQ(runtime(), own);
  Runtime inline_rt(Mode::inline_);
  {
    auto scoped = runtime_seam().scoped(inline_rt);
    EXPECT_EQ(runtime().get(), &inline_rt);
  }
  EXPECT_EQ(runtime(), own);
  EXPECT_EQ(runtime()->spawn([] { return 1; }).wait(), 1);
}

}  // namespace
}  // namespace base::tasks
