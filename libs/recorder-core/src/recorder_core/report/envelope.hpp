#pragma once
// The wire form of the crash-report service, all derived from the report address: where
// envelopes go, the authentication header, and an envelope's bytes.
#include <expected>
#include <string>
#include <string_view>

#include "recorder_core/report/client.hpp"

namespace recorder_core::report::envelope {

inline constexpr std::string_view kAuthHeader = "x-crash-report-auth";
inline constexpr std::string_view kContentType = "application/x-crash-report-envelope";

// "https://<host>/api/<project>/envelope/".
std::string address_of(const Address& address);
// "CrashReport key=<public key>, client=<client name>/<version>".
std::string auth_of(const Address& address, std::string_view client_version);

// A header line {"event_id", "sent_at"}, an item header line {"length", "type": "event"} and
// the event, each in the canonical compact form; none when the event cannot be written.
std::expected<std::string, base::json::WriteError> bytes(const Envelope& envelope);

}  // namespace recorder_core::report::envelope
