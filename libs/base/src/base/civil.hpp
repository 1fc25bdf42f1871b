#pragma once
// Days since 1970-01-01 as a proleptic Gregorian date: plain arithmetic, no time zone, no lock,
// so a signal handler may use it too.
#include <cstdint>

namespace base::civil {

struct Date {
  std::int64_t year;
  unsigned month;  // 1 to 12
  unsigned day;    // 1 to 31
};

// In 400-year eras of 146097 days with years counted from March.
constexpr Date from_days(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

static_assert(from_days(0).year == 1970 && from_days(0).month == 1 && from_days(0).day == 1);
static_assert(from_days(11016).year == 2000 && from_days(11016).month == 2 && from_days(11016).day == 29);

}  // namespace base::civil
