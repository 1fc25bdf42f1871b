#include "base/served.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace base::threads {
namespace {

using namespace std::chrono_literals;

struct Seen {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<int, std::string>> values;  // value, serving thread's name
};
Seen& seen() {
  static Seen s;
  return s;
}
void keep(Channel<int>& from) {
  while (auto v = from.recv()) {
    std::lock_guard lock(seen().mutex);
    seen().values.emplace_back(*v, std::string(current_name()));
    seen().changed.notify_all();
  }
}

TEST(Served, TheFirstUseStartsTheOneThreadThatServesTheQueue) {
  Served<int> plain(2, "", keep);
  Served<int> named(2, "a-server", keep);
  ASSERT_EQ(plain.channel(), plain.channel()) << "one queue for the process";
  ASSERT_TRUE(plain.channel()->try_send(1));
  ASSERT_TRUE(named.channel()->try_send(2));
  std::unique_lock lock(seen().mutex);
  ASSERT_TRUE(seen().changed.wait_for(lock, 10s, [] { return seen().values.size() >= 2; }));
  std::sort(seen().values.begin(), seen().values.end());
  EXPECT_EQ(seen().values, (std::vector<std::pair<int, std::string>>{{1, ""}, {2, "a-server"}}));
}

}  // namespace
}  // namespace base::threads
