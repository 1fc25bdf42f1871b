#pragma once
// The capture API, read as a whole for the caps it states, and the upload pacing contract.
// Each is parsed on first use and lives for the rest of the process.
#include <cstdint>
#include <expected>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/json_fields.hpp"
#include "recorder_core/upload/stop.hpp"

namespace recorder_core::upload::contract {

struct RequestBudget {
  std::uint64_t requests = 0;
  std::uint64_t window_ms = 0;
};

struct RetryStatuses {
  std::vector<std::uint16_t> exactly;
  std::uint16_t from = 0;
};

// Every member is required, though only the byte cap is read here: a contract without them
// does not start.
struct Contract {
  std::uint64_t max_upload_bytes = 0;
  RequestBudget request_budget;
  std::uint32_t retry_attempts = 0;
  std::uint64_t retry_base_delay_ms = 0;
  RetryStatuses retry_statuses;
};

// Each member required, other keys skipped; objects only.
const base::json::Fields<RequestBudget>& json_fields(std::type_identity<RequestBudget>);
const base::json::Fields<RetryStatuses>& json_fields(std::type_identity<RetryStatuses>);
const base::json::Fields<Contract>& json_fields(std::type_identity<Contract>);

// The capture API document (any JSON value); stops with "wire-contracts' capture API reads".
const base::json::Value& API();
// The pacing contract; stops with "capture-client's upload contract reads".
const Contract& CONTRACT();

std::expected<base::json::Value, ParseError> parse_api(std::string_view text);
std::expected<Contract, ParseError> parse(std::string_view text);
// `parse` or the pacing contract's stop.
Contract parse_or_stop(std::string_view text);

// The non-negative integer at "/endpoints/{path}" of the capture API; any other value, or
// none, stops with "the capture API caps {path}".
std::uint64_t cap(std::string_view path);
// The same, in a given document.
std::uint64_t cap_in(const base::json::Value& api, std::string_view path);

}  // namespace recorder_core::upload::contract
