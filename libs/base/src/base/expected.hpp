#pragma once
// Early return of a failed std::expected, for code that takes one result after another.
//
//   BASE_TAKE(var, expr)        declares `var`, the value of `expr`
//   BASE_ASSIGN(lhs, expr)      moves the value of `expr` into an existing `lhs`
//   BASE_TRY(expr)              an expected<void>, or one whose value is not wanted
//
// Each returns the error of a failed `expr` from the enclosing function. An optional last
// argument maps the error on the way out: BASE_TAKE(n, read(v), to_parse_error) returns
// std::unexpected(to_parse_error(error)).
#include <expected>
#include <utility>

namespace base::detail {

template <class E>
E&& mapped_error(E&& e) {
  return std::forward<E>(e);
}
template <class E, class Map>
auto mapped_error(E&& e, Map&& map) {
  return std::forward<Map>(map)(std::forward<E>(e));
}

}  // namespace base::detail

#define BASE_CONCAT_INNER(a, b) a##b
#define BASE_CONCAT(a, b) BASE_CONCAT_INNER(a, b)

#define BASE_TAKE(var, expr, ...)                                                                  \
  auto taken_##var = (expr);                                                                       \
  if (!taken_##var)                                                                                \
    return std::unexpected(                                                                        \
        ::base::detail::mapped_error(std::move(taken_##var).error() __VA_OPT__(, ) __VA_ARGS__)); \
  auto var = std::move(*taken_##var)

#define BASE_ASSIGN_IMPL(tmp, lhs, expr, ...)                                              \
  do {                                                                                     \
    auto tmp = (expr);                                                                     \
    if (!tmp)                                                                              \
      return std::unexpected(                                                              \
          ::base::detail::mapped_error(std::move(tmp).error() __VA_OPT__(, ) __VA_ARGS__)); \
    lhs = std::move(*tmp);                                                                 \
  } while (false)
#define BASE_ASSIGN(lhs, expr, ...) \
  BASE_ASSIGN_IMPL(BASE_CONCAT(base_assigned_, __LINE__), lhs, expr __VA_OPT__(, ) __VA_ARGS__)

#define BASE_TRY_IMPL(tmp, expr, ...)                                                      \
  do {                                                                                     \
    auto tmp = (expr);                                                                     \
    if (!tmp)                                                                              \
      return std::unexpected(                                                              \
          ::base::detail::mapped_error(std::move(tmp).error() __VA_OPT__(, ) __VA_ARGS__)); \
  } while (false)
#define BASE_TRY(expr, ...) BASE_TRY_IMPL(BASE_CONCAT(base_tried_, __LINE__), expr __VA_OPT__(, ) __VA_ARGS__)
