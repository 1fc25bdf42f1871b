#pragma once
// Crash and usage reports: whether they may be sent, the one crash-report client, and the
// usage events the program hands it.
#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "base/names.hpp"
#include "base/seam.hpp"
#include "recorder_core/report/client.hpp"
#include "shell/app.hpp"

namespace recorder_core::report {

// True while reports are allowed; read without a lock at every send and usage event.
inline std::atomic<bool> ALLOWED{false};
// The started client; set once per process and kept until it ends.
inline std::atomic<Client*> CLIENT{nullptr};

// The report address built into the program (ORLUMO_CRASH_REPORT_ADDRESS, empty by default);
// tests put their own.
base::Seam<std::string>& address_seam();

// https, a user part of 32 hex digits (the project's public key), a host, and a path of one
// project number; none otherwise.
std::optional<Address> parse_address(std::string_view text);

Options options(const Address& address);

// ALLOWED := `allowed`; when allowed, starts the client for the trimmed address unless one has
// started in this process. An empty or unreadable address starts nothing.
void start(bool allowed, std::string_view address);

// Clients started in this process (at most one).
int client_starts();

enum class Refused { notWritten };
constexpr auto names_of(Refused) { return base::names<Refused>({{Refused::notWritten, "notWritten"}}); }
inline std::string_view code(Refused r) { return base::code_of(r); }
// Saves the choice first; only then sets ALLOWED and, when on, starts the client once.
std::expected<void, Refused> set_crash_reports(const shell::App& app, bool on);

using Extras = std::vector<std::pair<std::string_view, std::uint64_t>>;

// The usage event of `which` with its extras, each a JSON integer; a name given twice keeps
// the last value.
base::json::Value usage_event(std::string_view which, const Extras& extras);
// Hands the usage event to the client while reports are allowed.
void usage(std::string_view which, const Extras& extras);

// Tests only: starts a client with these options, as `start` would once.
Client& start_for_tests(Options options);
// Tests only: no client, none started, reports not allowed, the terminate handler put back.
void reset_for_tests();

}  // namespace recorder_core::report
