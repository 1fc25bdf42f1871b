#include "pqz/time.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace pqz::time {
namespace {

using namespace std::chrono;

TEST(IsoTimestamp, WritesUtcWithTruncatedMilliseconds) {
  struct Case {
    const char* meaning;
    system_clock::time_point when;
    const char* text;
  };
  const sys_days leap_day = year{2000} / February / 29;
  const std::vector<Case> cases = {
      {"the epoch", system_clock::time_point{}, "1970-01-01T00:00:00.000Z"},
      {"the last nanosecond of a second", leap_day + nanoseconds(999'999'999), "2000-02-29T00:00:00.999Z"},
      {"before 1970", system_clock::time_point{} - seconds(1), "1970-01-01T00:00:00.000Z"},
      {"a nanosecond before 1970", system_clock::time_point{} - nanoseconds(1), "1970-01-01T00:00:00.000Z"},
      {"end of a day",
       sys_days{year{2024} / December / 31} + hours(23) + minutes(59) + seconds(59) + milliseconds(7),
       "2024-12-31T23:59:59.007Z"},
      {"the last year the clock holds", sys_days{year{2261} / March / 1}, "2261-03-01T00:00:00.000Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(iso_timestamp(c.when), c.text) << c.meaning;
    EXPECT_TRUE(is_iso_timestamp(iso_timestamp(c.when))) << c.meaning;
  }
}

TEST(IsoTimestamp, AcceptsOnlyItsForm) {
  struct Case {
    const char* text;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"2024-02-31T23:59:60Z", true},  // the day is not held to its month
      {"2024-01-01T00:00:00.5Z", true},
      {"2024-01-01T00:00:00.123456789Z", true},
      {"2024-01-01T00:00:00.000Z", true},
      {"2024-01-01T00:00:00", false},
      {"2024-01-01T00:00:00.Z", false},
      {"2024-01-01T00:00:00.1234567890Z", false},
      {"2024-13-01T00:00:00Z", false},
      {"2024-00-01T00:00:00Z", false},
      {"2024-01-00T00:00:00Z", false},
      {"2024-01-32T00:00:00Z", false},
      {"2024-01-01T24:00:00Z", false},
      {"2024-01-01T00:60:00Z", false},
      {"2024-01-01T00:00:61Z", false},
      {"2024-01-01t00:00:00Z", false},
      {"2024-01-01T00:00:00z", false},
      {"2024-01-01 00:00:00Z", false},
      {"2024-01-01T00:00:00+00:00", false},
      {"2024-01-01T00:00:00Z ", false},
      {"2024-01-01T00:00:00.1x2Z", false},
      {"24-01-01T00:00:00Z", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_iso_timestamp(c.text), c.accepted) << c.text;
}

}  // namespace
}  // namespace pqz::time
