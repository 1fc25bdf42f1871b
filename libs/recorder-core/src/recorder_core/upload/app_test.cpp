#include "recorder_core/upload/app.hpp"

#include <gtest/gtest.h>

namespace recorder_core::upload::app {
namespace {

TEST(DataUrl, IsPaddedBase64UnderTheIconCap) {
  struct Case {
    std::string meaning;
    std::size_t bytes;
    std::optional<std::size_t> length;
  };
  const std::vector<Case> cases = {
      {"no bytes: the prefix alone", 0, 23},
      {"the largest icon", 17982, 23999},
      {"one byte more is 24003 characters", 17983, std::nullopt},
  };
  for (const Case& c : cases) {
    auto url = data_url(std::string(c.bytes, '\x7f'));
    ASSERT_EQ(url.has_value(), c.length.has_value()) << c.meaning;
    if (url) {
      EXPECT_EQ(url->size(), *c.length) << c.meaning;
      EXPECT_TRUE(url->starts_with("data:image/webp;base64,")) << c.meaning;
    }
  }
}

TEST(DataUrl, UsesTheStandardAlphabetWithPadding) {
  EXPECT_EQ(data_url(std::string("\xfb\xff", 2)), "data:image/webp;base64,+/8=");
  EXPECT_EQ(data_url("RIFF"), "data:image/webp;base64,UklGRg==");
  EXPECT_EQ(data_url("abc"), "data:image/webp;base64,YWJj");
}

}  // namespace
}  // namespace recorder_core::upload::app
