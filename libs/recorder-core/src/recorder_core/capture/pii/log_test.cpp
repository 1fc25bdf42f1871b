// What the detectors are given never reaches the log, whether they find it, miss it or give up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log.hpp"
#include "base/regex.hpp"
#include "base/testing/expected.hpp"
#include "recorder_core/capture/pii.hpp"
#include "recorder_core/capture/redact/across_lines.hpp"

namespace recorder_core::capture::pii {
namespace {

using base::testing::HoldsError;
using base::testing::HoldsValue;

constexpr std::string_view kSecret = "sk-proj-Q7vXr2LmN9pTz4KwB8sYc1Hd";
constexpr std::string_view kEmail = "jane.doe@example.com";

ocr::Line line_of(std::string text, double y) {
  ocr::Line l;
  l.text = std::move(text);
  l.bounds = {10, y, 400, 20};
  l.tile = {0, 0, 600, 200};
  return l;
}

void expect_nothing_recorded_in(const base::log::Capture& capture) {
  for (std::string_view recorded :
       {kSecret, kEmail, std::string_view("Q7vXr2LmN9pTz4KwB8sYc1Hd"), std::string_view("jane.doe")}) {
    EXPECT_FALSE(capture.holds(recorded)) << recorded;
  }
}

TEST(DetectorLog, FindingsStayOutOfTheLog) {
  const std::string text = "key " + std::string(kSecret) + " mail " + std::string(kEmail);
  const std::vector<ocr::Line> lines = {line_of(text, 10), line_of(std::string(kSecret), 40)};
  const std::vector<std::uint8_t> rgba(600 * 200 * 4, 0xff);
  const redact::Pixels pixels{rgba, 600, 200};

  base::log::Capture capture;
  auto hits = find(text);
  ASSERT_THAT(hits, HoldsValue());
  std::vector<FoundKind> kinds;
  for (const Found& f : *hits) kinds.push_back(f.kind);
  EXPECT_EQ(kinds, (std::vector<FoundKind>{FoundKind::Secret, FoundKind::Email})) << "both were seen";
  EXPECT_THAT(tried(text), HoldsValue());
  EXPECT_FALSE(ranges(text).empty());
  auto per_line = find_in_lines(lines);
  ASSERT_THAT(per_line, HoldsValue());
  EXPECT_THAT(redact::continuations(lines, *per_line, pixels), HoldsValue());
  EXPECT_THAT(redact::private_keys(lines, 200), HoldsValue());
  expect_nothing_recorded_in(capture);
}

TEST(DetectorLog, AWithheldSearchStaysOutOfTheLog) {
  const std::string text = "key " + std::string(kSecret) + " mail " + std::string(kEmail);
  const std::vector<ocr::Line> lines = {line_of(text, 10)};

  base::log::Capture capture;
  base::regex::set_match_limit_for_tests(1);
  auto hits = find(text);
  auto per_line = find_in_lines(lines);
  auto whole = ranges(text);
  base::regex::reset_match_limit_for_tests();
  EXPECT_THAT(hits, HoldsError(Withheld::search_limit));
  EXPECT_THAT(per_line, HoldsError(Withheld::search_limit));
  EXPECT_EQ(whole, (std::vector<Range>{{0, text.size()}})) << "the whole text is blurred";
  expect_nothing_recorded_in(capture);
}

}  // namespace
}  // namespace recorder_core::capture::pii
