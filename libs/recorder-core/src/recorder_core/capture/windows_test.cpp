#include "recorder_core/capture/windows.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "recorder_core/capture/windows/platform/fake.hpp"

namespace recorder_core::capture::windows {
namespace {

using platform::Entry;
using platform::FakeWindowServer;

struct Server {
  std::shared_ptr<FakeWindowServer> fake = std::make_shared<FakeWindowServer>();
  base::Seam<platform::WindowServer>::Scoped scoped = platform::server_seam().scoped(fake);
};

Entry window(std::uint32_t number, std::int64_t pid = 500) {
  return FakeWindowServer::entry(number, pid, 0, 10, 20, 300, 200);
}
Entry with(Entry e, std::string_view key, Entry value) {
  e[key] = std::move(value);
  return e;
}
Entry without(Entry e, std::string_view key) {
  e.erase(key);
  return e;
}

TEST(WindowList, DropsOnlyTheEntriesThatDoNotReadAndKeepsTheServersOrder) {
  struct Case {
    const char* what;
    Entry entry;
  };
  const std::vector<Case> bad = {
      {"alpha 0", with(window(2), platform::kAlpha, 0.0)},
      {"negative alpha", with(window(2), platform::kAlpha, -0.5)},
      {"this program's own window", window(2, own_pid())},
      {"no number", without(window(2), platform::kNumber)},
      {"a number past u32", with(window(2), platform::kNumber, std::int64_t{4294967296})},
      {"a negative number", with(window(2), platform::kNumber, -1)},
      {"a fractional number", with(window(2), platform::kNumber, 2.5)},
      {"a pid past i32", with(window(2), platform::kPid, std::int64_t{2147483648})},
      {"a pid as text", with(window(2), platform::kPid, "500")},
      {"no layer", without(window(2), platform::kLayer)},
      {"a layer as text", with(window(2), platform::kLayer, "0")},
      {"no bounds", without(window(2), platform::kBounds)},
      {"bounds not an object", with(window(2), platform::kBounds, Entry::array({1, 2, 3, 4}))},
      {"bounds without a height",
       with(window(2), platform::kBounds, Entry{{"x", 0}, {"y", 0}, {"width", 1}})},
      {"a list, not a dictionary", Entry::array({2, 500, 0})},
      {"a number, not a dictionary", Entry(2)},
  };
  for (const Case& c : bad) {
    Server s;
    s.fake->set_on_screen(std::vector<Entry>{window(1), c.entry, window(3)});
    std::vector<std::uint32_t> numbers;
    for (const Listed& w : on_screen()) numbers.push_back(w.number);
    EXPECT_EQ(numbers, (std::vector<std::uint32_t>{1, 3})) << c.what;
    ASSERT_EQ(titled().size(), 2u) << c.what;
  }
}

TEST(WindowList, ListsEveryValueOfAWellFormedEntry) {
  struct Case {
    const char* what;
    Entry entry;
    Listed listed;
  };
  const std::vector<Case> good = {
      {"plain", window(7), {7, 500, 0, {10, 20, 300, 200}}},
      {"no alpha entry", without(window(7), platform::kAlpha), {7, 500, 0, {10, 20, 300, 200}}},
      {"an alpha that does not read",
       with(window(7), platform::kAlpha, "0"),
       {7, 500, 0, {10, 20, 300, 200}}},
      {"the largest number and a negative layer",
       FakeWindowServer::entry(4294967295u, 1, -20, -1440.5, 0, 1, 1),
       {4294967295u, 1, -20, {-1440.5, 0, 1, 1}}},
  };
  for (const Case& c : good) {
    Server s;
    s.fake->set_on_screen(std::vector<Entry>{c.entry});
    EXPECT_EQ(on_screen(), std::vector<Listed>{c.listed}) << c.what;
  }
}

TEST(WindowList, TitledPairsTheSameWindowsWithTheirTitles) {
  Server s;
  s.fake->set_on_screen(std::vector<Entry>{with(window(1), platform::kName, "Inbox"), window(2),
                                           with(window(3), platform::kName, 12)});
  auto got = titled();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].first.number, 1u);
  EXPECT_EQ(got[0].second, "Inbox");
  EXPECT_EQ(got[1].second, std::nullopt);
  EXPECT_EQ(got[2].second, std::nullopt);  // a name that is not text
}

TEST(WindowList, OneWindowIsLookedUpWhetherOnScreenOrNot) {
  Server s;
  s.fake->set_on_screen(std::vector<Entry>{with(window(1), platform::kName, "Inbox"), window(2)});
  s.fake->set_off_screen({with(window(9), platform::kName, "Minimised")});
  EXPECT_EQ(title_of(1), "Inbox");
  EXPECT_EQ(title_of(2), std::nullopt);
  EXPECT_EQ(title_of(9), "Minimised");
  EXPECT_EQ(title_of(4), std::nullopt);
  EXPECT_TRUE(exists(2));
  EXPECT_TRUE(exists(9));
  EXPECT_FALSE(exists(4));

  s.fake->set_on_screen(std::nullopt);  // the server gives no list at all
  EXPECT_EQ(on_screen(), std::vector<Listed>{});
  EXPECT_FALSE(exists(2));
  EXPECT_EQ(title_of(1), std::nullopt);
}

TEST(WindowList, ASharedListingAsksTheServerOnceWhileItIsOpenOnItsThread) {
  struct Case {
    const char* what;
    std::function<void()> look;
    int listings;
  };
  const std::vector<Case> cases = {
      {"no scope: every call lists", [] { (void)on_screen();
         (void)titled();
         (void)on_screen(); }, 3},
      {"one scope: one listing", [] {
         const platform::SharedListing listing;
         (void)on_screen();
         (void)titled();
         (void)on_screen();
       }, 1},
      {"a scope inside it shares the outer one's", [] {
         const platform::SharedListing listing;
         (void)on_screen();
         {
           const platform::SharedListing inner;
           (void)on_screen();
         }
         (void)on_screen();
       }, 1},
      {"each scope its own listing", [] {
         for (int i = 0; i < 2; ++i) {
           const platform::SharedListing listing;
           (void)on_screen();
           (void)on_screen();
         }
       }, 2},
      {"another thread does not share it", [] {
         const platform::SharedListing listing;
         (void)on_screen();
         std::thread([] { (void)on_screen(); }).join();
         (void)on_screen();
       }, 2},
  };
  for (const Case& c : cases) {
    Server server;
    server.fake->set_on_screen(std::vector<Entry>{window(1), window(2)});
    c.look();
    EXPECT_EQ(server.fake->listings(), c.listings) << c.what;
  }
  // A scope's listing is the server's answer, and a server put in meanwhile is asked afresh.
  Server first;
  first.fake->set_on_screen(std::vector<Entry>{window(1)});
  const platform::SharedListing listing;
  EXPECT_EQ(on_screen().size(), 1u);
  Server second;
  second.fake->set_on_screen(std::vector<Entry>{window(1), window(2)});
  EXPECT_EQ(on_screen().size(), 2u);
  EXPECT_NE(platform::SharedListing::open(), 0u);
}

}  // namespace
}  // namespace recorder_core::capture::windows
