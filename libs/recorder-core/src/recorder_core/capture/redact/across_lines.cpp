#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "base/ascii.hpp"
#include "base/expected.hpp"
#include "base/unicode.hpp"
#include "recorder_core/capture/pii/checks.hpp"
#include "recorder_core/capture/redact/across_lines.hpp"
#include "recorder_core/capture/redact/rows.hpp"

namespace recorder_core::capture::redact {

using ocr::Line;
using ocr::PixelRect;

namespace {

namespace ascii = base::ascii;

bool is_alphanumeric(char32_t c) {
  return c < 0x80 ? (ascii::is_alpha(static_cast<char>(c)) || ascii::is_digit(static_cast<char>(c)))
                  : (base::unicode::is_alphabetic(c) || base::unicode::is_numeric(c));
}

bool on_a_boundary(std::string_view text, std::size_t at) {
  if (at > text.size()) return false;
  return at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

// The character that ends exactly at `at`, or none (at the start, or not valid UTF-8).
std::optional<char32_t> char_before(std::string_view text, std::size_t at) {
  if (at == 0 || at > text.size()) return std::nullopt;
  std::size_t start = at - 1;
  while (start > 0 && at - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  auto d = base::unicode::decode_at(text, start);
  if (!d || start + d->length != at) return std::nullopt;
  return d->scalar;
}

bool holds_alphanumeric(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    auto d = base::unicode::decode_at(text, at);
    if (d && is_alphanumeric(d->scalar)) return true;
    at += d ? d->length : 1;
  }
  return false;
}

// Rows and columns as doubles, clamped before they become integers.
std::uint32_t clamped(double v, std::uint32_t limit) {
  if (!(v > 0)) return 0;
  if (v >= static_cast<double>(limit)) return limit;
  return static_cast<std::uint32_t>(v);
}

class Ink {
 public:
  Ink(const Pixels& p, std::uint32_t r0, std::uint32_t r1) : p_(p), r0_(r0), r1_(r1) {}

  bool in_column(std::uint32_t c) const {
    int lightest = -1, darkest = 1000;
    for (std::uint32_t r = r0_; r < r1_; ++r) {
      const std::size_t at = (static_cast<std::size_t>(r) * p_.width + c) * 4;
      const int luma = (299 * p_.rgba[at] + 587 * p_.rgba[at + 1] + 114 * p_.rgba[at + 2]) / 1000;
      lightest = std::max(lightest, luma);
      darkest = std::min(darkest, luma);
    }
    return lightest - darkest > 48;
  }

 private:
  const Pixels& p_;
  std::uint32_t r0_, r1_;
};

std::size_t characters(std::string_view text) { return base::unicode::count_code_points(text); }

// max(width, 64 × width / characters): a key line is at least 64 characters wide.
double key_width(const Line& line) {
  const std::size_t n = characters(line.text);
  if (n == 0) return line.bounds.width;
  const double full = 64.0 * line.bounds.width / static_cast<double>(n);
  if (std::isnan(full)) return line.bounds.width;
  return std::max(line.bounds.width, full);
}

std::vector<std::string_view> texts_of(const Line& line) {
  std::vector<std::string_view> out{line.text};
  for (const auto& alt : line.alternatives) out.push_back(alt.first);
  return out;
}

// Whether any reading of the line passes the test.
template <class Test>
pii::Finding<bool> any_reading(const Line& line, Test test) {
  for (std::string_view text : texts_of(line)) {
    BASE_TAKE(holds, test(text));
    if (holds) return true;
  }
  return false;
}

pii::Finding<bool> could_be_body(std::string_view text) { return pii::could_be_key_body(text); }

std::vector<std::size_t> column_of(std::span<const Line> lines, const PixelRect& m) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (overlaps_horizontally(lines[i].bounds, m)) out.push_back(i);
  }
  return out;
}

bool held_by(const std::vector<KeyBlock>& blocks, const PixelRect& r) {
  return std::any_of(blocks.begin(), blocks.end(), [&](const KeyBlock& b) {
    return b.rect.y <= r.y && bottom_of(r) <= bottom_of(b.rect) && overlaps_horizontally(r, b.rect);
  });
}

constexpr std::array<std::string_view, 9> SECRET_WORDS = {"key",    "secret", "token",  "password", "passwd",
                                                          "pepper", "pwd",    "bearer", "basic"};

bool only_key_marks(std::string_view rest) {
  return rest.find_first_not_of("-_/.+=") == std::string_view::npos;
}

}  // namespace

bool is_a_tail(std::string_view text) {
  const std::string_view t = base::unicode::trim(text);
  if (characters(t) < 4) return false;
  const bool key_characters = std::all_of(t.begin(), t.end(), [](char c) {
    return ascii::is_alpha(c) || ascii::is_digit(c) ||
           std::string_view("_-+/=.~%").find(c) != std::string_view::npos;
  });
  if (!key_characters) return false;
  if (std::any_of(t.begin(), t.end(), ascii::is_digit)) return true;
  return t.size() >= 8 && std::any_of(t.begin(), t.end(), ascii::is_upper);
}

bool words_beyond(std::string_view text) {
  auto first = base::unicode::decode_at(text, 0);
  if (!first || !base::unicode::is_white_space(first->scalar)) return false;
  return holds_alphanumeric(text.substr(first->length));
}

bool open_left(std::string_view text, std::size_t start) {
  if (start == 0 || !on_a_boundary(text, start)) return true;
  auto before = char_before(text, start);
  if (!before || !base::unicode::is_white_space(*before)) return true;
  return !holds_alphanumeric(text.substr(0, start));
}

bool open_right(std::string_view text, std::size_t end) {
  if (!on_a_boundary(text, end)) return true;
  return !words_beyond(text.substr(end));
}

PixelRect along_its_ink(PixelRect rect, const Pixels& pixels, bool left_open, bool right_open) {
  const std::uint64_t needed = static_cast<std::uint64_t>(pixels.width) * pixels.height;
  // width × height × 4 may pass 2^64; compare in pixels instead.
  if (pixels.rgba.size() / 4 < needed) return rect;
  if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !(rect.width > 0) || !(rect.height > 0))
    return rect;
  const double h = rect.height;
  const std::uint32_t r0 = clamped(std::floor(rect.y + 0.1 * h), pixels.height);
  const std::uint32_t r1 = clamped(std::ceil(rect.y + h - 0.1 * h), pixels.height);
  if (r1 <= r0) return rect;
  const std::uint32_t c0 = clamped(std::floor(rect.x), pixels.width);
  const std::uint32_t c1 = clamped(std::ceil(rect.x + rect.width), pixels.width);
  const Ink ink(pixels, r0, r1);

  std::optional<std::uint32_t> first, last;
  std::uint32_t gap = 0;
  for (std::uint32_t c = c0; c < c1; ++c) {
    if (!ink.in_column(c)) continue;
    if (last) gap = std::max(gap, c - *last - 1);
    if (!first) first = c;
    last = c;
  }
  if (!first) return rect;

  const double wanted = std::ceil(std::clamp(2.0 * gap, 0.25 * h, 0.6 * h));
  const std::uint32_t tolerance = clamped(wanted, pixels.width);
  if (right_open) {
    std::uint32_t blank = 0;
    for (std::uint32_t c = *last + 1; c < pixels.width; ++c) {
      if (ink.in_column(c)) {
        last = c;
        blank = 0;
      } else if (++blank > tolerance) {
        break;
      }
    }
  }
  if (left_open) {
    std::uint32_t blank = 0;
    for (std::uint32_t c = *first; c-- > 0;) {
      if (ink.in_column(c)) {
        first = c;
        blank = 0;
      } else if (++blank > tolerance) {
        break;
      }
    }
  }
  const double x = std::min(rect.x, static_cast<double>(*first));
  const double right = std::max(rect.x + rect.width, static_cast<double>(*last) + 1.0);
  return {x, rect.y, right - x, rect.height};
}

PixelRect across_its_row(PixelRect rect, const Line& line, std::span<const Line> lines,
                         std::string_view reading, pii::Range range, const Pixels& pixels) {
  const bool left_open = open_left(reading, range.start);
  const bool right_open = open_right(reading, range.end);
  const double h = rect.height;
  double x = rect.x;
  double right = rect.x + rect.width;
  for (bool widened = true; widened;) {
    widened = false;
    for (const Line& other : lines) {
      const PixelRect& t = other.bounds;
      if (t == line.bounds) continue;
      if (!on_the_same_row({x, rect.y, right - x, h}, t) || !is_a_tail(other.text)) continue;
      const bool after = t.x - right <= 1.5 * h && right - 4 <= t.x && right < right_of(t);
      const bool before = t.x < x && right_of(t) <= x + 4 && x - right_of(t) <= 1.5 * h;
      if (after || before) {
        x = std::min(x, t.x);
        right = std::max(right, right_of(t));
        widened = true;
        break;
      }
    }
  }
  return along_its_ink({x, rect.y, right - x, h}, pixels, left_open, right_open);
}

pii::Finding<std::vector<PixelRect>> continuations(std::span<const Line> lines,
                                                   std::span<const pii::LineFindings> findings,
                                                   const Pixels& pixels) {
  std::vector<PixelRect> out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const PixelRect& l = lines[i].bounds;
    const Line* next = nullptr;
    for (const Line& m : lines) {
      const PixelRect& b = m.bounds;
      const double tallest = std::max(l.height, b.height);
      if (!(b.y > l.y) || on_the_same_row(l, b)) continue;
      if (std::abs(b.x - l.x) > tallest || b.y - bottom_of(l) > 2 * tallest) continue;
      if (!next || b.y < next->bounds.y) next = &m;
    }
    if (!next) continue;

    const std::vector<std::string_view> readings = texts_of(lines[i]);
    for (std::size_t r = 0; r < readings.size(); ++r) {
      const std::string_view t = base::unicode::trim_end(readings[r]);
      bool ends = false;
      if (i < findings.size() && r < findings[i].size()) {
        for (const pii::Found& f : findings[i][r]) {
          if (f.kind != pii::FoundKind::Secret) continue;
          if (f.range.end >= t.size() || only_key_marks(t.substr(f.range.end))) ends = true;
        }
      }
      if (!ends) {
        auto words = base::unicode::split_white_space(t);
        ends = !words.empty() && is_a_tail(words.back());
      }
      const std::string lower = base::unicode::to_lower(t);
      const bool named = std::any_of(SECRET_WORDS.begin(), SECRET_WORDS.end(),
                                     [&](std::string_view w) { return lower.find(w) != std::string::npos; });
      if (!ends && !named) continue;

      for (std::string_view next_text : texts_of(*next)) {
        const std::string_view w = base::unicode::trim_start(next_text);
        BASE_TAKE(own, pii::find(w));
        for (std::string_view joint : {std::string_view(""), std::string_view(" ")}) {
          if ((joint.empty() && !ends) || (!joint.empty() && !named)) continue;
          const std::string joined = std::string(t) + std::string(joint) + std::string(w);
          const std::size_t p = t.size() + joint.size();
          BASE_TAKE(hits, pii::find(joined));
          for (const pii::Found& s : hits) {
            if (s.kind != pii::FoundKind::Secret || s.range.end <= p) continue;
            if (joint.empty() && s.range.start >= p) continue;
            const std::size_t a = s.range.start > p ? s.range.start - p : 0;
            const std::size_t b = s.range.end - p;
            if (a > b || !on_a_boundary(w, a) || !on_a_boundary(w, b)) continue;
            const std::string_view part = w.substr(a, b - a);
            if (!is_a_tail(part)) continue;
            const bool keyish = std::any_of(part.begin(), part.end(), ascii::is_digit) ||
                                std::any_of(part.begin() + 1, part.end(), ascii::is_upper);
            if (!keyish) continue;
            const bool covered_there = std::any_of(own.begin(), own.end(), [&](const pii::Found& f) {
              return f.kind == pii::FoundKind::Secret && f.range.start <= a && b <= f.range.end;
            });
            if (covered_there) continue;

            const PixelRect& n = next->bounds;
            const std::string_view before = w.substr(0, a);
            const std::string_view after = w.substr(b);
            if (base::unicode::trim(before).empty() && base::unicode::trim(after).empty()) {
              out.push_back(n);
              continue;
            }
            const double cw = n.width / static_cast<double>(std::max<std::size_t>(1, characters(w)));
            const double x = n.x + static_cast<double>(characters(before)) * cw;
            const double right = n.x + n.width - static_cast<double>(characters(after)) * cw;
            out.push_back(along_its_ink({x, n.y, std::max(right - x, cw), n.height}, pixels, open_left(w, a),
                                        !words_beyond(after)));
          }
        }
      }
    }
  }
  return out;
}

pii::Finding<std::vector<KeyBlock>> private_keys(std::span<const Line> lines, double frame_height) {
  std::vector<KeyBlock> blocks;

  // Opening lines.
  for (const Line& o : lines) {
    BASE_TAKE(opens, any_reading(o, pii::opens_private_key));
    if (!opens) continue;
    const PixelRect& ob = o.bounds;
    const std::vector<std::size_t> column = column_of(lines, ob);

    std::optional<double> end;
    for (std::size_t k = 0; k < column.size() && !end; ++k) {
      const Line& c = lines[column[k]];
      if (!(c.bounds.y > ob.y)) continue;
      BASE_TAKE(closes, any_reading(c, pii::closes_private_key));
      if (!closes) continue;
      // The nearest closing line below the opening one, wherever it stands in the column.
      const PixelRect* nearest = &c.bounds;
      for (std::size_t later = k + 1; later < column.size(); ++later) {
        const Line& e = lines[column[later]];
        if (!(e.bounds.y > ob.y) || !(e.bounds.y < nearest->y)) continue;
        BASE_TAKE(ends_here, any_reading(e, pii::closes_private_key));
        if (ends_here) nearest = &e.bounds;
      }
      end = bottom_of(*nearest);
    }
    const bool closed = end.has_value();
    if (!closed) {
      for (std::size_t k : column) {
        const PixelRect& b = lines[k].bounds;
        if (!(b.y > ob.y) || on_the_same_row(ob, b)) continue;
        BASE_TAKE(body, any_reading(lines[k], could_be_body));
        if (!body && (!end || b.y < *end)) end = b.y;
      }
      if (!end) end = frame_height;
    }

    double left = ob.x;
    double right = ob.x + key_width(o);
    bool below_its_row = false;
    for (std::size_t k : column) {
      const PixelRect& b = lines[k].bounds;
      if (!(b.y > ob.y) || !(b.y < *end)) continue;
      below_its_row = below_its_row || !on_the_same_row(ob, b);
      left = std::min(left, b.x);
      right = std::max(right, right_of(b));
    }
    if (!closed && !below_its_row) {
      blocks.push_back({ob, ob.height});
    } else {
      blocks.push_back({{left, ob.y, right - left, *end - ob.y}, ob.height});
    }
  }

  // Closing lines whose opening line is out of view.
  for (const Line& e : lines) {
    BASE_TAKE(closes, any_reading(e, pii::closes_private_key));
    const PixelRect& eb = e.bounds;
    if (!closes || held_by(blocks, eb)) continue;
    std::vector<std::size_t> above;
    for (std::size_t k : column_of(lines, eb)) {
      if (lines[k].bounds.y < eb.y && !on_the_same_row(eb, lines[k].bounds)) above.push_back(k);
    }
    std::stable_sort(above.begin(), above.end(),
                     [&](std::size_t a, std::size_t b) { return lines[a].bounds.y > lines[b].bounds.y; });
    double top = eb.y, left = eb.x, right = eb.x + key_width(e);
    bool kept = false;
    for (std::size_t k : above) {
      BASE_TAKE(body, any_reading(lines[k], could_be_body));
      if (!body) break;
      const PixelRect& b = lines[k].bounds;
      kept = true;
      top = std::min(top, b.y);
      left = std::min(left, b.x);
      right = std::max(right, right_of(b));
    }
    if (kept) blocks.push_back({{left, top, right - left, bottom_of(eb) - top}, eb.height});
  }

  // Runs of key lines without either marker.
  for (const Line& b : lines) {
    BASE_TAKE(body, any_reading(b, pii::is_key_body));
    if (!body || held_by(blocks, b.bounds)) continue;
    std::vector<std::size_t> column = column_of(lines, b.bounds);
    std::stable_sort(column.begin(), column.end(),
                     [&](std::size_t x, std::size_t y) { return lines[x].bounds.y < lines[y].bounds.y; });
    const auto self =
        std::find_if(column.begin(), column.end(), [&](std::size_t k) { return &lines[k] == &b; });
    if (self == column.end()) continue;
    const std::size_t at = static_cast<std::size_t>(self - column.begin());

    // Walks from the line to its neighbours above (step -1) or below (step +1) while they are
    // key lines close enough; answers the index of the last line reached.
    const auto walk = [&](std::ptrdiff_t step) -> pii::Finding<std::size_t> {
      std::size_t end = at;
      for (;;) {
        const PixelRect& current = lines[column[end]].bounds;
        std::ptrdiff_t k = static_cast<std::ptrdiff_t>(end) + step;
        while (k >= 0 && k < static_cast<std::ptrdiff_t>(column.size()) &&
               on_the_same_row(current, lines[column[static_cast<std::size_t>(k)]].bounds)) {
          k += step;
        }
        if (k < 0 || k >= static_cast<std::ptrdiff_t>(column.size())) return end;
        const Line& p = lines[column[static_cast<std::size_t>(k)]];
        const double gap = step < 0 ? current.y - bottom_of(p.bounds) : p.bounds.y - bottom_of(current);
        if (gap > 2 * std::max(current.height, p.bounds.height)) return end;
        BASE_TAKE(next_body, any_reading(p, could_be_body));
        if (!next_body) return end;
        end = static_cast<std::size_t>(k);
      }
    };
    BASE_TAKE(top, walk(-1));
    BASE_TAKE(bottom, walk(+1));
    if (top == at && bottom == at) continue;

    double y0 = std::numeric_limits<double>::infinity(), y1 = -y0, left = y0;
    double right = b.bounds.x + key_width(b);
    for (std::size_t k = top; k <= bottom; ++k) {
      const PixelRect& r = lines[column[k]].bounds;
      y0 = std::min(y0, r.y);
      y1 = std::max(y1, bottom_of(r));
      left = std::min(left, r.x);
      right = std::max(right, right_of(r));
    }
    blocks.push_back({{left, y0, right - left, y1 - y0}, b.bounds.height});
  }
  return blocks;
}

}  // namespace recorder_core::capture::redact
