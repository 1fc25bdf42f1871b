#pragma once
// Why the AI client could not give an answer; the pages turn each code into their own words.
#include <string_view>

namespace orlumo_ai::error {

enum class Refusal {
  rate_limited = 0,
  quota_exceeded = 1,
  invalid_key = 2,
  permission_denied = 3,
  timeout = 4,
  content_filtered = 5,
  context_length_exceeded = 6,
  unavailable = 7,
  network = 8,
  not_found = 9,
  bad_answer = 10,
  not_set_up = 11,
};

constexpr std::string_view code(Refusal r) {
  switch (r) {
    case Refusal::rate_limited:
      return "rateLimited";
    case Refusal::quota_exceeded:
      return "quotaExceeded";
    case Refusal::invalid_key:
      return "invalidKey";
    case Refusal::permission_denied:
      return "permissionDenied";
    case Refusal::timeout:
      return "timeout";
    case Refusal::content_filtered:
      return "contentFiltered";
    case Refusal::context_length_exceeded:
      return "contextLengthExceeded";
    case Refusal::unavailable:
      return "unavailable";
    case Refusal::network:
      return "network";
    case Refusal::not_found:
      return "notFound";
    case Refusal::bad_answer:
      return "badAnswer";
    case Refusal::not_set_up:
      return "notSetUp";
  }
  return "badAnswer";
}

}  // namespace orlumo_ai::error
