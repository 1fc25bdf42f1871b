// The rules that pick each hit's covering, on small frames of lines whose characters are ten
// pixels wide, before the coverings are merged.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "recorder_core/capture/ocr/given.hpp"
#include "recorder_core/capture/redact/findings.hpp"

namespace recorder_core::capture::redact {
namespace {

using ocr::Line;
using ocr::PixelRect;

constexpr std::uint32_t kWidth = 1000;
constexpr std::uint32_t kHeight = 600;
constexpr PixelRect kWhole{0, 0, kWidth, kHeight};

// A recognised line with the boxes a recogniser measures for the finder's ranges.
Line line(std::string text, PixelRect bounds, PixelRect tile = kWhole) {
  Line l{.text = std::move(text), .bounds = bounds, .tile = tile};
  for (const pii::Range& r : pii::ranges(l.text)) l.boxes.push_back(ocr::evenly(l.text, r, bounds));
  return l;
}

Line with_box(Line l, std::optional<PixelRect> box) {
  l.boxes = {box};
  return l;
}

unblurred::Unblurred leaving(std::vector<MarkKind> kinds) { return unblurred::Unblurred::of(kinds); }

std::vector<Covering> covered(const std::vector<Line>& lines, unblurred::Unblurred switches = {}) {
  auto findings = pii::find_in_lines(lines);
  EXPECT_TRUE(findings);
  static const std::vector<std::uint8_t> white(std::size_t{kWidth} * kHeight * 4, 255);
  auto coverings = coverings_leaving(lines, *findings, switches, Pixels{white, kWidth, kHeight});
  EXPECT_TRUE(coverings);
  return coverings ? *coverings : std::vector<Covering>{};
}

TEST(RedactRules, PickEachHitsCovering) {
  // Two tiles, one above the other, overlapping by 80 rows; a line ending 2 px above the upper
  // tile's bottom touches its seam.
  const PixelRect upper{0, 0, kWidth, 300};
  const PixelRect lower{0, 220, kWidth, 380};
  // Two tiles side by side, overlapping by 360 columns.
  const PixelRect left{0, 0, 500, kHeight};
  const PixelRect right{140, 0, 860, kHeight};
  const std::string mail = "Mail jane.doe@example.com";
  constexpr MarkKind E = MarkKind::email, A = MarkKind::address, P = MarkKind::phone;

  struct Case {
    const char* meaning;
    std::vector<Line> lines;
    std::vector<MarkKind> kinds;
    std::optional<Mark> first = std::nullopt;
    std::optional<Mark> last = std::nullopt;
    unblurred::Unblurred switches = {};
  };
  const std::vector<Case> cases = {
      {"a town alone stays", {line("10115 Berlin", {100, 100, 120, 20})}, {}},
      {"a town under a street is an address",
       {line("Hauptstra\u00DFe 5", {100, 100, 130, 20}), line("10115 Berlin", {100, 130, 120, 20})},
       {A, A}},
      {"a town on the street's row is an address",
       {line("Hauptstra\u00DFe 5", {100, 100, 130, 20}), line("10115 Berlin", {400, 102, 120, 20})},
       {A, A}},
      {"a town too far below a street stays",
       {line("Hauptstra\u00DFe 5", {100, 100, 130, 20}), line("10115 Berlin", {100, 221, 120, 20})},
       {A}},
      {"a town beside the street's column stays",
       {line("Hauptstra\u00DFe 5", {100, 100, 130, 20}), line("10115 Berlin", {300, 130, 120, 20})},
       {A}},
      {"a town with another town between it and the street stays",
       {line("Hauptstra\u00DFe 5", {100, 100, 130, 20}), line("20095 Hamburg", {100, 130, 130, 20}),
        line("10115 Berlin", {100, 160, 120, 20})},
       {A, A},
       std::nullopt,
       Mark{A, 98, 126, 134, 28}},
      {"a seam: the same address read whole by the tile below is covered there",
       {line(mail, {0, 282, 250, 16}, upper), line(mail, {0, 282, 250, 16}, lower)},
       {E}},
      {"a seam: another address on the row of the tile below leaves this one covered",
       {line(mail, {0, 282, 250, 16}, upper), line("and then max@example.org", {200, 282, 240, 16}, lower)},
       {E, E}},
      {"a seam: the tile below reading the row cut at its own seam does not count",
       {line(mail, {0, 282, 250, 16}, upper), line(mail, {0, 282, 250, 16}, {0, 220, kWidth, 82})},
       {E, E}},
      {"a kind left unblurred stays", {line(mail, {100, 100, 250, 20})}, {}, {}, {}, leaving({E})},
      {"another kind left unblurred does not matter", {line(mail, {100, 100, 250, 20})}, {E}, {}, {}, leaving({P})},
      {"only the kind left unblurred stays",
       {line("jane.doe@example.com, +1 202 555 0143", {100, 100, 370, 20})},
       {P},
       {},
       {},
       leaving({E})},
      {"a measured box 2 px outside its line: the line is covered",
       {with_box(line(mail, {100, 100, 250, 20}), PixelRect{98, 100, 200, 20})},
       {E},
       Mark{E, 98, 96, 254, 28}},
      {"a measured box 1 px outside its line is used",
       {with_box(line(mail, {100, 100, 250, 20}), PixelRect{99, 100, 200, 20})},
       {E},
       Mark{E, 97, 96, 204, 28}},
      {"no box measured: the line is covered",
       {with_box(line(mail, {100, 100, 250, 20}), std::nullopt)},
       {E},
       Mark{E, 98, 96, 254, 28}},
      {"a word cut by the tile's right edge is taken whole from the next tile",
       {line(mail, {250, 100, 250, 20}, left), line("Mail jane.doe@example.com.au", {250, 100, 280, 20}, right)},
       {E, E},
       Mark{E, 298, 96, 234, 28}},
      {"a word cut by the tile's left edge is taken whole from the tile before",
       {line("jane.doe@example.com", {150, 100, 200, 20}, {146, 0, 854, kHeight}),
        line("Mail xxjane.doe@example.com", {80, 100, 270, 20}, left)},
       {E, E},
       Mark{E, 128, 96, 224, 28}},
  };
  for (const Case& c : cases) {
    const std::vector<Covering> got = covered(c.lines, c.switches);
    std::vector<MarkKind> kinds;
    for (const Covering& g : got) kinds.push_back(g.mark.kind);
    EXPECT_EQ(kinds, c.kinds) << c.meaning;
    if (c.first && !got.empty()) {
      EXPECT_EQ(got.front().mark, *c.first) << c.meaning;
    }
    if (c.last && !got.empty()) {
      EXPECT_EQ(got.back().mark, *c.last) << c.meaning;
    }
  }
}

TEST(RedactRules, ReadsCarryTheRealValueAndWhereItWasSeen) {
  const std::string mail = "Mail jane.doe@example.com";
  struct Case {
    const char* meaning;
    Line line;
    std::optional<sample::Read> read;
  };
  const std::vector<Case> cases = {
      {"at its measured box", line(mail, {100, 100, 250, 20}),
       sample::Read{PixelRect{150, 100, 200, 20}, "jane.doe@example.com", 0}},
      {"no box, the value is the whole line: at the line",
       with_box(line(" jane.doe@example.com ", {100, 100, 220, 20}), std::nullopt),
       sample::Read{PixelRect{100, 100, 220, 20}, "jane.doe@example.com", 0}},
      {"no box, the value is part of the line: no place", with_box(line(mail, {100, 100, 250, 20}), std::nullopt),
       sample::Read{std::nullopt, "jane.doe@example.com", 0}},
      {"a secret gets no sample", line("token ghp_A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q7r8", {100, 100, 460, 20}),
       std::nullopt},
  };
  for (const Case& c : cases) {
    const std::vector<Covering> got = covered({c.line});
    ASSERT_EQ(got.size(), 1u) << c.meaning;
    ASSERT_EQ(got[0].reads.size(), c.read ? 1u : 0u) << c.meaning;
    if (!c.read) continue;
    EXPECT_EQ(got[0].reads[0].place, c.read->place) << c.meaning;
    EXPECT_EQ(got[0].reads[0].text, c.read->text) << c.meaning;
    EXPECT_EQ(got[0].reads[0].reading, c.read->reading) << c.meaning;
  }
}

TEST(RedactRules, AnAlternativeReadingIsCoveredWithItsIndex) {
  Line l = line("Mail jane doe", {100, 100, 130, 20});
  const std::string alt = "Mail jane@doe.de";
  std::vector<std::optional<PixelRect>> boxes;
  for (const pii::Range& r : pii::ranges(alt)) boxes.push_back(ocr::evenly(alt, r, {100, 100, 160, 20}));
  l.alternatives.emplace_back(alt, boxes);
  const std::vector<Covering> got = covered({l});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].mark.kind, MarkKind::email);
  ASSERT_EQ(got[0].reads.size(), 1u);
  EXPECT_EQ(got[0].reads[0].reading, 1u);
  EXPECT_EQ(got[0].reads[0].text, "jane@doe.de");
}

}  // namespace
}  // namespace recorder_core::capture::redact
