#include "recorder_core/upload/contract.hpp"

#include <string>

#include "base/expected.hpp"

namespace recorder_core::upload::contract {
namespace {

namespace json = base::json;
using json::Record;
using json::RecordShape;
using json::Result;
using json::Value;

RecordShape shape(std::string_view name, std::vector<std::string_view> fields) {
  return RecordShape{
      .name = name, .fields = std::move(fields), .unknown = json::Unknown::skip, .array_form = false};
}

Result<RequestBudget> read_budget(const Value& v) {
  static const RecordShape s = shape("RequestBudget", {"requests", "windowMs"});
  BASE_TAKE(r, Record::open(v, s));
  BASE_TAKE(requests, r.required<std::uint64_t>("requests", json::as_u64));
  BASE_TAKE(window, r.required<std::uint64_t>("windowMs", json::as_u64));
  return RequestBudget{requests, window};
}

Result<RetryStatuses> read_statuses(const Value& v) {
  static const RecordShape s = shape("RetryStatuses", {"exactly", "from"});
  static const json::Reader<std::vector<std::uint16_t>> statuses = json::list_of<std::uint16_t>(json::as_u16);
  BASE_TAKE(r, Record::open(v, s));
  BASE_TAKE(exactly, r.required("exactly", statuses));
  BASE_TAKE(from, r.required<std::uint16_t>("from", json::as_u16));
  return RetryStatuses{std::move(exactly), from};
}

Result<Contract> read_contract(const Value& v) {
  static const RecordShape s = shape(
      "Contract", {"maxUploadBytes", "requestBudget", "retryAttempts", "retryBaseDelayMs", "retryStatuses"});
  BASE_TAKE(r, Record::open(v, s));
  Contract c;
  BASE_TAKE(max_bytes, r.required<std::uint64_t>("maxUploadBytes", json::as_u64));
  BASE_TAKE(budget, r.required<RequestBudget>("requestBudget", read_budget));
  BASE_TAKE(attempts, r.required<std::uint32_t>("retryAttempts", json::as_u32));
  BASE_TAKE(delay, r.required<std::uint64_t>("retryBaseDelayMs", json::as_u64));
  BASE_TAKE(statuses, r.required<RetryStatuses>("retryStatuses", read_statuses));
  c.max_upload_bytes = max_bytes;
  c.request_budget = budget;
  c.retry_attempts = attempts;
  c.retry_base_delay_ms = delay;
  c.retry_statuses = std::move(statuses);
  return c;
}

}  // namespace

std::expected<Value, ParseError> parse_api(std::string_view text) {
  auto v = json::parse(text);
  if (!v) return std::unexpected(ParseError{v.error().message});
  return std::move(*v);
}

std::expected<Contract, ParseError> parse(std::string_view text) {
  return json::read_text_as<ParseError, Contract>(text, read_contract);
}

Contract parse_or_stop(std::string_view text) {
  return or_stop(parse(text), "capture-client's upload contract reads");
}

const Value& API() {
  static const Value one =
      or_stop(parse_api(embedded_text("capture-api.json")), "wire-contracts' capture API reads");
  return one;
}

const Contract& CONTRACT() {
  static const Contract one = parse_or_stop(embedded_text("upload-contract.json"));
  return one;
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
