#include "base/expected.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

struct Counted {
  int copies = 0;
  Counted() = default;
  Counted(const Counted& o) : copies(o.copies + 1) {}
  Counted(Counted&&) = default;
};

std::expected<Counted, std::string> made() { return Counted{}; }
std::expected<Counted, std::string> refused() { return std::unexpected(std::string("refused")); }

std::expected<int, std::string> copies_after_take(std::expected<Counted, std::string> (*source)()) {
  BASE_TAKE(value, source());
  return value.copies;
}

std::expected<int, std::string> owned() {
  BASE_TAKE(p, (std::expected<std::unique_ptr<int>, std::string>(std::make_unique<int>(4))));
  return *p;
}

TEST(BaseTake, MovesTheValueOut) {
  EXPECT_EQ(copies_after_take(made).value(), 0);
  EXPECT_EQ(owned().value(), 4) << "a move-only value";
}

TEST(BaseTake, ReturnsTheError) { EXPECT_EQ(copies_after_take(refused).error(), "refused"); }

}  // namespace
