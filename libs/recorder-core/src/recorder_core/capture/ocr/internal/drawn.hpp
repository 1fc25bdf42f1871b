#pragma once
// Test frames drawn at test time: black DejaVu Sans text on white, with the ink box of what
// was drawn, so a reading can be checked against where its text really is.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/unicode.hpp"
#include "recorder_core/capture/ocr.hpp"

namespace recorder_core::capture::ocr::drawn {

inline constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class Canvas {
 public:
  Canvas(std::uint32_t width, std::uint32_t height)
      : width_(width), height_(height), rgba_(std::size_t{width} * height * 4, 0xFF) {
    if (FT_Init_FreeType(&library_) != 0 || FT_New_Face(library_, kFont, 0, &face_) != 0)
      throw std::runtime_error("no DejaVu Sans to draw test frames with");
  }
  ~Canvas() {
    if (face_ != nullptr) FT_Done_Face(face_);
    if (library_ != nullptr) FT_Done_FreeType(library_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // Draws `text` with its baseline at y from x, `px` pixels high; answers the ink box of the
  // bytes [from, to) of it (the whole text by default).
  PixelRect write(std::string_view text, int x, int baseline, int px, std::size_t from = 0,
                  std::size_t to = std::string_view::npos) {
    FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(px));
    to = std::min(to, text.size());
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    std::size_t at = 0;
    int pen = x;
    while (at < text.size()) {
      auto d = base::unicode::decode_at(text, at);
      if (!d) break;
      if (FT_Load_Char(face_, d->scalar, FT_LOAD_RENDER) != 0) throw std::runtime_error("glyph");
      const FT_GlyphSlot g = face_->glyph;
      const int gx = pen + g->bitmap_left, gy = baseline - g->bitmap_top;
      for (unsigned row = 0; row < g->bitmap.rows; ++row) {
        for (unsigned col = 0; col < g->bitmap.width; ++col) {
          const std::uint8_t cover = g->bitmap.buffer[row * static_cast<unsigned>(g->bitmap.pitch) + col];
          const int px_x = gx + static_cast<int>(col), px_y = gy + static_cast<int>(row);
          if (cover == 0 || px_x < 0 || px_y < 0 || px_x >= int(width_) || px_y >= int(height_)) continue;
          auto* p = &rgba_[(std::size_t(px_y) * width_ + std::size_t(px_x)) * 4];
          const auto ink = static_cast<std::uint8_t>(std::min<int>(p[0], 255 - cover));
          p[0] = p[1] = p[2] = ink;
          if (at >= from && at < to) {
            left = std::min(left, px_x), top = std::min(top, px_y);
            right = std::max(right, px_x + 1), bottom = std::max(bottom, px_y + 1);
          }
        }
      }
      pen += static_cast<int>(g->advance.x >> 6);
      at += d->length;
    }
    if (right < 0) return {};
    return {double(left), double(top), double(right - left), double(bottom - top)};
  }

  Image image() const { return {rgba_, width_, height_}; }
  const std::vector<std::uint8_t>& rgba() const { return rgba_; }

 private:
  std::uint32_t width_, height_;
  std::vector<std::uint8_t> rgba_;
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

}  // namespace recorder_core::capture::ocr::drawn
