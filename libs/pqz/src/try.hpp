#pragma once
// Early return of a failed std::expected, for the record readers.
#define PQZ_TRY(var, expr) \
  auto var = (expr);       \
  if (!var) return std::unexpected(std::move(var).error())
