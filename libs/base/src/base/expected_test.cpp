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
  Counted& operator=(Counted&&) = default;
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

struct Wrapped {
  std::string why;
};
Wrapped wrap(std::string why) { return Wrapped{"wrapped: " + why}; }

std::expected<std::size_t, Wrapped> mapped(std::expected<Counted, std::string> (*source)()) {
  BASE_TAKE(value, source(), wrap);
  return static_cast<std::size_t>(value.copies);
}

std::expected<void, std::string> check(bool ok) {
  if (ok) return {};
  return std::unexpected(std::string("checked"));
}

std::expected<int, std::string> assigned(std::expected<Counted, std::string> (*source)(), bool ok) {
  Counted into;
  into.copies = 7;
  BASE_ASSIGN(into, source());
  BASE_TRY(check(ok));
  return into.copies;
}

std::expected<int, Wrapped> tried(bool ok) {
  BASE_TRY(check(ok), wrap);
  BASE_TRY(made(), wrap);  // a value not wanted
  return 1;
}

TEST(BaseTake, MapsTheErrorOnTheWayOut) {
  EXPECT_EQ(mapped(refused).error().why, "wrapped: refused");
  EXPECT_EQ(mapped(made).value(), 0u);
}

TEST(BaseAssign, MovesIntoAnExistingVariable) {
  EXPECT_EQ(assigned(made, true).value(), 0) << "moved, not copied";
  EXPECT_EQ(assigned(refused, true).error(), "refused");
  EXPECT_EQ(assigned(made, false).error(), "checked");
}

TEST(BaseTry, ReturnsTheErrorOfAVoidResult) {
  EXPECT_EQ(tried(true).value(), 1);
  EXPECT_EQ(tried(false).error().why, "wrapped: checked");
}

}  // namespace
