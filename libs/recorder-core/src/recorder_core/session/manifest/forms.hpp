#pragma once
// Pieces shared by the manifest's writers and readers.
#include <cmath>
#include <optional>
#include <string>

#include "base/json.hpp"

namespace recorder_core::session::manifest::forms {

using base::json::Value;

// A required float: not finite is 0, so the file stays readable.
inline Value number(double d) { return std::isfinite(d) ? Value(d) : Value(0.0); }
// An optional float: not finite is absent.
inline Value number(const std::optional<double>& d) {
  return d && std::isfinite(*d) ? Value(*d) : Value(nullptr);
}
inline Value text(const std::optional<std::string>& s) { return s ? Value(*s) : Value(nullptr); }

inline const base::json::Reader<bool> Bool = base::json::as_bool;
inline const base::json::Reader<std::string> String = base::json::as_string;
inline const base::json::Reader<std::uint32_t> U32 = base::json::as_u32;
inline const base::json::Reader<std::uint64_t> U64 = base::json::as_u64;
inline const base::json::Reader<double> F64 = base::json::as_f64;

}  // namespace recorder_core::session::manifest::forms
