#include "base/log.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace {

struct Recorded {
  std::string text;
};

}  // namespace

template <>
inline constexpr bool base::log::sensitive<Recorded> = true;

namespace {

TEST(Log, LinesGoToTheCaptureWithTheirLevel) {
  base::log::Capture capture;
  base::log::warning("disk {} is {}% full", "a", 93);
  base::log::error("stopped");
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].level, base::log::Level::warning);
  EXPECT_EQ(lines[0].text, "disk a is 93% full");
  EXPECT_EQ(base::log::code(lines[1].level), "error");
  EXPECT_TRUE(capture.holds("93%"));
  EXPECT_FALSE(capture.holds("secret"));
}

TEST(Log, TheHandlerBeforeComesBackAfterACapture) {
  std::vector<std::string> seen;
  auto before = base::log::set_handler([&](const base::log::Line& l) { seen.push_back(l.text); });
  {
    base::log::Capture inner;
    base::log::info("inside");
    EXPECT_TRUE(inner.holds("inside"));
  }
  base::log::info("outside");
  base::log::set_handler(std::move(before));
  EXPECT_EQ(seen, std::vector<std::string>{"outside"});
}

TEST(Log, LinesFromThreadsStayWhole) {
  base::log::Capture capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 100; ++i) base::log::info("thread {} line {}", t, i);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(capture.lines().size(), 400u);
}

// base::log::info("{}", Recorded{}) does not compile: the sensitive mark is checked.
static_assert(base::log::sensitive<Recorded>);

}  // namespace
