#pragma once
// Whether macOS lets the application record. The latch is a stand-in until start readiness
// lands: it keeps its start value only; the answer's form is what a refused start carries.
#include <type_traits>
#include <variant>
#include <vector>

#include "base/json_fields.hpp"
#include "base/names.hpp"

namespace recorder_core::session::readiness {

class ReadinessLatch {
 public:
  explicit ReadinessLatch(bool screen_recording_missing) : missing_at_start_(screen_recording_missing) {}
  bool missing_at_start() const { return missing_at_start_; }

 private:
  bool missing_at_start_;
};

// A permission the application needs.
enum class Grant { screenRecording, accessibility };
constexpr auto names_of(Grant) {
  return base::names<Grant>(
      {{Grant::screenRecording, "screenRecording"}, {Grant::accessibility, "accessibility"}});
}
inline std::string_view code(Grant grant) { return base::code_of(grant); }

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
