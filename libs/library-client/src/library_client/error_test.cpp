#include "library_client/error.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace library_client::error {
namespace {

TEST(Error, TenCasesInTheirOrder) {
  struct Case {
    Error error;
    std::string described;
  };
  const std::vector<Case> cases = {
      {{Error::Changed{}}, "Changed"},
      {{Error::NotFound{}}, "NotFound"},
      {{Error::NotPaired{}}, "NotPaired"},
      {{Error::Unreachable{}}, "Unreachable"},
      {{Error::NotTheServer{}}, "NotTheServer"},
      {{Error::Refused{"rate-limited"}}, "Refused(rate-limited)"},
      {{Error::TooLarge{}}, "TooLarge"},
      {{Error::Status{500}}, "Status(500)"},
      {{Error::Malformed{}}, "Malformed"},
      {{Error::Io{std::errc::io_error}}, "Io(" + std::to_string(static_cast<int>(std::errc::io_error)) + ")"},
  };
  ASSERT_EQ(cases.size(), std::variant_size_v<decltype(Error::kind)>);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(cases[i].error.kind.index(), i) << cases[i].described;
    EXPECT_EQ(describe(cases[i].error), cases[i].described);
  }
  EXPECT_NE((Error{Error::Refused{"a"}}), (Error{Error::Refused{"b"}}));
  EXPECT_NE((Error{Error::Status{400}}), (Error{Error::Status{404}}));
}

}  // namespace
}  // namespace library_client::error
