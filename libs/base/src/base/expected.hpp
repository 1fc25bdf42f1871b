#pragma once
// Early return of a failed std::expected, for readers that take one result after another.
#include <expected>
#include <utility>

// Moves the value of `expr` (a std::expected) into a new local `var`, or returns its error
// from the enclosing function. `var` is the value itself, not the expected.
#define BASE_TAKE(var, expr)                                                \
  auto taken_##var = (expr);                                                \
  if (!taken_##var) return std::unexpected(std::move(taken_##var).error()); \
  auto var = std::move(*taken_##var)
