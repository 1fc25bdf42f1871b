#include "recorder_core/upload/contract.hpp"

#include <string>

#include "base/expected.hpp"

namespace recorder_core::upload::contract {
namespace {

namespace json = base::json;
using json::Value;

constexpr json::Form kObjectOnly{.array_form = false};

}  // namespace

const json::Fields<RequestBudget>& json_fields(std::type_identity<RequestBudget>) {
  static const json::Fields<RequestBudget> kFields{"RequestBudget",
                                                  {
                                                      json::field("requests", &RequestBudget::requests),
                                                      json::field("windowMs", &RequestBudget::window_ms),
                                                  },
                                                  kObjectOnly};
  return kFields;
}

const json::Fields<RetryStatuses>& json_fields(std::type_identity<RetryStatuses>) {
  static const json::Fields<RetryStatuses> kFields{"RetryStatuses",
                                                  {
                                                      json::field("exactly", &RetryStatuses::exactly),
                                                      json::field("from", &RetryStatuses::from),
                                                  },
                                                  kObjectOnly};
  return kFields;
}

const json::Fields<Contract>& json_fields(std::type_identity<Contract>) {
  static const json::Fields<Contract> kFields{
      "Contract",
      {
          json::field("maxUploadBytes", &Contract::max_upload_bytes),
          json::field("requestBudget", &Contract::request_budget),
          json::field("retryAttempts", &Contract::retry_attempts),
          json::field("retryBaseDelayMs", &Contract::retry_base_delay_ms),
          json::field("retryStatuses", &Contract::retry_statuses),
      },
      kObjectOnly};
  return kFields;
}

std::expected<Value, ParseError> parse_api(std::string_view text) {
  BASE_TAKE(api, json::parse(text), parse_error<json::ReadError>);
  return api;
}

std::expected<Contract, ParseError> parse(std::string_view text) { return decoded<Contract>(text); }

Contract parse_or_stop(std::string_view text) {
  return or_stop(parse(text), "capture-client's upload contract reads");
}

const Value& API() {
  static const Value kApi =
      or_stop(parse_api(embedded_text("capture-api.json")), "wire-contracts' capture API reads");
  return kApi;
}

const Contract& CONTRACT() {
  static const Contract kContract = parse_or_stop(embedded_text("upload-contract.json"));
  return kContract;
}

std::uint64_t cap_in(const Value& api, std::string_view path) {
  const std::string pointer = "/endpoints/" + std::string(path);
  const Value* at = nullptr;
  try {
    const Value::json_pointer p(pointer);
    if (api.contains(p)) at = &api.at(p);
  } catch (const Value::exception&) {
    at = nullptr;  // not a pointer at all
  }
  if (at == nullptr || !at->is_number_unsigned()) stop("the capture API caps " + std::string(path));
  return at->get<std::uint64_t>();
}

std::uint64_t cap(std::string_view path) { return cap_in(API(), path); }

}  // namespace recorder_core::upload::contract
