#include "recorder_core/capture/redact/findings.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "base/expected.hpp"
#include "base/unicode.hpp"
#include "recorder_core/capture/redact/across_lines.hpp"
#include "recorder_core/capture/redact/rows.hpp"

namespace recorder_core::capture::redact {

using ocr::Line;
using ocr::PixelRect;
using pii::Found;
using pii::FoundKind;

namespace {

constexpr double kSeam = 4;

// What the rules look at, once per frame.
struct Frame {
  std::span<const Line> lines;
  std::span<const pii::LineFindings> findings;
  std::vector<std::vector<ocr::Reading>> readings;  // per line
  std::vector<PixelRect> address_lines;
  std::vector<PixelRect> town_lines;
  unblurred::Unblurred switches;
  Pixels pixels;
};

bool holds_kind(const pii::LineFindings& line, FoundKind kind) {
  return std::ranges::any_of(line, [kind](const std::vector<Found>& reading) {
    return std::ranges::any_of(reading, [kind](const Found& f) { return f.kind == kind; });
  });
}

double middle(const PixelRect& r) { return r.y + r.height / 2; }

// An address line near enough to make a postcode and place an address.
bool town_supported(const Frame& frame, const PixelRect& l) {
  for (const PixelRect& s : frame.address_lines) {
    if (on_the_same_row(s, l)) return true;
    if (!overlaps_horizontally(s, l)) continue;
    const bool s_upper = s.y <= l.y;
    const PixelRect& upper = s_upper ? s : l;
    const PixelRect& lower = s_upper ? l : s;
    if (lower.y - bottom_of(upper) > 5 * std::max(s.height, l.height)) continue;
    const double lo = std::min(middle(l), middle(s)), hi = std::max(middle(l), middle(s));
    const bool town_between = std::ranges::any_of(frame.town_lines, [&](const PixelRect& k) {
      return overlaps_horizontally(k, s) && !on_the_same_row(k, s) && !on_the_same_row(k, l) && lo < middle(k) &&
             middle(k) < hi;
    });
    if (!town_between) return true;
  }
  return false;
}

bool touches_a_seam(const Line& line, double frame_height) {
  const PixelRect& t = line.tile;
  const PixelRect& b = line.bounds;
  return (t.y > 0 && b.y <= t.y + kSeam) || (bottom_of(t) < frame_height && bottom_of(b) >= bottom_of(t) - kSeam);
}

bool clear_of_seams(const Line& line, double frame_height) {
  const PixelRect& t = line.tile;
  const PixelRect& b = line.bounds;
  return (t.y <= 0 || t.y + kSeam < b.y) && (bottom_of(t) >= frame_height || bottom_of(b) < bottom_of(t) - kSeam);
}

// Hit k's own box, when the recogniser measured one that fits its line and covers something.
std::optional<PixelRect> measured(const Line& line, const ocr::Reading& reading, std::size_t hits, std::size_t k,
                                  const Pixels& pixels) {
  if (k >= reading.boxes.size() || !reading.boxes[k] || reading.boxes.size() != hits) return std::nullopt;
  const PixelRect& b = *reading.boxes[k];
  const PixelRect& l = line.bounds;
  if (!(b.x >= l.x - 1 && b.y >= l.y - 1 && right_of(b) <= right_of(l) + 1 && bottom_of(b) <= bottom_of(l) + 1))
    return std::nullopt;
  const Margins m = margins_for(b.height);
  if (!Covering::of(MarkKind::other, b, pixels.width, pixels.height, m.x, m.y)) return std::nullopt;
  return b;
}

// The same kind read whole by another tile on the row, where this hit would be covered: that
// tile's covering hides it.
bool found_whole_elsewhere(const Frame& frame, std::size_t at, FoundKind kind, const PixelRect& rect) {
  const Line& line = frame.lines[at];
  const double height = frame.pixels.height;
  if (!touches_a_seam(line, height)) return false;
  for (std::size_t i = 0; i < frame.lines.size(); ++i) {
    const Line& other = frame.lines[i];
    if (other.tile == line.tile || !clear_of_seams(other, height) || !on_the_same_row(other.bounds, line.bounds) ||
        !overlaps_horizontally(other.bounds, line.bounds))
      continue;
    const auto& readings = frame.readings[i];
    for (std::size_t r = 0; r < readings.size() && r < frame.findings[i].size(); ++r) {
      const auto& hits = frame.findings[i][r];
      for (std::size_t k = 0; k < hits.size(); ++k) {
        if (hits[k].kind != kind) continue;
        const PixelRect place = measured(other, readings[r], hits.size(), k, frame.pixels).value_or(other.bounds);
        if (overlaps_horizontally(place, rect)) return true;
      }
    }
  }
  return false;
}

// The hit's bytes, or nothing when its range is not a slice of the text.
std::string_view slice(std::string_view text, pii::Range range) {
  const auto boundary = [&](std::size_t at) {
    return at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
  };
  if (range.start > range.end || range.end > text.size() || !boundary(range.start) || !boundary(range.end))
    return {};
  return text.substr(range.start, range.end - range.start);
}

bool gets_a_sample(MarkKind kind) {
  const auto& kinds = sample::TABLE().kinds;
  return kind != MarkKind::secret && std::ranges::find(kinds, kind) != kinds.end();
}

// A hit against a tile's side edge may be a word the tile cut: the neighbouring tile's line
// on the row gives the whole word.
PixelRect extended_at_seams(const PixelRect& rect, const Line& line, std::span<const Line> lines) {
  const PixelRect& t = line.tile;
  const double x = rect.x, right = right_of(rect);
  const bool at_left = x <= t.x + kSeam;
  const bool at_right = right >= right_of(t) - kSeam;
  if (!at_left && !at_right) return rect;
  double left_end = x, right_end = right;
  for (const Line& other : lines) {
    if (other.tile == t || !on_the_same_row(other.bounds, rect)) continue;
    const PixelRect& b = other.bounds;
    if (at_right && b.x < right && right < right_of(b)) right_end = std::max(right_end, word_at(other, right).second);
    if (at_left && b.x < x && x < right_of(b)) left_end = std::min(left_end, word_at(other, x).first);
  }
  return {left_end, rect.y, right_end - left_end, rect.height};
}

// The covering of hit k of reading r of line `at`; none when a rule leaves the hit uncovered,
// an error when it must be covered and cannot be.
std::expected<std::optional<Covering>, ocr::Unread> covering_of(const Frame& frame, std::size_t at, std::size_t r,
                                                                std::size_t k) {
  const Line& line = frame.lines[at];
  const ocr::Reading& reading = frame.readings[at][r];
  const std::vector<Found>& hits = frame.findings[at][r];
  const Found& hit = hits[k];
  const MarkKind kind = mark_kind_of(hit.kind);

  if (hit.kind == FoundKind::Town && !town_supported(frame, line.bounds)) return std::nullopt;

  const std::optional<PixelRect> box = measured(line, reading, hits.size(), k, frame.pixels);
  PixelRect rect = box.value_or(line.bounds);

  if (found_whole_elsewhere(frame, at, hit.kind, rect)) return std::nullopt;

  if (frame.switches.leaves(kind)) {
    // A search withheld on the same text keeps the hit covered.
    auto tried = pii::tried(reading.text);
    if (tried && frame.switches.leaves_found(hit, *tried)) return std::nullopt;
  }

  std::optional<sample::Read> read;
  const std::string_view text = slice(reading.text, hit.range);
  if (gets_a_sample(kind)) {
    read = sample::Read{.place = std::nullopt, .text = std::string(text), .reading = r};
    if (box)
      read->place = box;
    else if (base::unicode::trim(text) == base::unicode::trim(reading.text))
      read->place = line.bounds;
  }

  rect = extended_at_seams(rect, line, frame.lines);
  if (hit.kind == FoundKind::Secret)
    rect = across_its_row(rect, line, frame.lines, reading.text, hit.range, frame.pixels);

  const Margins m = margins_for(rect.height);
  auto covering = Covering::of(kind, rect, frame.pixels.width, frame.pixels.height, m.x, m.y);
  if (!covering) return std::unexpected(ocr::Unread::Failed);
  if (read) covering->reads.push_back(std::move(*read));
  return covering;
}

}  // namespace

std::pair<double, double> word_at(const Line& line, double x) {
  const PixelRect& b = line.bounds;
  const std::u32string chars = base::unicode::decode_lossy(line.text);
  const std::size_t n = chars.size();
  if (n == 0 || !(b.width > 0)) return {b.x, right_of(b)};
  const double cw = b.width / static_cast<double>(n);
  const double at = std::floor((x - b.x) / cw);
  std::size_t i = 0;
  if (at > 0) i = at >= static_cast<double>(n - 1) ? n - 1 : static_cast<std::size_t>(at);
  std::size_t first = i;
  while (first > 0 && !base::unicode::is_white_space(chars[first - 1])) --first;
  std::size_t end = i;
  while (end < n && !base::unicode::is_white_space(chars[end])) ++end;
  return {b.x + static_cast<double>(first) * cw, b.x + static_cast<double>(std::max(end, first)) * cw};
}

std::expected<std::vector<Covering>, ocr::Unread> coverings_leaving(std::span<const Line> lines,
                                                                    std::span<const pii::LineFindings> findings,
                                                                    unblurred::Unblurred switches,
                                                                    const Pixels& pixels) {
  Frame frame{.lines = lines, .findings = findings, .switches = switches, .pixels = pixels};
  frame.readings.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    frame.readings.push_back(lines[i].readings());
    if (i >= findings.size()) continue;
    if (holds_kind(findings[i], FoundKind::Address)) frame.address_lines.push_back(lines[i].bounds);
    if (holds_kind(findings[i], FoundKind::Town)) frame.town_lines.push_back(lines[i].bounds);
  }
  std::vector<Covering> out;
  for (std::size_t at = 0; at < lines.size() && at < findings.size(); ++at)
    for (std::size_t r = 0; r < findings[at].size() && r < frame.readings[at].size(); ++r)
      for (std::size_t k = 0; k < findings[at][r].size(); ++k) {
        BASE_TAKE(covering, covering_of(frame, at, r, k));
        if (covering) out.push_back(std::move(*covering));
      }
  return out;
}

}  // namespace recorder_core::capture::redact
