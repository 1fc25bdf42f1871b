#pragma once
// The filter before sending: every event is rebuilt from an allow-list of its fields.
#include <optional>

#include "base/json.hpp"

namespace recorder_core::report {

// The event as it may leave, or none: a usage event keeps its name's extras, an exception
// event its reduced exceptions at level "fatal", anything else is not sent.
std::optional<base::json::Value> scrub(base::json::Value event);

// A stack trace's frames with only "function", "module", "lineno" and "in_app".
base::json::Value frames_only(const base::json::Value& stacktrace);

}  // namespace recorder_core::report
