#include "recorder_core/capture/redact/covering.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace recorder_core::capture::redact {

namespace {

// A side already clamped into [0, limit] as a double.
std::uint32_t side(double v, std::uint32_t limit) {
  return static_cast<std::uint32_t>(std::clamp(v, 0.0, static_cast<double>(limit)));
}

bool finite(const ocr::PixelRect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

std::uint64_t end_x(const Mark& m) { return std::uint64_t{m.x} + m.width; }
std::uint64_t end_y(const Mark& m) { return std::uint64_t{m.y} + m.height; }

std::uint64_t overlap(std::uint64_t a0, std::uint64_t a1, std::uint64_t b0, std::uint64_t b1) {
  const std::uint64_t lo = std::max(a0, b0), hi = std::min(a1, b1);
  return hi > lo ? hi - lo : 0;
}

bool intersect(const Mark& a, const Mark& b) {
  return a.x < end_x(b) && b.x < end_x(a) && a.y < end_y(b) && b.y < end_y(a);
}

std::uint64_t vertical_overlap(const Mark& a, const Mark& b) { return overlap(a.y, end_y(a), b.y, end_y(b)); }

bool merges(const Covering& a, const Covering& b) {
  const Mark& i = a.mark;
  const Mark& j = b.mark;
  if (i.kind != j.kind || !intersect(i, j)) return false;
  const std::uint64_t ov = vertical_overlap(i, j);
  const std::uint64_t hov = overlap(i.x, end_x(i), j.x, end_x(j));
  if (std::max<std::uint64_t>(i.height, j.height) <= 2 * ov) return true;
  // Areas of marks inside one frame: a side is at most 2^32, so the products fit in 128 bits.
  using Wide = unsigned __int128;
  const Wide smaller = std::min(Wide{i.width} * i.height, Wide{j.width} * j.height);
  return hov > 0 && ov > 0 && 4 * smaller <= Wide{5} * hov * ov;
}

void join(Covering& into, Covering&& other) {
  Mark& m = into.mark;
  const Mark& o = other.mark;
  const std::uint64_t left = std::min(m.x, o.x), top = std::min(m.y, o.y);
  const std::uint64_t right = std::max(end_x(m), end_x(o)), bottom = std::max(end_y(m), end_y(o));
  m.x = static_cast<std::uint32_t>(left);
  m.y = static_cast<std::uint32_t>(top);
  m.width = static_cast<std::uint32_t>(right - left);
  m.height = static_cast<std::uint32_t>(bottom - top);
  into.text_top = std::min(into.text_top, other.text_top);
  into.text_bottom = std::max(into.text_bottom, other.text_bottom);
  for (auto& read : other.reads) into.reads.push_back(std::move(read));
}

// The first pair that merges, joined; false when none does.
bool merged_one(std::vector<Covering>& coverings) {
  for (std::size_t i = 0; i < coverings.size(); ++i)
    for (std::size_t j = i + 1; j < coverings.size(); ++j)
      if (merges(coverings[i], coverings[j])) {
        join(coverings[i], std::move(coverings[j]));
        coverings.erase(coverings.begin() + static_cast<std::ptrdiff_t>(j));
        return true;
      }
  return false;
}

void part(Covering& upper, Covering& lower) {
  Mark& u = upper.mark;
  Mark& l = lower.mark;
  if (!(l.y < end_y(u)) || upper.text_bottom > lower.text_top) return;
  const std::uint64_t mid = (end_y(u) + l.y + 1) / 2;
  std::uint64_t split = std::min<std::uint64_t>(mid, lower.text_top);
  split = std::max<std::uint64_t>(split, upper.text_bottom);
  const std::uint64_t lower_bottom = end_y(l);
  if (!(u.y < split && split < lower_bottom)) return;
  u.height = static_cast<std::uint32_t>(split - u.y);
  l.y = static_cast<std::uint32_t>(split);
  l.height = static_cast<std::uint32_t>(lower_bottom - split);
}

}  // namespace

std::optional<Covering> Covering::of(MarkKind kind, const ocr::PixelRect& rect, std::uint32_t width,
                                     std::uint32_t height, double margin_x, double margin_y) {
  if (!finite(rect) || !(rect.width > 0) || !(rect.height > 0)) return std::nullopt;
  const std::uint32_t left = side(std::floor(rect.x - margin_x), width);
  const std::uint32_t right = side(std::ceil(rect.x + rect.width + margin_x), width);
  const std::uint32_t top = side(std::floor(rect.y - margin_y), height);
  const std::uint32_t bottom = side(std::ceil(rect.y + rect.height + margin_y), height);
  if (right <= left || bottom <= top) return std::nullopt;
  Covering c;
  c.mark = {kind, left, top, right - left, bottom - top};
  c.text_top = std::clamp(side(std::round(rect.y), height), top, bottom);
  c.text_bottom = std::clamp(side(std::round(rect.y + rect.height), height), top, bottom);
  return c;
}

Margins margins_for(double height) { return {std::max(0.1 * height, 1.0), std::max(0.2 * height, 2.0)}; }

void merge(std::vector<Covering>& coverings) {
  while (merged_one(coverings)) {
  }
}

void separate(std::vector<Covering>& coverings) {
  for (std::size_t i = 0; i < coverings.size(); ++i)
    for (std::size_t j = i + 1; j < coverings.size(); ++j) {
      Covering& a = coverings[i];
      Covering& b = coverings[j];
      if (!intersect(a.mark, b.mark)) continue;
      if (2 * vertical_overlap(a.mark, b.mark) >= std::max<std::uint64_t>(a.mark.height, b.mark.height)) continue;
      if (b.mark.y < a.mark.y)
        part(b, a);
      else
        part(a, b);
    }
}

}  // namespace recorder_core::capture::redact
