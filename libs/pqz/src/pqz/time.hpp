#pragma once
// Timestamps of the documents and the envelope: UTC, milliseconds, a final "Z".
#include <chrono>
#include <string>
#include <string_view>

namespace pqz::time {

// "2000-02-29T00:00:00.999Z": milliseconds truncated; a time before 1970 gives the epoch.
std::string iso_timestamp(std::chrono::system_clock::time_point when);

// The form accepted on reading: "YYYY-MM-DDTHH:MM:SS", then "Z" or "." with 1 to 9 digits
// and "Z". The day is not held to its month's length; second 60 passes.
bool is_iso_timestamp(std::string_view text);

}  // namespace pqz::time
