#include "shell/opener.hpp"

#include <gtest/gtest.h>

#include "base/testing/expected.hpp"
#include "shell/platform/headless_opener.hpp"

namespace shell::opener {
namespace {

using base::testing::HoldsError;
using base::testing::HoldsValue;
using platform::HeadlessOpener;
using Kind = HeadlessOpener::Kind;

TEST(Opener, InMemoryItKeepsEveryRequestAndFailsWhenTold) {
  HeadlessOpener opener;
  EXPECT_THAT(opener.open_url("https://example.com/help"), HoldsValue());
  EXPECT_THAT(opener.reveal("/home/u/guides/a.pqz"), HoldsValue());
  opener.fail_with("no handler");
  EXPECT_THAT(opener.open_path("/home/u/guides"), HoldsError(std::string("no handler")));
  opener.fail_with(std::nullopt);
  EXPECT_THAT(opener.open_path("/home/u"), HoldsValue());
  EXPECT_EQ(opener.requests(), (std::vector<HeadlessOpener::Request>{
                                   {Kind::url, "https://example.com/help"},
                                   {Kind::reveal, "/home/u/guides/a.pqz"},
                                   {Kind::path, "/home/u/guides"},
                                   {Kind::path, "/home/u"},
                               }));
}

}  // namespace
}  // namespace shell::opener
