#pragma once
// GoogleTest matchers for std::expected:
//   EXPECT_THAT(read(x), HoldsValue());            // any value
//   EXPECT_THAT(read(x), HoldsValue(Eq(3)));        // a value that matches
//   EXPECT_THAT(read(x), HoldsError(Eq(E::busy)));  // an error that matches
//   EXPECT_THAT(read(x), HoldsErrorCode("busy"));   // an error whose code() is this
// A mismatch says what the expected held instead.
#include <gmock/gmock.h>

#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

namespace base::testing {

namespace detail {

template <class X>
std::string what_it_holds(const X& x) {
  if (x.has_value()) {
    if constexpr (std::is_void_v<typename X::value_type>) {
      return "holds a value";
    } else {
      return "holds the value " + ::testing::PrintToString(*x);
    }
  }
  if constexpr (requires { code(x.error()); }) {
    return "holds the error " + std::string(code(x.error()));
  } else if constexpr (requires { std::string(x.error().message); }) {
    return "holds the error \"" + std::string(x.error().message) + "\"";
  } else {
    return "holds the error " + ::testing::PrintToString(x.error());
  }
}

enum class Side { value, error };

struct Anything {};

template <Side side, class Inner>
class Holds {
 public:
  explicit Holds(Inner inner) : inner_(std::move(inner)) {}

  template <class X>
  operator ::testing::Matcher<X>() const {  // NOLINT(google-explicit-constructor)
    return ::testing::MakeMatcher(new Impl<std::remove_cvref_t<X>>(inner_));
  }

 private:
  template <class X>
  class Impl : public ::testing::MatcherInterface<const X&> {
   public:
    using Held = std::conditional_t<side == Side::value, typename X::value_type, typename X::error_type>;
    explicit Impl(const Inner& inner) : inner_(inner) {}

    bool MatchAndExplain(const X& x, ::testing::MatchResultListener* listener) const override {
      const bool right_side = side == Side::value ? x.has_value() : !x.has_value();
      if (!right_side) {
        *listener << what_it_holds(x);
        return false;
      }
      if constexpr (std::is_same_v<Inner, Anything>) {
        return true;
      } else if constexpr (side == Side::value) {
        return ::testing::SafeMatcherCast<const Held&>(inner_).MatchAndExplain(*x, listener);
      } else {
        return ::testing::SafeMatcherCast<const Held&>(inner_).MatchAndExplain(x.error(), listener);
      }
    }
    void DescribeTo(std::ostream* os) const override {
      *os << (side == Side::value ? "holds a value" : "holds an error");
      if constexpr (!std::is_same_v<Inner, Anything>) {
        *os << " that ";
        ::testing::SafeMatcherCast<const Held&>(inner_).DescribeTo(os);
      }
    }

   private:
    Inner inner_;
  };

  Inner inner_;
};

}  // namespace detail

inline auto HoldsValue() { return detail::Holds<detail::Side::value, detail::Anything>({}); }
template <class M>
auto HoldsValue(M matcher) {
  return detail::Holds<detail::Side::value, M>(std::move(matcher));
}
template <class M>
auto HoldsError(M matcher) {
  return detail::Holds<detail::Side::error, M>(std::move(matcher));
}

MATCHER_P(HoldsErrorCode, want, "holds the error " + std::string(want)) {
  if (arg.has_value()) {
    *result_listener << detail::what_it_holds(arg);
    return false;
  }
  const std::string got(code(arg.error()));
  if (got == std::string_view(want)) return true;
  *result_listener << "holds the error " << got;
  return false;
}

}  // namespace base::testing
