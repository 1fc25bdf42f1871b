#pragma once
// The typeface samples are drawn in, compiled into the program, and the rasteriser that turns
// its outlines into per-pixel coverage. Metrics are in font units, y up.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace recorder_core::capture::sample {

struct GlyphBox {
  double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
};

// A glyph's coverage: `width` × `height` values, row by row, its (0, 0) at (left, top).
struct Coverage {
  std::int64_t left = 0;
  std::int64_t top = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::vector<float> cells;
};

class Font {
 public:
  // None when the bytes are not a font FreeType reads.
  static std::unique_ptr<Font> from(std::string_view bytes);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // 0 for a character the font lacks.
  unsigned glyph_of(char32_t c) const;
  double advance(unsigned glyph) const;
  // None for a glyph without an outline (a space).
  std::optional<GlyphBox> outline_box(unsigned glyph) const;
  // Pair kerning as the legacy table gives it, unscaled.
  double kerning(unsigned left, unsigned right) const;
  // The glyph placed with its origin at pen (x, y) in pixels, x growing right and y down, at
  // (sx, sy) pixels per font unit; empty without an outline.
  Coverage rasterised(unsigned glyph, float x, float y, float sx, float sy) const;

 private:
  struct Face;
  explicit Font(std::unique_ptr<Face> face);
  std::unique_ptr<Face> face_;
};

// The compiled-in typeface, parsed on first use; null when it does not parse.
const Font* FONT();

}  // namespace recorder_core::capture::sample
