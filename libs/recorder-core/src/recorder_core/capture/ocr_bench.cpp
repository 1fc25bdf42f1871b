// A 1440 × 900 frame of interface text read by the warm recogniser (four tiles) within the 8 s deadline. Then three comparisons, each side timed in turn: on a
// text-dense 1920 × 1080 page, the engine on its tiles against the same engine on the whole
// frame (what the tiles cost), the engine on the whole frame against the tesseract command on
// it with the same models and dictionaries (its model loading, timed once on a blank picture,
// taken out), and the five languages' models against the one Latin-script model (Debian's
// tesseract-ocr-script-latn, not installed by ./dev) on a table of frames, with whether both
// read the same lines and the detectors find the same in them. Run under `taskset -c N`
// for the time on one core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/testing/compare.hpp"
#include "recorder_core/capture/ocr.hpp"
#include "recorder_core/capture/ocr/service.hpp"
#include "recorder_core/capture/ocr/internal/drawn.hpp"
#include "recorder_core/capture/pii.hpp"

namespace {

namespace ocr = recorder_core::capture::ocr;
namespace fs = std::filesystem;

constexpr std::uint32_t kWidth = 1440, kHeight = 900;

// Menus, a sidebar, a form and a status line, as a mail window shows them.
const ocr::drawn::Canvas& frame() {
  static ocr::drawn::Canvas* canvas = [] {
    auto* c = new ocr::drawn::Canvas(kWidth, kHeight);
    c->write("File   Edit   View   Mailbox   Message   Format   Window   Help", 20, 18, 13);
    const char* sidebar[] = {"Inbox", "Drafts", "Sent", "Junk", "Archive", "Stra\u00DFe und Wege", "Factures"};
    int y = 80;
    for (const char* s : sidebar) c->write(s, 24, y += 30, 14);
    c->write("From: Jonas Weber <jweber@example.com>", 260, 110, 14);
    c->write("Subject: Termin am Donnerstag, bitte best\u00E4tigen", 260, 140, 14);
    c->write("Tel. +49 30 1234567 \u2014 Fax +49 30 1234568", 260, 170, 14);
    for (int i = 0; i < 12; ++i)
      c->write(fmt::format("Ligne {}: la r\u00E9union est pr\u00E9vue pour le mois prochain, sala {}", i + 1, i + 3),
               260, 230 + i * 26, 14);
    c->write("Send   Save as draft   Cancel", 900, 600, 14);
    c->write("Connected \u2014 7 messages, 2 unread", 20, 880, 12);
    return c;
  }();
  return *canvas;
}

std::vector<recorder_core::capture::pii::Range> none(std::string_view) { return {}; }

// The process's engine on a worker of its own that never warms, so the 90 s deadline leaves
// the measure uncut; a read past 8 s is what a warm caller would have given up on.
void Recognizer(benchmark::State& state) {
  std::atomic<bool> warmed = false;
  ocr::Service service({.engine = ocr::platform::tesseract, .clock = &base::clock::system(), .warmed = &warmed});
  const auto image = frame().image();
  if (!service.read(image, none)) {
    state.SkipWithError("the recogniser did not read the frame");
    return;
  }
  double slowest = 0;
  for (auto _ : state) {
    warmed = false;
    const auto start = std::chrono::steady_clock::now();
    auto lines = service.read(image, recorder_core::capture::pii::ranges);
    slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!lines) state.SkipWithError("a read failed");
    benchmark::DoNotOptimize(lines);
  }
  state.counters["slowest_s"] = slowest;
  state.counters["within_8s"] = slowest <= 8 ? 1 : 0;
}
BENCHMARK(Recognizer)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A documentation page in two columns, in the five languages, set close as a browser does.
const ocr::drawn::Canvas& dense() {
  static ocr::drawn::Canvas* canvas = [] {
    const char* sentences[] = {
        "The quick brown fox jumps over the lazy dog. Privacy settings: location services are on.",
        "Der schnelle braune Fuchs springt \u00FCber den faulen Hund. Stra\u00DFe und Hausnummer \u00E4ndern.",
        "Le vif renard brun saute par-dessus le chien. Pr\u00E9f\u00E9rences : r\u00E9union pr\u00E9vue \u00E0 10 h 30.",
        "El r\u00E1pido zorro marr\u00F3n salta sobre el perro. Configuraci\u00F3n de la contrase\u00F1a nueva.",
        "La volpe marrone veloce salta sopra il cane pigro. Impostazioni della citt\u00E0 e pi\u00F9 opzioni.",
        "Contact jweber@example.com or +49 30 1234567, account DE89 3704 0044 0532 0130 00.",
    };
    auto* c = new ocr::drawn::Canvas(1920, 1080);
    c->write("Documentation   Guides   Reference   Downloads   Community   Search", 20, 24, 14);
    for (int row = 0; row < 50; ++row)
      for (int col = 0; col < 2; ++col) c->write(sentences[(row + col) % 6], 20 + col * 960, 60 + row * 20, 13);
    return c;
  }();
  return *canvas;
}

ocr::platform::Picture picture_of(const ocr::drawn::Canvas& canvas) {
  return *ocr::platform::image_of(canvas.image());
}

// The best readings of every line, in the engine's order.
std::vector<std::string> texts_of(const std::vector<ocr::platform::TileRead>& tiles) {
  std::vector<std::string> out;
  for (const auto& tile : tiles)
    for (const auto& seen : tile.value_or(std::vector<ocr::platform::Observation>{}))
      if (!seen.candidates.empty()) out.push_back(seen.candidates.front().text);
  return out;
}

// What the detectors find in each line: the found texts with their kinds, counted.
std::map<std::string, int> findings_of(const std::vector<std::string>& texts) {
  std::map<std::string, int> out;
  for (const auto& text : texts)
    if (auto hits = recorder_core::capture::pii::find(text))
      for (const auto& f : *hits)
        ++out[fmt::format("{}:{}", code(f.kind), text.substr(f.range.start, f.range.end - f.range.start))];
  return out;
}

struct Timed {
  double seconds = 0;
  std::vector<std::string> texts;
};

Timed read_with(ocr::platform::Engine& engine, const ocr::platform::Picture& picture,
                const std::vector<ocr::PixelRect>& tiles) {
  Timed out;
  std::optional<std::vector<ocr::platform::TileRead>> read;
  out.seconds = base::testing::seconds_of([&] { read = engine.read(picture, tiles); });
  if (read) out.texts = texts_of(*read);
  return out;
}

std::vector<ocr::PixelRect> whole(const ocr::platform::Picture& p) {
  return {{0, 0, double(p.width), double(p.height)}};
}

std::size_t distinct(std::vector<std::string> texts) {
  std::ranges::sort(texts);
  return static_cast<std::size_t>(std::distance(texts.begin(), std::ranges::unique(texts).begin()));
}

// The engine on the page's tiles against the same engine on the whole page. Aim: at most 1.3×.
void BM_TilesAgainstTheWholeFrame(benchmark::State& state) {
  auto engine = ocr::platform::tesseract();
  if (!engine) return state.SkipWithError("the engine did not start");
  const auto picture = picture_of(dense());
  const auto tiles = ocr::tiles(picture.width, picture.height);
  std::size_t tile_lines = 0, tile_distinct = 0, whole_lines = 0;
  for (auto _ : state) {
    const auto c = base::testing::compared(
        base::testing::kRepetitions,
        [&] {
          auto r = read_with(*engine, picture, tiles);
          tile_lines = r.texts.size(), tile_distinct = distinct(r.texts);
          return r.seconds;
        },
        [&] {
          auto r = read_with(*engine, picture, whole(picture));
          whole_lines = r.texts.size();
          return r.seconds;
        });
    base::testing::report(state, c, 1.3);
  }
  state.counters["tiles"] = double(tiles.size());
  state.counters["tile_lines"] = double(tile_lines);
  state.counters["tile_distinct"] = double(tile_distinct);
  state.counters["whole_lines"] = double(whole_lines);
}
BENCHMARK(BM_TilesAgainstTheWholeFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A settings form with a five-language list of choices, as a preferences window shows it.
const ocr::drawn::Canvas& settings() {
  static ocr::drawn::Canvas* canvas = [] {
    auto* c = new ocr::drawn::Canvas(1280, 800);
    c->write("Preferences", 20, 30, 16);
    const char* rows[] = {"Language: English, Deutsch, Fran\u00E7ais, Espa\u00F1ol, Italiano",
                          "Nom : \u00C9lodie Lef\u00E8vre   Courriel : elodie.lefevre@example.fr",
                          "Direcci\u00F3n: Calle de Alcal\u00E1 42, 28014 Madrid",
                          "Indirizzo: Via Garibaldi 12, 10122 Torino",
                          "Anschrift: Hauptstra\u00DFe 5, 10115 Berlin",
                          "Phone: +44 20 7946 0958   Card ending in 1111",
                          "Mot de passe oubli\u00E9 ?   Contrase\u00F1a olvidada   Passwort vergessen"};
    int y = 60;
    for (const char* r : rows) c->write(r, 40, y += 34, 14);
    return c;
  }();
  return *canvas;
}

// The five languages' models against the one Latin-script model, on each frame's tiles as the
// recogniser reads them, each frame timed in turn (`five_ms_*`, `latin_ms_*`); the ratio and
// aim are the text-dense page's, five over Latin. `same_lines_*` and `same_findings_*` say
// whether the choice changes what is read on each frame (the findings only one model made are
// printed); `within_1s` whether the faster reads the page within a second.
void BM_LanguagesAgainstTheLatinModel(benchmark::State& state) {
  auto five = ocr::platform::tesseract_reading("eng+deu+fra+spa+ita");
  auto latin = ocr::platform::tesseract_reading("Latin");
  if (!five || !latin) return state.SkipWithError("a model is missing (the Latin one is tesseract-ocr-script-latn)");
  const std::pair<const char*, const ocr::drawn::Canvas*> table[] = {
      {"mail", &frame()}, {"settings", &settings()}, {"page", &dense()}};
  for (auto _ : state) {
    for (const auto& [name, drawn_frame] : table) {
      const auto picture = picture_of(*drawn_frame);
      const auto tiles = ocr::tiles(picture.width, picture.height);
      std::vector<std::string> by_five, by_latin;
      const auto c = base::testing::compared(
          base::testing::kRepetitions,
          [&] {
            auto r = read_with(*five, picture, tiles);
            by_five = std::move(r.texts);
            return r.seconds;
          },
          [&] {
            auto r = read_with(*latin, picture, tiles);
            by_latin = std::move(r.texts);
            return r.seconds;
          });
      state.counters[fmt::format("five_ms_{}", name)] = c.ours.median * 1e3;
      state.counters[fmt::format("latin_ms_{}", name)] = c.theirs.median * 1e3;
      if (std::string_view(name) == "page") {
        base::testing::report(state, c, 1.0);
        state.counters["within_1s"] = std::min(c.ours.median, c.theirs.median) <= 1.0 ? 1 : 0;
      }
      const auto found_five = findings_of(by_five), found_latin = findings_of(by_latin);
      state.counters[fmt::format("same_lines_{}", name)] = by_five == by_latin ? 1 : 0;
      state.counters[fmt::format("same_findings_{}", name)] = found_five == found_latin ? 1 : 0;
      for (const auto& [what, n] : found_five)
        if (!found_latin.contains(what)) std::fprintf(stderr, "%s: five only: %s\n", name, what.c_str());
      for (const auto& [what, n] : found_latin)
        if (!found_five.contains(what)) std::fprintf(stderr, "%s: Latin only: %s\n", name, what.c_str());
    }
  }
}
BENCHMARK(BM_LanguagesAgainstTheLatinModel)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The picture's region as a binary PPM.
void write_ppm(const fs::path& path, const std::vector<std::uint8_t>& rgba, std::uint32_t stride, ocr::PixelRect r) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fprintf(f, "P6 %d %d 255\n", int(r.width), int(r.height));
  for (int y = int(r.y); y < int(r.y + r.height); ++y)
    for (int x = int(r.x); x < int(r.x + r.width); ++x) std::fwrite(&rgba[(std::size_t(y) * stride + x) * 4], 1, 3, f);
  std::fclose(f);
}

double seconds_of(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The engine's own settings: no dictionary of any kind, choices kept per glyph, one thread.
std::string command_for(const fs::path& picture) {
  return fmt::format("OMP_THREAD_LIMIT=1 tesseract '{}' - -l eng+deu+fra+spa+ita -c load_system_dawg=0 "
                     "-c load_freq_dawg=0 -c load_punc_dawg=0 -c load_number_dawg=0 -c lstm_choice_mode=2 "
                     ">/dev/null 2>&1",
                     picture.string());
}

// The engine on the whole page against the command on it. Aim: at most 1.1×.
void BM_WholeFrameAgainstTheCommand(benchmark::State& state) {
  auto engine = ocr::platform::tesseract();
  if (!engine) return state.SkipWithError("the engine did not start");
  const auto picture = picture_of(dense());
  const auto dir = fs::temp_directory_path() / "orlumo-ocr-bench";
  fs::create_directories(dir);
  write_ppm(dir / "page.ppm", dense().rgba(), picture.width, whole(picture).front());
  const std::vector<std::uint8_t> white(64 * 32 * 4, 0xFF);
  write_ppm(dir / "blank.ppm", white, 64, {0, 0, 64, 32});
  const double loading = seconds_of(command_for(dir / "blank.ppm"));
  if (loading < 0) {
    fs::remove_all(dir);
    return state.SkipWithError("the tesseract command is missing");
  }
  for (auto _ : state) {
    const auto c = base::testing::compared(
        base::testing::kRepetitions, [&] { return read_with(*engine, picture, whole(picture)).seconds; },
        [&] { return seconds_of(command_for(dir / "page.ppm")) - loading; });
    base::testing::report(state, c, 1.1);
  }
  state.counters["loading_ms"] = loading * 1e3;
  fs::remove_all(dir);
}
BENCHMARK(BM_WholeFrameAgainstTheCommand)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
