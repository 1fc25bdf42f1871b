// The engine over Tesseract: the picture (upscaled when that pays) set once, each tile read through a rectangle of
// it, lines from the layout's text lines with runner-up readings from their glyphs' other choices, and a range's
// box from the symbols it covers.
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
// The five languages' own models: the first reads, the others retry its unsure words. The one
// Latin-script model read a text-dense page faster, but the sparse interface text of a click's
// window a third slower, in three times the memory.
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

// One glyph as the engine read it: its choices best first, the first its own reading.
struct Glyph {
  Box box;
  bool opens_word = false;
  std::vector<std::string> choices;
  std::vector<float> confidences;
};

struct ReadLine {
  Box box;
  std::vector<Glyph> glyphs;
};

// The line's text with glyph `swapped` (if any) read as its choice `choice`, and where each
// glyph's bytes went.
Candidate candidate_of(const ReadLine& line, std::optional<Swap> swapped, const PixelRect& tile) {
  auto text = std::make_shared<std::string>();
  auto symbols = std::make_shared<std::vector<Symbol>>();
  for (std::size_t g = 0; g < line.glyphs.size(); ++g) {
    const Glyph& glyph = line.glyphs[g];
    if (glyph.opens_word && !text->empty()) *text += ' ';
    Symbol s{.start = text->size(), .left = glyph.box.left, .top = glyph.box.top, .right = glyph.box.right,
             .bottom = glyph.box.bottom};
    *text += glyph.choices[swapped && swapped->glyph == g ? swapped->choice : 0];
    s.end = text->size();
    symbols->push_back(s);
  }
  std::string copy = *text;
  return {std::move(copy),
          [symbols = std::shared_ptr<const std::vector<Symbol>>(symbols),
           text = std::shared_ptr<const std::string>(text),
           tile](std::size_t location, std::size_t length) -> std::optional<Normalised> {
            auto start = byte_at(*text, location);
            auto end = byte_at(*text, location + length);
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
          }};
}

Observation observation_of(const ReadLine& line, const PixelRect& tile) {
  Observation seen{.box = normalised(line.box, tile)};
  seen.candidates.push_back(candidate_of(line, std::nullopt, tile));
  std::vector<std::vector<float>> confidences;
  confidences.reserve(line.glyphs.size());
  for (const auto& glyph : line.glyphs) confidences.push_back(glyph.confidences);
  for (const Swap& swap : runners_up(confidences, kCandidates - 1)) {
    auto other = candidate_of(line, swap, tile);
    const bool again = std::ranges::any_of(seen.candidates, [&](const Candidate& c) { return c.text == other.text; });
    if (!again) seen.candidates.push_back(std::move(other));
  }
  return seen;
}

// The glyph's reading first, then the engine's other choices for it: none empty, none the
// same as the reading.
void choose(Glyph& glyph, const tesseract::ResultIterator& at, std::string reading) {
  glyph.choices.push_back(std::move(reading));
  glyph.confidences.push_back(at.Confidence(tesseract::RIL_SYMBOL));
  tesseract::ChoiceIterator choice(at);
  bool first = true;
  do {
    const char* text = choice.GetUTF8Text();
    if (text == nullptr || text[0] == '\0') continue;
    if (text == glyph.choices.front()) {
      // The engine's own best; its weight among the choices is the one to fall from.
      if (first) glyph.confidences.front() = choice.Confidence();
    } else if (std::ranges::find(glyph.choices, text) == glyph.choices.end()) {
      glyph.choices.emplace_back(text);
      glyph.confidences.push_back(choice.Confidence());
    }
    first = false;
  } while (choice.Next());
}

std::vector<Observation> lines_of(tesseract::TessBaseAPI& api, const PixelRect& tile) {
  std::vector<Observation> out;
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (!it || it->Empty(tesseract::RIL_SYMBOL)) return out;
  std::optional<ReadLine> line;
  bool opens_word = false;
  auto flush = [&] {
    if (line && !line->glyphs.empty()) out.push_back(observation_of(*line, tile));
    line.reset();
  };
  do {
    if (it->Empty(tesseract::RIL_SYMBOL)) continue;
    if (!line || it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
      flush();
      line.emplace();
      it->BoundingBox(tesseract::RIL_TEXTLINE, &line->box.left, &line->box.top, &line->box.right, &line->box.bottom);
      opens_word = false;
    } else if (it->IsAtBeginningOf(tesseract::RIL_WORD)) {
      opens_word = true;
    }
    std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_SYMBOL));
    if (!text || text[0] == '\0') continue;
    Glyph glyph{.opens_word = opens_word};
    opens_word = false;
    it->BoundingBox(tesseract::RIL_SYMBOL, &glyph.box.left, &glyph.box.top, &glyph.box.right, &glyph.box.bottom);
    choose(glyph, *it, text.get());
    line->glyphs.push_back(std::move(glyph));
  } while (it->Next(tesseract::RIL_SYMBOL));
  flush();
  return out;
}

class Tesseract final : public Engine {
 public:
  bool start(const std::string& languages) {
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
    if (api_.Init(nullptr, languages.c_str(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0)
      return false;
    // Without it the recogniser keeps no choices but its best for any glyph, and a line has
    // no runner-up readings: choices per glyph, as the decoder weighed them.
    return api_.SetVariable("lstm_choice_mode", "2");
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

std::vector<Swap> runners_up(const std::vector<std::vector<float>>& confidences, std::size_t count) {
  struct Fall {
    float by;
    Swap swap;
  };
  std::vector<Fall> falls;
  for (std::size_t g = 0; g < confidences.size(); ++g)
    for (std::size_t c = 1; c < confidences[g].size(); ++c)
      falls.push_back({std::max(0.0f, confidences[g][0] - confidences[g][c]), {g, c}});
  std::ranges::stable_sort(falls, {}, &Fall::by);
  std::vector<Swap> out;
  for (std::size_t i = 0; i < falls.size() && i < count; ++i) out.push_back(falls[i].swap);
  return out;
}

void tesseract_first() { (void)tesseract::Dict::GlobalDawgCache(); }

std::unique_ptr<Engine> tesseract_reading(const std::string& languages) {
  auto engine = std::make_unique<Tesseract>();
  if (!engine->start(languages)) return nullptr;
  return engine;
}

std::unique_ptr<Engine> tesseract() { return tesseract_reading(kLanguages); }

}  // namespace recorder_core::capture::ocr::platform
