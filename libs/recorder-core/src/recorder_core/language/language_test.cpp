#include "recorder_core/language/language.hpp"

#include <gtest/gtest.h>

namespace recorder_core::language {
namespace {

TEST(Language, CodesFollowTheIndexOrder) {
  const char* codes[] = {"en", "de", "fr", "es", "it"};
  for (Language l : ALL) EXPECT_EQ(code(l), codes[static_cast<int>(l)]);
}

TEST(Language, InUseIsEnglishUntilFixedAndThenFixedOnce) {
  IN_USE.reset_for_tests();
  EXPECT_EQ(IN_USE.fixed(), std::nullopt);
  EXPECT_EQ(IN_USE.get(), Language::en);

  EXPECT_EQ(IN_USE.set(Language::de), Language::de);
  EXPECT_EQ(IN_USE.set(Language::it), Language::de) << "a second fix leaves the first";
  EXPECT_EQ(IN_USE.get(), Language::de);

  IN_USE.reset_for_tests();
  EXPECT_EQ(IN_USE.get(), Language::en);
}

}  // namespace
}  // namespace recorder_core::language
