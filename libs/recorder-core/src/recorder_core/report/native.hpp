#pragma once
// The system's crash logs of the last launch: at start-up, while reports are allowed, the logs
// not reported yet become crash events for the client, and a record names the newest reached.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.hpp"
#include "base/json.hpp"

namespace recorder_core::report::native {

// The executable's name, as crash logs and their image lists carry it.
inline constexpr std::string_view EXECUTABLE = "orlumo";
// The record of the newest log a launch reached, in the data folder.
inline constexpr std::string_view RECORD = "native-crashes-reported";
// Logs larger than this are passed over unread.
inline constexpr std::uint64_t kMaxLogBytes = 1 << 20;

// Starts the thread "native-crashes" when reports are allowed and the client can send; the
// caller does not wait.
void report_since_last_launch(std::string_view identifier);

// The unread crash logs of this application in `folder`, sorted by name: after the record's
// trimmed text when there is a record, else those changed in the last 7 days.
std::vector<std::filesystem::path> unread(const std::filesystem::path& folder, const std::optional<std::string>& record,
                                          const base::clock::Clock& clock = base::clock::system());

// The crash event of a log's text, or none when it is not one of this application's crash
// reports.
std::optional<base::json::Value> event_of(std::string_view text, std::string_view identifier);

// "<exception type> <signal> <termination namespace>", each part kept only when plain.
std::string cause(const base::json::Value& body);
// The faulting thread's 64 innermost frames, outermost first.
base::json::Value stack(const base::json::Value& body);

// One pass of the thread: reads the record, hands the newest five unread logs' events to the
// client, and records the newest name.
void report_unread(const std::filesystem::path& folder, const std::filesystem::path& record_file,
                   std::string_view identifier);

// Tests only: waits for the thread a call started.
void join_for_tests();

}  // namespace recorder_core::report::native
