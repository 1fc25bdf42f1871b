#include "pqz/time.hpp"

#include <cstdint>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/civil.hpp"

namespace pqz::time {
namespace {

unsigned two_digits(std::string_view t, std::size_t at) {
  return static_cast<unsigned>((t[at] - '0') * 10 + (t[at + 1] - '0'));
}

}  // namespace

std::string iso_timestamp(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  auto since = duration_cast<nanoseconds>(when.time_since_epoch());
  if (since < nanoseconds::zero()) since = nanoseconds::zero();
  const std::int64_t total_seconds = duration_cast<seconds>(since).count();
  const std::int64_t millis = duration_cast<milliseconds>(since).count() % 1000;
  const base::civil::Date date = base::civil::from_days(total_seconds / 86400);
  const std::int64_t second_of_day = total_seconds % 86400;
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", date.year, date.month, date.day,
                     second_of_day / 3600, second_of_day / 60 % 60, second_of_day % 60, millis);
}

bool is_iso_timestamp(std::string_view t) {
  if (t.size() < 20) return false;
  for (std::size_t at : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18}) {
    if (!base::ascii::is_digit(t[at])) return false;
  }
  if (t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':') return false;
  const unsigned month = two_digits(t, 5);
  const unsigned day = two_digits(t, 8);
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  if (two_digits(t, 11) > 23 || two_digits(t, 14) > 59 || two_digits(t, 17) > 60) return false;

  std::string_view rest = t.substr(19);
  if (rest == "Z") return true;
  if (rest.empty() || rest.front() != '.') return false;
  rest.remove_prefix(1);
  std::size_t digits = 0;
  while (digits < rest.size() && base::ascii::is_digit(rest[digits])) ++digits;
  return digits >= 1 && digits <= 9 && rest.substr(digits) == "Z";
}

}  // namespace pqz::time
