#include "recorder_core/capture/sample/font.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <mutex>

#include "recorder_core/sample_font.hpp"

namespace recorder_core::capture::sample {

namespace {

constexpr FT_Int32 kUnscaled = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING;

struct Point {
  float x, y;
};

// Accumulates signed area and cover per pixel along each line; the running sum of a row is
// the pixel's coverage.
class Accumulator {
 public:
  Accumulator(std::int64_t width, std::int64_t height)
      : width_(width), height_(height), acc_(static_cast<std::size_t>(width * height + 4), 0.0f) {}

  void line(Point p0, Point p1) {
    if (p0.y == p1.y) return;
    const float dir = p0.y < p1.y ? 1.0f : -1.0f;
    if (dir < 0) std::swap(p0, p1);
    const float dxdy = (p1.x - p0.x) / (p1.y - p0.y);
    float x = p0.x;
    if (p0.y < 0) x -= p0.y * dxdy;
    const auto rows = static_cast<float>(height_);
    const auto y_end = static_cast<std::int64_t>(std::ceil(std::min(rows, p1.y)));
    for (std::int64_t y = std::max<std::int64_t>(0, static_cast<std::int64_t>(p0.y)); y < y_end; ++y) {
      const std::size_t row = static_cast<std::size_t>(y * width_);
      const float dy = std::min(static_cast<float>(y + 1), p1.y) - std::max(static_cast<float>(y), p0.y);
      const float x_next = x + dxdy * dy;
      const float d = dy * dir;
      const float xa = std::min(x, x_next), xb = std::max(x, x_next);
      const float x0floor = std::floor(xa);
      const auto x0i = static_cast<std::int64_t>(x0floor);
      const float x1ceil = std::ceil(xb);
      const auto x1i = static_cast<std::int64_t>(x1ceil);
      if (x1i <= x0i + 1) {
        const float xmf = 0.5f * (x + x_next) - x0floor;
        add(row, x0i, d - d * xmf);
        add(row, x0i + 1, d * xmf);
      } else {
        const float s = 1.0f / (xb - xa);
        const float x0f = xa - x0floor;
        const float a0 = 0.5f * s * (1.0f - x0f) * (1.0f - x0f);
        const float x1f = xb - x1ceil + 1.0f;
        const float am = 0.5f * s * x1f * x1f;
        add(row, x0i, d * a0);
        if (x1i == x0i + 2) {
          add(row, x0i + 1, d * (1.0f - a0 - am));
        } else {
          const float a1 = s * (1.5f - x0f);
          add(row, x0i + 1, d * (a1 - a0));
          for (std::int64_t xi = x0i + 2; xi < x1i - 1; ++xi) add(row, xi, d * s);
          const float a2 = a1 + static_cast<float>(x1i - x0i - 3) * s;
          add(row, x1i - 1, d * (1.0f - a2 - am));
        }
        add(row, x1i, d * am);
      }
      x = x_next;
    }
  }

  std::vector<float> coverage() const {
    std::vector<float> out(static_cast<std::size_t>(width_ * height_));
    float sum = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
      // Each row starts from nothing: what a row carries past its end is dropped.
      if (i % static_cast<std::size_t>(width_) == 0) sum = 0;
      sum += acc_[i];
      out[i] = std::min(std::abs(sum), 1.0f);
    }
    return out;
  }

 private:
  // Ink left of the canvas still counts for the pixels right of it.
  void add(std::size_t row, std::int64_t x, float v) {
    if (x >= width_) return;
    acc_[row + static_cast<std::size_t>(std::max<std::int64_t>(0, x))] += v;
  }

  std::int64_t width_, height_;
  std::vector<float> acc_;
};

struct Flattener {
  Accumulator& acc;
  float x0, y0, sx, sy;  // pixel place of font unit (0, 0) within the canvas, and the scales
  Point at{};
  Point start{};

  Point placed(const FT_Vector* v) const {
    return {x0 + static_cast<float>(v->x) * sx, y0 - static_cast<float>(v->y) * sy};
  }
  void line_to(Point p) {
    acc.line(at, p);
    at = p;
  }
  void close() {
    if (at.x != start.x || at.y != start.y) acc.line(at, start);
  }
  // Enough straight pieces that each strays from the curve by well under a pixel.
  static int pieces(float deviation) {
    return 1 + static_cast<int>(std::sqrt(std::sqrt(std::max(0.0f, 3.0f * deviation))));
  }
  void quad_to(Point c, Point p) {
    const float dx = at.x - 2 * c.x + p.x, dy = at.y - 2 * c.y + p.y;
    const int n = pieces(dx * dx + dy * dy);
    const Point from = at;
    for (int i = 1; i <= n; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(n), u = 1 - t;
      line_to(
          {u * u * from.x + 2 * u * t * c.x + t * t * p.x, u * u * from.y + 2 * u * t * c.y + t * t * p.y});
    }
  }
  void cubic_to(Point c1, Point c2, Point p) {
    const float ax = at.x - 2 * c1.x + c2.x, ay = at.y - 2 * c1.y + c2.y;
    const float bx = c1.x - 2 * c2.x + p.x, by = c1.y - 2 * c2.y + p.y;
    const int n = pieces(std::max(ax * ax + ay * ay, bx * bx + by * by)) * 2;
    const Point from = at;
    for (int i = 1; i <= n; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(n), u = 1 - t;
      const float a = u * u * u, b = 3 * u * u * t, cc = 3 * u * t * t, d = t * t * t;
      line_to({a * from.x + b * c1.x + cc * c2.x + d * p.x, a * from.y + b * c1.y + cc * c2.y + d * p.y});
    }
  }
};

int move_to(const FT_Vector* to, void* user) {
  auto* f = static_cast<Flattener*>(user);
  f->close();
  f->at = f->start = f->placed(to);
  return 0;
}
int line_to(const FT_Vector* to, void* user) {
  auto* f = static_cast<Flattener*>(user);
  f->line_to(f->placed(to));
  return 0;
}
int conic_to(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* f = static_cast<Flattener*>(user);
  f->quad_to(f->placed(control), f->placed(to));
  return 0;
}
int cubic_to(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* f = static_cast<Flattener*>(user);
  f->cubic_to(f->placed(c1), f->placed(c2), f->placed(to));
  return 0;
}

}  // namespace

// FreeType's face is not for two threads at once: every call takes the lock.
struct Font::Face {
  std::mutex lock;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~Face() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
  bool load(unsigned glyph) { return FT_Load_Glyph(face, glyph, kUnscaled) == 0; }
  bool outlined() const {
    return face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->glyph->outline.n_contours > 0;
  }
};

Font::Font(std::unique_ptr<Face> face) : face_(std::move(face)) {}
Font::~Font() = default;

std::unique_ptr<Font> Font::from(std::string_view bytes) {
  auto face = std::make_unique<Face>();
  if (FT_Init_FreeType(&face->library) != 0) return nullptr;
  if (FT_New_Memory_Face(face->library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                         static_cast<FT_Long>(bytes.size()), 0, &face->face) != 0)
    return nullptr;
  if (!FT_IS_SCALABLE(face->face)) return nullptr;
  return std::unique_ptr<Font>(new Font(std::move(face)));
}

unsigned Font::glyph_of(char32_t c) const {
  std::lock_guard guard(face_->lock);
  return FT_Get_Char_Index(face_->face, c);
}

double Font::advance(unsigned glyph) const {
  std::lock_guard guard(face_->lock);
  if (!face_->load(glyph)) return 0;
  return static_cast<double>(face_->face->glyph->advance.x);
}

std::optional<GlyphBox> Font::outline_box(unsigned glyph) const {
  std::lock_guard guard(face_->lock);
  if (!face_->load(glyph) || !face_->outlined()) return std::nullopt;
  FT_BBox box;
  FT_Outline_Get_CBox(&face_->face->glyph->outline, &box);
  return GlyphBox{static_cast<double>(box.xMin), static_cast<double>(box.yMin), static_cast<double>(box.xMax),
                  static_cast<double>(box.yMax)};
}

double Font::kerning(unsigned left, unsigned right) const {
  std::lock_guard guard(face_->lock);
  FT_Vector k{0, 0};
  if (FT_Get_Kerning(face_->face, left, right, FT_KERNING_UNSCALED, &k) != 0) return 0;
  return static_cast<double>(k.x);
}

Coverage Font::rasterised(unsigned glyph, float x, float y, float sx, float sy) const {
  std::lock_guard guard(face_->lock);
  if (!face_->load(glyph) || !face_->outlined()) return {};
  FT_Outline& outline = face_->face->glyph->outline;
  FT_BBox box;
  FT_Outline_Get_CBox(&outline, &box);
  Coverage out;
  out.left = static_cast<std::int64_t>(std::floor(x + static_cast<float>(box.xMin) * sx));
  out.top = static_cast<std::int64_t>(std::floor(y - static_cast<float>(box.yMax) * sy));
  out.width = static_cast<std::int64_t>(std::ceil(x + static_cast<float>(box.xMax) * sx)) - out.left;
  out.height = static_cast<std::int64_t>(std::ceil(y - static_cast<float>(box.yMin) * sy)) - out.top;
  if (out.width <= 0 || out.height <= 0) return {};
  Accumulator acc(out.width, out.height);
  Flattener flat{acc, x - static_cast<float>(out.left), y - static_cast<float>(out.top), sx, sy};
  FT_Outline_Funcs funcs{move_to, line_to, conic_to, cubic_to, 0, 0};
  if (FT_Outline_Decompose(&outline, &funcs, &flat) != 0) return {};
  flat.close();
  out.cells = acc.coverage();
  return out;
}

const Font* FONT() {
  static const std::unique_ptr<Font> kFont = [] {
    const base::embed::File* file = sample_font::find("Inter-Regular.ttf");
    return file ? Font::from(file->bytes) : nullptr;
  }();
  return kFont.get();
}

}  // namespace recorder_core::capture::sample
