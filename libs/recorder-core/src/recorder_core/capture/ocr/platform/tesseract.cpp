// The engine over Tesseract: the picture (upscaled when that pays) set once, each tile read through a rectangle of
// it, lines from the layout's text lines and a range's box from the symbols it covers.
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>
// The recogniser's OpenMP runtime is GCC's: only GCC builds ship its header and link it.
#if defined(__GNUC__) && !defined(__clang__)
#include <omp.h>
#define ORLUMO_OMP_CONTROL 1
#endif

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/unicode.hpp"
#include "recorder_core/capture/ocr/platform/engine.hpp"

// The recogniser's dictionary cache, a function-local static of its own made during the first
// start; it is exported but has no public header.
namespace tesseract {
class DawgCache;
class Dict {
 public:
  static DawgCache* GlobalDawgCache();
};
}  // namespace tesseract

namespace recorder_core::capture::ocr::platform {

namespace {

// How much each picture is enlarged before it is read. Measured on a 1440 × 900 frame in five
// languages: twice the size took five times as long and missed the 8 s deadline, while text of
// interface size still read exactly at its own size.
constexpr int kUpscale = 1;
constexpr const char* kLanguages = "eng+deu+fra+spa+ita";

struct PixFree {
  void operator()(Pix* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<Pix, PixFree>;

PixPtr pix_of(const Picture& picture) {
  PixPtr pix(pixCreate(static_cast<l_int32>(picture.width), static_cast<l_int32>(picture.height), 32));
  if (!pix) return nullptr;
  l_uint32* data = pixGetData(pix.get());
  const auto wpl = static_cast<std::size_t>(pixGetWpl(pix.get()));
  const std::uint8_t* src = picture.rgba.data();
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    l_uint32* row = data + y * wpl;
    for (std::uint32_t x = 0; x < picture.width; ++x, src += 4) {
      // The fourth byte is not read: every picture is taken as opaque.
      row[x] = (l_uint32{src[0]} << 24) | (l_uint32{src[1]} << 16) | (l_uint32{src[2]} << 8) | 0xFF;
    }
  }
  if (kUpscale == 1) return pix;
  return PixPtr(pixScale(pix.get(), kUpscale, kUpscale));
}

struct Symbol {
  std::size_t start = 0, end = 0;  // bytes of the line's text
  int left = 0, top = 0, right = 0, bottom = 0;
};

struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// A box of the upscaled picture, normalised to the tile, origin bottom left.
Normalised normalised(const Box& box, const PixelRect& tile) {
  const double l = box.left / double(kUpscale) - tile.x, t = box.top / double(kUpscale) - tile.y;
  const double w = (box.right - box.left) / double(kUpscale), h = (box.bottom - box.top) / double(kUpscale);
  return {l / tile.width, 1 - (t + h) / tile.height, w / tile.width, h / tile.height};
}

// Byte offset of a UTF-16 position in a UTF-8 text; none past its end or inside a pair.
std::optional<std::size_t> byte_at(const std::string& text, std::size_t units) {
  auto head = base::unicode::cut_utf16(text, units);
  if (base::unicode::count_utf16(head) != units) return std::nullopt;
  return head.size();
}

struct ReadLine {
  std::string text;
  Box box;
  std::vector<Symbol> symbols;
};

Observation observation_of(ReadLine line, const PixelRect& tile) {
  Observation seen{.box = normalised(line.box, tile)};
  auto text = line.text;
  auto symbols = std::make_shared<const std::vector<Symbol>>(std::move(line.symbols));
  auto shared_text = std::make_shared<const std::string>(text);
  seen.candidates.push_back(
      {std::move(text), [symbols, shared_text, tile](std::size_t location, std::size_t length) -> std::optional<Normalised> {
         auto start = byte_at(*shared_text, location);
         auto end = byte_at(*shared_text, location + length);
         if (!start || !end || *start >= *end) return std::nullopt;
         std::optional<Box> joined;
         for (const auto& s : *symbols) {
           if (s.end <= *start || s.start >= *end) continue;
           if (!joined) joined = Box{s.left, s.top, s.right, s.bottom};
           joined->left = std::min(joined->left, s.left);
           joined->top = std::min(joined->top, s.top);
           joined->right = std::max(joined->right, s.right);
           joined->bottom = std::max(joined->bottom, s.bottom);
         }
         if (!joined) return std::nullopt;
         return normalised(*joined, tile);
       }});
  return seen;
}

std::vector<Observation> lines_of(tesseract::TessBaseAPI& api, const PixelRect& tile) {
  std::vector<Observation> out;
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (!it || it->Empty(tesseract::RIL_SYMBOL)) return out;
  std::optional<ReadLine> line;
  auto flush = [&] {
    if (line && !line->text.empty()) out.push_back(observation_of(std::move(*line), tile));
    line.reset();
  };
  do {
    if (it->Empty(tesseract::RIL_SYMBOL)) continue;
    if (!line || it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
      flush();
      line.emplace();
      it->BoundingBox(tesseract::RIL_TEXTLINE, &line->box.left, &line->box.top, &line->box.right, &line->box.bottom);
    } else if (it->IsAtBeginningOf(tesseract::RIL_WORD)) {
      line->text += ' ';
    }
    std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_SYMBOL));
    if (!text || text[0] == '\0') continue;
    Symbol s{.start = line->text.size()};
    line->text += text.get();
    s.end = line->text.size();
    it->BoundingBox(tesseract::RIL_SYMBOL, &s.left, &s.top, &s.right, &s.bottom);
    line->symbols.push_back(s);
  } while (it->Next(tesseract::RIL_SYMBOL));
  flush();
  return out;
}

class Tesseract final : public Engine {
 public:
  bool start() {
    // The recogniser's parallel loops spin on every core and crawl as soon as other programs
    // want them too, which a recording always has: a busy machine took a frame from half a
    // second to past the 8 s deadline. One thread reads each frame at the same pace either way.
    // Its loops name their own team sizes, which only a nesting limit of none holds back.
#ifdef ORLUMO_OMP_CONTROL
    omp_set_max_active_levels(0);
#endif
    // Dictionaries would correct screen text towards words, hiding what was shown. With none
    // loaded, nothing sits in the recogniser's process-wide dictionary cache either, which is
    // torn down at exit whether or not the worker is still starting.
    std::vector<std::string> names{"load_system_dawg", "load_freq_dawg", "load_punc_dawg", "load_number_dawg"};
    std::vector<std::string> values{"0", "0", "0", "0"};
    return api_.Init(nullptr, kLanguages, tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) == 0;
  }
  ~Tesseract() override { api_.End(); }

  std::optional<std::vector<TileRead>> read(const Picture& picture, std::span<const PixelRect> tiles) override {
    PixPtr pix = pix_of(picture);
    if (!pix) return std::nullopt;
    api_.SetImage(pix.get());
    std::vector<TileRead> out;
    for (const auto& tile : tiles) {
      api_.SetRectangle(static_cast<int>(tile.x) * kUpscale, static_cast<int>(tile.y) * kUpscale,
                        static_cast<int>(tile.width) * kUpscale, static_cast<int>(tile.height) * kUpscale);
      if (api_.Recognize(nullptr) != 0) {
        out.emplace_back(std::nullopt);
        continue;
      }
      out.emplace_back(lines_of(api_, tile));
    }
    api_.Clear();
    return out;
  }

 private:
  tesseract::TessBaseAPI api_;
};

}  // namespace

void tesseract_first() { (void)tesseract::Dict::GlobalDawgCache(); }

std::unique_ptr<Engine> tesseract() {
  auto engine = std::make_unique<Tesseract>();
  if (!engine->start()) return nullptr;
  return engine;
}

}  // namespace recorder_core::capture::ocr::platform
