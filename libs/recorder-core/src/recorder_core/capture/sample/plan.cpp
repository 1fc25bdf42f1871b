#include "recorder_core/capture/sample/plan.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "base/unicode.hpp"

namespace recorder_core::capture::sample {

namespace {

using redact::Mark;
using redact::MarkKind;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

double bottom_of(const ocr::PixelRect& r) { return r.y + r.height; }
double right_of(const ocr::PixelRect& r) { return r.x + r.width; }

bool on_one_row(const ocr::PixelRect& a, const ocr::PixelRect& b) {
  return std::min(bottom_of(a), bottom_of(b)) - std::max(a.y, b.y) >= 0.5 * std::min(a.height, b.height);
}
bool across_by_half(const ocr::PixelRect& a, const ocr::PixelRect& b) {
  return std::min(right_of(a), right_of(b)) - std::max(a.x, b.x) >= 0.5 * std::min(a.width, b.width);
}

// IEEE 754 total order: -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN.
bool total_less(double a, double b) {
  auto key = [](double v) {
    auto bits = std::bit_cast<std::int64_t>(v);
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
  };
  return key(a) < key(b);
}

// Frame columns and rows from doubles: below 0 is 0, NaN is 0, past `most` is `most`.
std::size_t to_index(double v, std::size_t most) {
  if (!(v > 0)) return 0;
  if (v >= static_cast<double>(most)) return most;
  return static_cast<std::size_t>(v);
}

std::uint8_t channel_byte(double v) {
  const double r = std::round(v);
  if (!(r > 0)) return 0;
  if (r >= 255) return 255;
  return static_cast<std::uint8_t>(r);
}

bool drawable(MarkKind kind) {
  switch (kind) {
    case MarkKind::secret:
    case MarkKind::password:
    case MarkKind::byHand:
    case MarkKind::settled:
    case MarkKind::other:
      return false;
    default: {
      const auto& kinds = TABLE().kinds;
      return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
    }
  }
}

std::optional<Area> area_of(const ocr::PixelRect& place, const Area& box, const redact::Pixels& p) {
  if (!std::isfinite(place.x) || !std::isfinite(place.y) || !std::isfinite(place.width) ||
      !std::isfinite(place.height) || !(place.width > 0) || !(place.height > 0))
    return std::nullopt;
  constexpr std::size_t kFar = std::numeric_limits<std::uint32_t>::max();
  Area a{to_index(std::floor(place.x), kFar), to_index(std::floor(place.y), kFar),
         to_index(std::ceil(place.x + place.width), p.width),
         to_index(std::ceil(place.y + place.height), p.height)};
  if (a.empty()) return std::nullopt;
  a = {std::max(a.left, box.left), std::max(a.top, box.top), std::min(a.right, box.right),
       std::min(a.bottom, box.bottom)};
  if (a.empty()) return std::nullopt;
  return a;
}

}  // namespace

std::optional<std::vector<Value>> values_of(std::span<const Read> reads) {
  std::vector<Value> kept;
  for (const Read& r : reads)
    if (r.place) kept.push_back({&r, *r.place});
  if (kept.empty()) return std::nullopt;
  for (const Value& v : kept)
    if (!on_one_row(kept.front().place, v.place)) return std::nullopt;
  std::stable_sort(kept.begin(), kept.end(),
                   [](const Value& a, const Value& b) { return total_less(a.place.x, b.place.x); });

  std::vector<std::vector<Value>> groups;
  for (const Value& v : kept) {
    const bool joins =
        !groups.empty() && std::any_of(groups.back().begin(), groups.back().end(), [&](const Value& m) {
          return on_one_row(m.place, v.place) && across_by_half(m.place, v.place);
        });
    if (joins)
      groups.back().push_back(v);
    else
      groups.push_back({v});
  }
  std::vector<Value> out;
  for (const auto& group : groups) {
    const Value* best = &group.front();
    std::size_t best_count = base::unicode::count_code_points(best->read->text);
    for (const Value& v : group) {
      const std::size_t n = base::unicode::count_code_points(v.read->text);
      if (n > best_count || (n == best_count && v.read->reading < best->read->reading)) {
        best = &v;
        best_count = n;
      }
    }
    out.push_back(*best);
  }
  return out;
}

std::optional<Laid> lay_out(const Font& font, std::string_view sample) {
  Laid laid;
  unsigned previous = 0;
  for (char32_t c : base::unicode::decode_lossy(sample)) {
    const unsigned glyph = font.glyph_of(c);
    if (glyph == 0) return std::nullopt;
    if (!laid.glyphs.empty()) laid.caret += font.kerning(previous, glyph);
    laid.glyphs.emplace_back(glyph, laid.caret);
    laid.caret += font.advance(glyph);
    previous = glyph;
  }
  return laid;
}

std::optional<std::vector<Placed>> planned(const Font& font, const Inked& inked,
                                           std::optional<std::size_t> right_neighbour,
                                           std::string_view real_text, std::string_view sample,
                                           const Area& box) {
  std::optional<double> tallest;
  for (char32_t c : base::unicode::decode_lossy(real_text)) {
    const unsigned glyph = font.glyph_of(c);
    if (glyph == 0) continue;
    if (const auto b = font.outline_box(glyph)) tallest = std::max(tallest.value_or(b->y_max), b->y_max);
  }
  if (!tallest || !(*tallest > 0)) return std::nullopt;
  const double s0 = (static_cast<double>(inked.baseline) - static_cast<double>(inked.body_top)) / *tallest;
  const unsigned space_glyph = font.glyph_of(U' ');
  const double space = space_glyph == 0 ? 0.0 : s0 * font.advance(space_glyph);
  const double right = static_cast<double>(inked.ink_box.right);
  double room = space;
  if (right_neighbour)
    room = std::min(space, std::max(0.0, static_cast<double>(*right_neighbour) - right - space));
  double limit = right + room;
  if (std::isnan(limit)) limit = kInfinity;
  const double available = limit - static_cast<double>(inked.body_left);

  const auto laid = lay_out(font, sample);
  if (!laid) return std::nullopt;
  double xmin = kInfinity, xmax = -kInfinity, ymin = kInfinity, ymax = -kInfinity;
  for (const auto& [glyph, caret] : laid->glyphs) {
    const auto b = font.outline_box(glyph);
    if (!b) continue;
    xmin = std::min(xmin, caret + b->x_min);
    xmax = std::max(xmax, caret + b->x_max);
    ymin = std::min(ymin, b->y_min);
    ymax = std::max(ymax, b->y_max);
  }
  if (!(xmin < xmax) || !(ymin < ymax)) return std::nullopt;
  const double w = xmax - xmin, h = ymax - ymin;
  const double box_top = static_cast<double>(box.top), box_bottom = static_cast<double>(box.bottom);

  const double fits_box = (box_bottom - 1 - (box_top + 1)) / h;
  const double s1 = std::isnan(s0) || std::isnan(fits_box) ? std::nan("") : std::min(s0, fits_box);
  double sx = available / (s1 * w);
  if (sx < 0.88)
    sx = 0.88;
  else if (sx > 1.0)
    sx = 1.0;  // NaN stays NaN and fails below
  const double fits_width = available / (w * sx);
  const double s = std::isnan(s1) || std::isnan(fits_width) ? std::nan("") : std::min(s1, fits_width);
  if (!std::isfinite(sx) || !std::isfinite(s) || h * s < 5.0 || s < 0.55 * s0) return std::nullopt;

  double b = static_cast<double>(inked.baseline);
  if (b - ymax * s < box_top + 1) b += (box_top + 1) - (b - ymax * s);
  if (b - ymin * s > box_bottom - 1) b -= (b - ymin * s) - (box_bottom - 1);
  const double x0 = static_cast<double>(inked.body_left) - xmin * s * sx;

  std::vector<Placed> out;
  for (const auto& [glyph, caret] : laid->glyphs)
    out.push_back({glyph, static_cast<float>(x0 + caret * s * sx), static_cast<float>(b),
                   static_cast<float>(s * sx), static_cast<float>(s)});
  return out;
}

std::optional<std::pair<Patch, Mark>> plan(const redact::Pixels& pixels, const Mark& mark,
                                           std::span<const Read> reads, Book& book, double scale) {
  if (!drawable(mark.kind)) return std::nullopt;
  const SampleKind kind = sample_kind_of(mark.kind);
  const std::size_t numbered_before = book.count(kind);
  const auto fail = [&]() -> std::optional<std::pair<Patch, Mark>> {
    if (book.holds(kind)) book.back_to(kind, numbered_before);
    return std::nullopt;
  };

  const Font* font = FONT();
  if (!font || !pixels.whole()) return fail();
  const std::size_t width = pixels.width, height = pixels.height;
  const Area box{mark.x, mark.y, std::min<std::size_t>(std::size_t{mark.x} + mark.width, width),
                 std::min<std::size_t>(std::size_t{mark.y} + mark.height, height)};
  if (box.empty()) return fail();

  const auto values = values_of(reads);
  if (!values) return fail();
  std::vector<Area> areas;
  for (const Value& v : *values) {
    const auto a = area_of(v.place, box, pixels);
    if (!a) return fail();
    areas.push_back(*a);
  }
  Area measuring = areas.front();
  for (const Area& a : areas) measuring = measuring.united(a);
  const auto background = background_around(pixels, measuring);
  if (!background) return fail();
  const auto ink = ink_within(pixels, measuring, *background);
  if (!ink) return fail();
  std::vector<Inked> inks;
  for (const Area& a : areas) {
    const auto i = inked(pixels, a, box, *background, *ink);
    if (!i) return fail();
    inks.push_back(*i);
  }
  const double s = std::isfinite(scale) && scale > 0 ? scale : 1.0;
  const std::size_t pad =
      std::max<std::size_t>(1, static_cast<std::size_t>(std::min(std::round(1.5 * s), 1e9)));
  std::vector<std::pair<std::optional<std::size_t>, std::optional<std::size_t>>> near;
  for (const Inked& i : inks) near.push_back(neighbours(pixels, i, *background, *ink));

  std::vector<Placed> glyphs;
  for (std::size_t v = 0; v < values->size(); ++v) {
    const Read& read = *(*values)[v].read;
    const std::size_t number = book.numbered(kind, read.text);
    const auto sample = sample_value(mark.kind, read.text, number);
    if (!sample) return fail();
    const auto placed = planned(*font, inks[v], near[v].second, read.text, *sample, box);
    if (!placed) return fail();
    glyphs.insert(glyphs.end(), placed->begin(), placed->end());
  }

  std::vector<Coverage> drawn;
  Area region = inks.front().ink_box;
  for (const Inked& i : inks) region = region.united(i.ink_box);
  for (const Placed& g : glyphs) {
    Coverage c = font->rasterised(g.glyph, g.x, g.y, g.sx, g.sy);
    if (c.cells.empty()) continue;
    const auto at_least_0 = [](std::int64_t v) {
      return static_cast<std::size_t>(std::max<std::int64_t>(0, v));
    };
    region = region.united(
        {at_least_0(c.left), at_least_0(c.top), at_least_0(c.left + c.width), at_least_0(c.top + c.height)});
    drawn.push_back(std::move(c));
  }
  region = {region.left > 0 ? region.left - 1 : 0, region.top > 0 ? region.top - 1 : 0,
            std::min(region.right + 1, width), std::min(region.bottom + 1, height)};
  if (region.empty()) return fail();

  Area marked{region.left > pad ? region.left - pad : 0, region.top > pad ? region.top - pad : 0,
              std::min(region.right + pad, width), std::min(region.bottom + pad, height)};
  if (const auto l = near.front().first) marked.left = std::max(marked.left, std::min(*l, box.left));
  if (const auto r = near.back().second) marked.right = std::min(marked.right, std::max(*r, box.right));
  marked = marked.united(box);
  const Mark new_mark{mark.kind, static_cast<std::uint32_t>(marked.left),
                      static_cast<std::uint32_t>(marked.top), static_cast<std::uint32_t>(marked.width()),
                      static_cast<std::uint32_t>(marked.height())};

  Patch patch{.left = region.left, .top = region.top, .width = region.width(), .height = region.height()};
  patch.coverage.assign(patch.width * patch.height, 0.0f);
  for (const Coverage& c : drawn) {
    for (std::int64_t gy = 0; gy < c.height; ++gy) {
      const std::int64_t y = c.top + gy - static_cast<std::int64_t>(region.top);
      if (y < 0 || y >= static_cast<std::int64_t>(patch.height)) continue;
      for (std::int64_t gx = 0; gx < c.width; ++gx) {
        const std::int64_t x = c.left + gx - static_cast<std::int64_t>(region.left);
        if (x < 0 || x >= static_cast<std::int64_t>(patch.width)) continue;
        float& cell = patch.coverage[static_cast<std::size_t>(y) * patch.width + static_cast<std::size_t>(x)];
        cell = std::min(1.0f, cell + c.cells[static_cast<std::size_t>(gy * c.width + gx)]);
      }
    }
  }
  if (std::none_of(patch.coverage.begin(), patch.coverage.end(), [](float c) { return c > 0.0f; }))
    return fail();
  // A little bolder than plain anti-aliasing.
  for (float& c : patch.coverage) c = 1.0f - std::pow(1.0f - c, 1.5f);
  for (int i = 0; i < 3; ++i) {
    patch.background[i] = channel_byte((*background)[i]);
    patch.ink[i] = channel_byte((*ink)[i]);
  }
  return std::pair{std::move(patch), new_mark};
}

void draw(redact::MutablePixels pixels, std::span<const Patch> patches) {
  if (!pixels.whole()) return;
  for (const Patch& p : patches) {
    if (p.left + p.width > pixels.width || p.top + p.height > pixels.height ||
        p.coverage.size() != p.width * p.height)
      continue;
    for (std::size_t y = 0; y < p.height; ++y) {
      for (std::size_t x = 0; x < p.width; ++x) {
        float c = p.coverage[y * p.width + x];
        if (!(c > 0.0f))
          c = 0.0f;
        else if (c > 1.0f)
          c = 1.0f;
        const std::size_t at = ((p.top + y) * pixels.width + p.left + x) * 4;
        for (int i = 0; i < 3; ++i)
          pixels.rgba[at + i] = channel_byte((1.0 - c) * p.background[i] + c * p.ink[i]);
        pixels.rgba[at + 3] = 255;
      }
    }
  }
}

}  // namespace recorder_core::capture::sample
