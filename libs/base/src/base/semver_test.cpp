#include "base/semver.hpp"

#include <gtest/gtest.h>

namespace base::semver {
namespace {

TEST(Semver, ReadsWholeVersionsOnly) {
  struct Case {
    const char* text;
    bool reads;
  };
  for (const Case& c : std::vector<Case>{
           {"1.5.1", true},
           {"0.0.0", true},
           {"1.6.0-beta.1", true},
           {"1.5.1+build.2", true},
           {"1.0.0-rc.1+build.007", true},  // leading zeros allowed in build metadata
           {"1.0.0-x-y.--", true},
           {"", false},
           {"1.5", false},
           {"1.5.1.2", false},
           {"01.5.1", false},
           {"1.5.1-", false},
           {"1.5.1+", false},
           {"1.5.1-beta..1", false},
           {"1.5.1-01", false},  // a numeric pre-release identifier with a leading zero
           {"1.5.1-beta_1", false},
           {" 1.5.1", false},
           {"v1.5.1", false},
           {"1.5.18446744073709551616", false},
       }) {
    EXPECT_EQ(parse(c.text).has_value(), c.reads) << c.text;
  }
  auto v = parse("2.10.3-alpha.7+exp.sha.5114f85");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->major, 2u);
  EXPECT_EQ(v->minor, 10u);
  EXPECT_EQ(v->patch, 3u);
  EXPECT_EQ(v->pre, (std::vector<std::string>{"alpha", "7"}));
  EXPECT_EQ(v->build, (std::vector<std::string>{"exp", "sha", "5114f85"}));
}

TEST(Semver, RanksByNumbersThenPreReleaseThenBuild) {
  struct Case {
    const char* lower;
    const char* higher;
  };
  for (const Case& c : std::vector<Case>{
           {"1.5.1", "1.5.2"},
           {"1.9.0", "1.10.0"},
           {"1.99.99", "2.0.0"},
           {"1.6.0-beta.1", "1.6.0"},
           {"1.0.0-alpha", "1.0.0-alpha.1"},
           {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
           {"1.0.0-beta.2", "1.0.0-beta.11"},
           {"1.0.0-rc.1", "1.0.0"},
           {"1.5.1", "1.5.1+build.1"},
           {"1.5.1+build.1", "1.5.1+build.2"},
           {"1.5.1+build.9", "1.5.1+build.10"},
           {"1.5.1-rc.1+build.9", "1.5.1"},
       }) {
    auto a = parse(c.lower);
    auto b = parse(c.higher);
    ASSERT_TRUE(a && b) << c.lower << " " << c.higher;
    EXPECT_EQ(compare(*a, *b), std::strong_ordering::less) << c.lower << " < " << c.higher;
    EXPECT_EQ(compare(*b, *a), std::strong_ordering::greater) << c.higher << " > " << c.lower;
  }
  EXPECT_EQ(compare(*parse("1.5.1+b.1"), *parse("1.5.1+b.1")), std::strong_ordering::equal);
}

}  // namespace
}  // namespace base::semver
