// The engine over Tesseract: the picture (upscaled when that pays) set once, each tile read through a
// rectangle of it, lines from the layout's text lines with runner-up readings from their glyphs' other
// choices, and a range's box from the symbols it covers. A row that neighbouring tiles both hold whole is
// recognised once, and a tile that is blank beyond an earlier one (an app's shot, one colour around its
// windows) is not laid out again.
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

// The lines of the last recognition, in the recogniser's order.
std::vector<ReadLine> lines_of(tesseract::TessBaseAPI& api) {
  std::vector<ReadLine> out;
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (!it || it->Empty(tesseract::RIL_SYMBOL)) return out;
  std::optional<ReadLine> line;
  bool opens_word = false;
  auto flush = [&] {
    if (line && !line->glyphs.empty()) out.push_back(std::move(*line));
    line.reset();
  };
  do {
    if (it->Empty(tesseract::RIL_SYMBOL)) continue;
    // A line begins with a word, and asking whether a line begins walks the page's rows from
    // the top: asked at every glyph of a text-dense page, that walk was a twentieth of a read.
    const bool at_word = it->IsAtBeginningOf(tesseract::RIL_WORD);
    if (!line || (at_word && it->IsAtBeginningOf(tesseract::RIL_TEXTLINE))) {
      flush();
      line.emplace();
      it->BoundingBox(tesseract::RIL_TEXTLINE, &line->box.left, &line->box.top, &line->box.right, &line->box.bottom);
      opens_word = false;
    } else if (at_word) {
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

bool operator==(const Box& a, const Box& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

long long shared_area(const Box& a, const Box& b) {
  const long long w = std::min(a.right, b.right) - std::max(a.left, b.left);
  const long long h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

// The text rows the layout finds in the current rectangle, in its order, as the recognition
// after it finds them too (it takes the same layout).
std::vector<Box> rows_of(tesseract::TessBaseAPI& api) {
  std::vector<Box> out;
  std::unique_ptr<tesseract::PageIterator> it(api.AnalyseLayout());
  if (!it || it->Empty(tesseract::RIL_TEXTLINE)) return out;
  do {
    Box row;
    if (it->BoundingBox(tesseract::RIL_TEXTLINE, &row.left, &row.top, &row.right, &row.bottom)) out.push_back(row);
  } while (it->Next(tesseract::RIL_TEXTLINE));
  return out;
}

// For each line, the row it was read from: the one it covers most. None when a line covers
// no row, or two lines the same one.
std::optional<std::vector<std::size_t>> rows_read(const std::vector<ReadLine>& lines, const std::vector<Box>& rows) {
  std::vector<std::size_t> out;
  std::vector<bool> taken(rows.size(), false);
  for (const auto& line : lines) {
    std::optional<std::size_t> best;
    long long most = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const long long area = shared_area(line.box, rows[r]);
      if (area > most) most = area, best = r;
    }
    if (!best || taken[*best]) return std::nullopt;
    taken[*best] = true;
    out.push_back(*best);
  }
  return out;
}

// A row's box grown by `by` and cut to the picture.
Box grown(const Box& b, int by, const Picture& picture) {
  return {std::max(0, b.left - by), std::max(0, b.top - by), std::min(int(picture.width), b.right + by),
          std::min(int(picture.height), b.bottom + by)};
}

bool holds(const Box& b, int x, int y) { return x >= b.left && x < b.right && y >= b.top && y < b.bottom; }

// The colour most pixels just around a box have: what the box is painted with.
l_uint32 background_of(Pix* pix, const Box& b) {
  std::vector<l_uint32> around;
  const int w = pixGetWidth(pix), h = pixGetHeight(pix);
  auto take = [&](int x, int y) {
    l_uint32 v = 0;
    if (x >= 0 && y >= 0 && x < w && y < h && pixGetPixel(pix, x, y, &v) == 0) around.push_back(v);
  };
  for (int x = b.left - 1; x <= b.right; ++x) take(x, b.top - 1), take(x, b.bottom);
  for (int y = b.top; y < b.bottom; ++y) take(b.left - 1, y), take(b.right, y);
  if (around.empty()) return 0xFFFFFF00;
  std::ranges::sort(around);
  l_uint32 best = around.front();
  std::size_t run = 0, longest = 0;
  for (std::size_t i = 0; i < around.size(); ++i) {
    run = i > 0 && around[i] == around[i - 1] ? run + 1 : 1;
    if (run > longest) longest = run, best = around[i];
  }
  return best;
}

// One line already read in this picture, with the layout's row it was read from.
struct Seen {
  Box row;
  ReadLine line;
};

// One tile of a picture as it was read: its lines in order, the row of each when every line
// has one, and every row its layout found.
struct Listed {
  PixelRect tile;
  bool read = true;
  std::vector<ReadLine> lines;
  std::optional<std::vector<Box>> rows;
  std::vector<Box> layout;
};

// A tile in the upscaled picture's pixels.
Box box_of(const PixelRect& tile) {
  const int left = static_cast<int>(tile.x) * kUpscale, top = static_cast<int>(tile.y) * kUpscale;
  return {left, top, left + static_cast<int>(tile.width) * kUpscale,
          top + static_cast<int>(tile.height) * kUpscale};
}

bool inside(const Box& b, const Box& in) {
  return b.left >= in.left && b.top >= in.top && b.right <= in.right && b.bottom <= in.bottom;
}

// Whether every pixel of `tile` outside `other` has one colour, which holds no text.
bool blank_outside(const Picture& picture, const PixelRect& tile, const PixelRect& other) {
  const auto x0 = static_cast<std::uint32_t>(tile.x), y0 = static_cast<std::uint32_t>(tile.y);
  const auto x1 = x0 + static_cast<std::uint32_t>(tile.width),
             y1 = y0 + static_cast<std::uint32_t>(tile.height);
  const auto ox0 = static_cast<std::uint32_t>(other.x), oy0 = static_cast<std::uint32_t>(other.y);
  const auto ox1 = ox0 + static_cast<std::uint32_t>(other.width),
             oy1 = oy0 + static_cast<std::uint32_t>(other.height);
  const std::uint8_t* first = nullptr;
  for (std::uint32_t y = y0; y < y1; ++y) {
    const std::uint8_t* row = picture.rgba.data() + std::size_t(y) * picture.width * 4;
    const bool across = y >= oy0 && y < oy1;
    for (std::uint32_t x = x0; x < x1; ++x) {
      if (across && x >= ox0 && x < ox1) {
        x = ox1 - 1;
        continue;
      }
      // The fourth byte is not read, as the engine takes every picture as opaque.
      const std::uint8_t* p = row + std::size_t(x) * 4;
      if (first == nullptr)
        first = p;
      else if (p[0] != first[0] || p[1] != first[1] || p[2] != first[2])
        return false;
    }
  }
  return true;
}

// Whether a row touches an edge of its tile that is not the picture's own, so that the tile
// may have cut it.
bool maybe_cut(const Box& row, const Box& tile, const Box& picture) {
  return (tile.left > picture.left && row.left <= tile.left + 1) ||
         (tile.top > picture.top && row.top <= tile.top + 1) ||
         (tile.right < picture.right && row.right >= tile.right - 1) ||
         (tile.bottom < picture.bottom && row.bottom >= tile.bottom - 1);
}

// A tile whose pixels outside an earlier tile are blank holds no text but what that tile read
// where the two meet: its lines are that tile's rows inside it, in that tile's order. None when
// no earlier tile was read with a row for each line, or one of its rows crosses this tile's
// edges or was maybe cut by its own.
std::optional<Listed> held_already(const Picture& picture, const PixelRect& tile,
                                   const std::vector<Listed>& listed) {
  const Box here = box_of(tile);
  const Box whole{0, 0, static_cast<int>(picture.width) * kUpscale,
                  static_cast<int>(picture.height) * kUpscale};
  for (const Listed& earlier : listed) {
    if (!earlier.read || !earlier.rows || !blank_outside(picture, tile, earlier.tile)) continue;
    const Box there = box_of(earlier.tile);
    const bool crossed = std::ranges::any_of(earlier.layout, [&](const Box& row) {
      return shared_area(row, here) > 0 && (!inside(row, here) || maybe_cut(row, there, whole));
    });
    if (crossed) continue;
    Listed out{.tile = tile};
    out.rows.emplace();
    for (std::size_t i = 0; i < earlier.lines.size(); ++i) {
      if (!inside((*earlier.rows)[i], here)) continue;
      out.lines.push_back(earlier.lines[i]);
      out.rows->push_back((*earlier.rows)[i]);
      out.layout.push_back((*earlier.rows)[i]);
    }
    return out;
  }
  return std::nullopt;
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
    show(pix.get());
    std::vector<TileRead> out;
    std::vector<Seen> seen;
    std::vector<Listed> listed;  // the tiles read so far, in order
    for (const auto& tile : tiles) {
      std::optional<std::vector<ReadLine>> alone;
      const std::vector<ReadLine>* lines = nullptr;
      if (tiles.size() == 1) {
        // A picture of one tile has nothing to read twice.
        alone = recognised(pix.get(), tile);
        if (alone) lines = &*alone;
      } else {
        Listed now{.tile = tile};
        if (auto held = held_already(picture, tile, listed))
          now = std::move(*held);
        else if (auto read = read_again(picture, pix.get(), tile, seen, now))
          now.lines = std::move(*read);
        else
          now.read = false;
        listed.push_back(std::move(now));
        if (listed.back().read) lines = &listed.back().lines;
      }
      if (lines == nullptr) {
        out.emplace_back(std::nullopt);
        continue;
      }
      std::vector<Observation> observations;
      observations.reserve(lines->size());
      for (const auto& line : *lines) observations.push_back(observation_of(line, tile));
      out.emplace_back(std::move(observations));
    }
    api_.Clear();
    shown_ = nullptr;
    return out;
  }

 private:
  void show(Pix* pix) {
    if (shown_ == pix) return;
    api_.SetImage(pix);
    shown_ = pix;
  }
  void aim_at(Pix* pix, const PixelRect& tile) {
    show(pix);
    api_.SetRectangle(static_cast<int>(tile.x) * kUpscale, static_cast<int>(tile.y) * kUpscale,
                      static_cast<int>(tile.width) * kUpscale, static_cast<int>(tile.height) * kUpscale);
  }
  // The recognition of what the layout of the current rectangle holds; none when it failed.
  std::optional<std::vector<ReadLine>> recognise() {
    if (api_.Recognize(nullptr) != 0) return std::nullopt;
    return lines_of(api_);
  }
  std::optional<std::vector<ReadLine>> recognised(Pix* pix, const PixelRect& tile) {
    aim_at(pix, tile);
    return recognise();
  }

  // A tile of a picture read in several: the rows an earlier tile already read are read once,
  // the rest with those rows painted out. The tile's layout is found first, so a row counts as
  // read only where this tile finds it exactly as the earlier one did; when painting changes
  // the layout of the other rows, the tile is read whole as before.
  std::optional<std::vector<ReadLine>> read_again(const Picture& picture, Pix* pix, const PixelRect& tile,
                                                  std::vector<Seen>& seen, Listed& listed) {
    aim_at(pix, tile);
    const std::vector<Box> rows = rows_of(api_);
    listed.layout = rows;
    std::vector<const Seen*> known(rows.size(), nullptr);
    std::vector<std::size_t> others;  // the rows still to read
    for (std::size_t r = 0; r < rows.size(); ++r) {
      auto earlier = std::ranges::find(seen, rows[r], &Seen::row);
      if (earlier != seen.end()) known[r] = &*earlier;
      else others.push_back(r);
    }
    if (others.empty() && !rows.empty()) {
      // Every row was read already: nothing is left to recognise.
      std::vector<ReadLine> lines;
      listed.rows.emplace();
      for (const Seen* s : known) lines.push_back(s->line), listed.rows->push_back(s->row);
      return lines;
    }
    if (others.size() < rows.size()) {
      if (auto lines = read_painted(picture, pix, tile, rows, known, others, seen, listed)) return lines;
      aim_at(pix, tile);
    }
    auto lines = recognise();
    if (lines) listed.rows = remember(*lines, rows, seen);
    return lines;
  }

  // The tile with its known rows painted in their background: none when that changed the
  // layout of the other rows or the recognition failed.
  std::optional<std::vector<ReadLine>> read_painted(const Picture& picture, Pix* pix, const PixelRect& tile,
                                                    const std::vector<Box>& rows,
                                                    const std::vector<const Seen*>& known,
                                                    const std::vector<std::size_t>& others,
                                                    std::vector<Seen>& seen, Listed& listed) {
    std::vector<Box> left;
    for (std::size_t r : others) left.push_back(rows[r]);
    PixPtr painted(pixCopy(nullptr, pix));
    if (!painted) return std::nullopt;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (!known[r]) continue;
      // A little past the row, for the faint edges of its glyphs, but never into a row left.
      const Box b = grown(rows[r], 2, picture);
      const l_uint32 fill = background_of(pix, b);
      for (int y = b.top; y < b.bottom; ++y)
        for (int x = b.left; x < b.right; ++x)
          if (std::ranges::none_of(left, [&](const Box& o) { return holds(o, x, y); }))
            pixSetPixel(painted.get(), x, y, fill);
    }
    aim_at(painted.get(), tile);
    // The painted picture is gone once this returns.
    shown_ = nullptr;
    if (rows_of(api_) != left) return std::nullopt;
    auto fresh = recognise();
    if (!fresh) return std::nullopt;
    auto at = rows_read(*fresh, left);
    if (!at) return std::nullopt;
    std::vector<ReadLine*> by_row(rows.size(), nullptr);
    for (std::size_t i = 0; i < fresh->size(); ++i) by_row[others[(*at)[i]]] = &(*fresh)[i];
    std::vector<ReadLine> lines;
    listed.rows.emplace();
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (known[r]) lines.push_back(known[r]->line);
      else if (by_row[r]) lines.push_back(*by_row[r]);
      else
        continue;
      listed.rows->push_back(rows[r]);
    }
    for (std::size_t i = 0; i < fresh->size(); ++i) seen.push_back({left[(*at)[i]], std::move((*fresh)[i])});
    return lines;
  }

  // The lines of a tile read whole, each with its row, for the tiles after it; the rows, in
  // the lines' order, unless some line has none.
  static std::optional<std::vector<Box>> remember(const std::vector<ReadLine>& lines,
                                                  const std::vector<Box>& rows, std::vector<Seen>& seen) {
    auto at = rows_read(lines, rows);
    if (!at) return std::nullopt;
    std::vector<Box> out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      seen.push_back({rows[(*at)[i]], lines[i]});
      out.push_back(rows[(*at)[i]]);
    }
    return out;
  }

  tesseract::TessBaseAPI api_;
  Pix* shown_ = nullptr;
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

// The five languages' own models: the first reads, the others retry its words, and with no
// dictionary no word is sure enough to stop the retries. Each holds letters the others lack
// (only Italian's has ì and ò, only German's ß), and on drawn frames and screenshots in the five
// languages every cheaper choice (the Latin-script model, English alone, any three or four of
// the five) read some lines otherwise or missed a finding. They also read a click's small window
// a quarter faster than the Latin model, which reads a text-dense page a third faster.
const char* const kLanguages = "eng+deu+fra+spa+ita";

std::unique_ptr<Engine> tesseract() { return tesseract_reading(kLanguages); }

}  // namespace recorder_core::capture::ocr::platform
