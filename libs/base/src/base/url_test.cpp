#include "base/url.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/json.hpp"
#include "base/testing/scratch.hpp"

namespace {

// Every row of the case file, which Node's WHATWG parser wrote: the href and hostname it
// made, or null where it refused.
TEST(Url, ParsesAndSerialisesAsTheStandardDoes) {
  const auto text = base::test_files::slurp(std::filesystem::path(__FILE__).parent_path() /
                                            "../../testdata/url-cases.json");
  auto rows = base::json::parse(text);
  ASSERT_TRUE(rows && rows->is_array() && !rows->empty());
  for (const auto& row : *rows) {
    const std::string input = row["input"];
    auto url = base::url::parse(input);
    if (row["href"].is_null()) {
      EXPECT_FALSE(url) << input << " parsed as " << url->href();
      continue;
    }
    ASSERT_TRUE(url) << input;
    EXPECT_EQ(url->href(), row["href"].get<std::string>()) << input;
    if (url->special()) {
      // The hostname as a page reads it keeps the brackets of IPv6.
      EXPECT_EQ(*url->host, row["hostname"].get<std::string>()) << input;
    }
  }
}

TEST(Url, PartsOfASpecialUrl) {
  auto url = base::url::parse("https://u:p@[::1]:8443/a/b?q#f");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->username, "u");
  EXPECT_EQ(url->password, "p");
  EXPECT_EQ(url->host, "[::1]");
  EXPECT_EQ(url->hostname(), "::1");
  EXPECT_EQ(url->port, 8443);
  EXPECT_EQ(url->path, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(url->query, "q");
  EXPECT_EQ(url->fragment, "f");

  auto other = base::url::parse("mailto:x@y");
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->special());
  EXPECT_FALSE(other->host);
}

TEST(Url, PathSegmentEncodingKeepsOneSegment) {
  struct Case {
    std::string_view segment, encoded;
  };
  for (const Case& c : std::vector<Case>{
           {"models", "models"},
           {"gpt-4o:latest", "gpt-4o:latest"},
           {"a/b", "a%2Fb"},
           {"a\\b", "a%5Cb"},
           {"50%", "50%25"},
           {"a b?#", "a%20b%3F%23"},
           {"ü", "%C3%BC"},
       })
    EXPECT_EQ(base::url::encode_path_segment(c.segment), c.encoded) << c.segment;
}

TEST(Url, PercentEncodingKeepsOnlyTheUnreservedAndWhatIsAsked) {
  EXPECT_EQ(base::url::percent_encode("a-b._~Z9"), "a-b._~Z9");
  EXPECT_EQ(base::url::percent_encode("a b/c?&=+%\r\n"), "a%20b%2Fc%3F%26%3D%2B%25%0D%0A");
  EXPECT_EQ(base::url::percent_encode("Grüße"), "Gr%C3%BC%C3%9Fe");
  EXPECT_EQ(base::url::percent_encode("/home/a b", "/"), "/home/a%20b");
  EXPECT_EQ(base::url::percent_encode(std::string_view("\0", 1), std::string_view("\0/", 2)), "%00");
}

}  // namespace
