#pragma once
// Whether macOS lets the application record, and the permissions it needs: the answer a
// refused start carries.
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "base/json_fields.hpp"
#include "base/names.hpp"

namespace recorder_core::session::readiness {

// A permission the application needs.
enum class Grant { screenRecording, accessibility };
constexpr auto names_of(Grant) {
  return base::names<Grant>(
      {{Grant::screenRecording, "screenRecording"}, {Grant::accessibility, "accessibility"}});
}
inline std::string_view code(Grant grant) { return base::code_of(grant); }
// Exactly "screenRecording" or "accessibility"; anything else is refused naming the two.
base::json::Result<Grant> read_grant(const base::json::Value& v);

// Whether recording can start, tagged by "status".
struct Ready {
  bool operator==(const Ready&) const = default;
};
struct NeedsRestart {
  bool operator==(const NeedsRestart&) const = default;
};
struct NeedsRegrant {
  bool operator==(const NeedsRegrant&) const = default;
};
struct Blocked {
  std::vector<Grant> missing;  // "screenRecording" first when both
  bool operator==(const Blocked&) const = default;
};
using CaptureReadiness = std::variant<Ready, NeedsRestart, NeedsRegrant, Blocked>;
const base::json::Fields<Ready>& json_fields(std::type_identity<Ready>);
const base::json::Fields<NeedsRestart>& json_fields(std::type_identity<NeedsRestart>);
const base::json::Fields<NeedsRegrant>& json_fields(std::type_identity<NeedsRegrant>);
const base::json::Fields<Blocked>& json_fields(std::type_identity<Blocked>);

}  // namespace recorder_core::session::readiness
