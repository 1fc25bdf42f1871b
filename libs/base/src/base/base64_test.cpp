#include "base/base64.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace base::base64 {
namespace {

TEST(Base64, DecodesOnlyCanonicalText) {
  struct Case {
    const char* what;
    std::string text;
    std::optional<std::string> bytes;
  };
  const std::vector<Case> cases = {
      {"empty", "", std::string()},
      {"no padding", "Zm9v", "foo"},
      {"one pad", "Zm8=", "fo"},
      {"two pads", "Zg==", "f"},
      {"longer with padding", "Zm9vYmFy", "foobar"},
      {"every alphabet end", "+/+/", std::string("\xfb\xff\xbf", 3)},
      {"zero bytes kept", "AAA=", std::string("\0\0", 2)},
      {"not a multiple of four", "Zm9", std::nullopt},
      {"missing padding", "Zg", std::nullopt},
      {"trailing bits set under one pad", "Zm9=", std::nullopt},
      {"trailing bits set under two pads", "Zh==", std::nullopt},
      {"three pads", "Z===", std::nullopt},
      {"padding in the middle", "Zg==Zm9v", std::nullopt},
      {"padding then a character", "Zg=v", std::nullopt},
      {"URL alphabet", "-_-_", std::nullopt},
      {"white space", "Zm9v\n", std::nullopt},
      {"a line break inside", "Zm\n9v", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.text), c.bytes) << c.what;
}

TEST(Base64, EncodesCanonicallyWhatDecodesBack) {
  for (const auto& [bytes, text] : std::vector<std::pair<std::string, std::string>>{
           {"", ""},
           {"f", "Zg=="},
           {"fo", "Zm8="},
           {"foo", "Zm9v"},
           {"foobar", "Zm9vYmFy"},
           {std::string("\xfb\xff\xbf", 3), "+/+/"},
           {std::string("\0\0", 2), "AAA="},
       }) {
    EXPECT_EQ(encode(bytes), text);
    EXPECT_EQ(decode(encode(bytes)), bytes);
  }
  std::string every;
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  EXPECT_EQ(decode(encode(every)), every);
}

}  // namespace
}  // namespace base::base64
