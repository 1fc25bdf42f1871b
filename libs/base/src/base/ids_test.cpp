#include "base/ids.hpp"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(Ids, RandomIdsAreFreshLowercaseHex) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    std::string id = base::ids::random_id();
    EXPECT_TRUE(base::ids::is_id(id)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(Ids, IsIdTable) {
  struct Case {
    std::string text;
    bool any_case;
    bool expected;
  };
  const Case cases[] = {
      {"0123456789abcdef0123456789abcdef", false, true},
      {"0123456789ABCDEF0123456789abcdef", false, false},
      {"0123456789ABCDEF0123456789abcdef", true, true},
      {"0123456789abcdef0123456789abcde", false, false},    // 31 digits
      {"0123456789abcdef0123456789abcdef0", false, false},  // 33 digits
      {"0123456789abcdeg0123456789abcdef", true, false},
      {"", false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(base::ids::is_id(c.text, c.any_case), c.expected) << c.text;
}

TEST(Ids, HexOfBytes) {
  const std::uint8_t bytes[] = {0x00, 0x0f, 0xa0, 0xff};
  EXPECT_EQ(base::ids::hex(bytes), "000fa0ff");
}

}  // namespace
