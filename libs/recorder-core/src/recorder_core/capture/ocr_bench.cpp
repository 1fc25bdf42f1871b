// Text recognition. A 1440 × 900 frame of interface text read by the warm recogniser within
// the 8 s deadline; a text-dense 1920 × 1080 page read by the process's engine against the 1 s
// aim on one core; then three comparisons, each side timed in turn on this thread's processor
// time: the engine on the page's tiles against the same engine on the whole page (what the
// tiles cost), the engine on the whole page against the tesseract command on it with the same
// models and dictionaries (its model loading, timed once on a blank picture, taken out), and
// the models the process loads against the other candidate (the five languages' own models,
// or the one Latin-script model of Debian's tesseract-ocr-script-latn) on a table of frames:
// the frames drawn for the tests and, where Chromium is installed, screenshots of pages in the
// five languages, each with what share of its words and of its personal data either reads.
// Run under `taskset -c N`: see the README.
#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/testing/compare.hpp"
#include "recorder_core/capture/ocr.hpp"
#include "recorder_core/capture/ocr/internal/drawn.hpp"
#include "recorder_core/capture/ocr/service.hpp"
#include "recorder_core/capture/pii.hpp"

namespace {

namespace ocr = recorder_core::capture::ocr;
namespace pii = recorder_core::capture::pii;
namespace fs = std::filesystem;
using base::testing::cpu_seconds_of;

// A picture to read, and the texts shown in it.
struct Frame {
  std::string name;
  ocr::platform::Picture picture;
  std::vector<std::string> truth;
};

// A drawn frame that keeps what it wrote.
struct Drawing {
  ocr::drawn::Canvas canvas;
  std::vector<std::string> truth;
  Drawing(std::uint32_t w, std::uint32_t h) : canvas(w, h) {}
  void write(const std::string& text, int x, int baseline, int px) {
    canvas.write(text, x, baseline, px);
    truth.push_back(text);
  }
  Frame frame(std::string name) const { return {std::move(name), *ocr::platform::image_of(canvas.image()), truth}; }
};

// Menus, a sidebar, a form and a status line, as a mail window shows them.
const Frame& mail() {
  static const Frame* made = [] {
    Drawing d(1440, 900);
    d.write("File   Edit   View   Mailbox   Message   Format   Window   Help", 20, 18, 13);
    const char* sidebar[] = {"Inbox", "Drafts", "Sent", "Junk", "Archive", "Stra\u00DFe und Wege", "Factures"};
    int y = 80;
    for (const char* s : sidebar) d.write(s, 24, y += 30, 14);
    d.write("From: Jonas Weber <jweber@example.com>", 260, 110, 14);
    d.write("Subject: Termin am Donnerstag, bitte best\u00E4tigen", 260, 140, 14);
    d.write("Tel. +49 30 1234567 \u2014 Fax +49 30 1234568", 260, 170, 14);
    for (int i = 0; i < 12; ++i)
      d.write(fmt::format("Ligne {}: la r\u00E9union est pr\u00E9vue pour le mois prochain, sala {}", i + 1, i + 3),
              260, 230 + i * 26, 14);
    d.write("Send   Save as draft   Cancel", 900, 600, 14);
    d.write("Connected \u2014 7 messages, 2 unread", 20, 880, 12);
    return new Frame(d.frame("mail"));
  }();
  return *made;
}

// A settings form with a five-language list of choices, as a preferences window shows it.
const Frame& settings() {
  static const Frame* made = [] {
    Drawing d(1280, 800);
    d.write("Preferences", 20, 30, 16);
    const char* rows[] = {"Language: English, Deutsch, Fran\u00E7ais, Espa\u00F1ol, Italiano",
                          "Nom : \u00C9lodie Lef\u00E8vre   Courriel : elodie.lefevre@example.fr",
                          "Direcci\u00F3n: Calle de Alcal\u00E1 42, 28014 Madrid",
                          "Indirizzo: Via Garibaldi 12, 10122 Torino",
                          "Anschrift: Hauptstra\u00DFe 5, 10115 Berlin",
                          "Phone: +44 20 7946 0958   Card ending in 1111",
                          "Mot de passe oubli\u00E9 ?   Contrase\u00F1a olvidada   Passwort vergessen"};
    int y = 60;
    for (const char* r : rows) d.write(r, 40, y += 34, 14);
    return new Frame(d.frame("settings"));
  }();
  return *made;
}

// A documentation page in two columns, in the five languages, set close as a browser does.
const Frame& dense() {
  static const Frame* made = [] {
    const char* sentences[] = {
        "The quick brown fox jumps over the lazy dog. Privacy settings: location services are on.",
        "Der schnelle braune Fuchs springt \u00FCber den faulen Hund. Stra\u00DFe und Hausnummer \u00E4ndern.",
        "Le vif renard brun saute par-dessus le chien. Pr\u00E9f\u00E9rences : r\u00E9union pr\u00E9vue \u00E0 10 h 30.",
        "El r\u00E1pido zorro marr\u00F3n salta sobre el perro. Configuraci\u00F3n de la contrase\u00F1a nueva.",
        "La volpe marrone veloce salta sopra il cane pigro. Impostazioni della citt\u00E0 e pi\u00F9 opzioni.",
        "Contact jweber@example.com or +49 30 1234567, account DE89 3704 0044 0532 0130 00.",
    };
    Drawing d(1920, 1080);
    d.write("Documentation   Guides   Reference   Downloads   Community   Search", 20, 24, 14);
    for (int row = 0; row < 50; ++row)
      for (int col = 0; col < 2; ++col) d.write(sentences[(row + col) % 6], 20 + col * 960, 60 + row * 20, 13);
    return new Frame(d.frame("page"));
  }();
  return *made;
}

// A click's window as an app's shot shows it: the display's whole size, the desktop around
// the window painted out, a few controls inside.
const Frame& window_shot() {
  static const Frame* made = [] {
    Drawing d(1920, 1080);
    const char* texts[] = {"File   Edit   Help", "Order 4711 for Jane Miller", "Customer: jane.miller@example.com",
                           "IBAN DE89 3704 0044 0532 0130 00", "Save draft", "Cancel", "Draft saved"};
    int y = 180;
    for (const char* t : texts) d.write(t, 220, y, 14), y += 60;
    Frame f = d.frame("window");
    for (std::uint32_t py = 0; py < f.picture.height; ++py)
      for (std::uint32_t px = 0; px < f.picture.width; ++px)
        if (px < 200 || px >= 920 || py < 150 || py >= 630) {
          std::uint8_t* p = &f.picture.rgba[(std::size_t(py) * f.picture.width + px) * 4];
          p[0] = 0x3b, p[1] = 0x45, p[2] = 0x50;
        }
    return new Frame(std::move(f));
  }();
  return *made;
}

// --- Screenshots of pages in the five languages, taken by Chromium at 1920 × 1080, and of two
// small windows ---

struct Page {
  const char* name;
  std::string html;
  std::vector<std::string> truth;
  int width = 1920, height = 1080;
};

std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else out += c;
  }
  return out;
}

// A page of blocks, each a list of texts: a bar across the top, then columns side by side.
Page page_of(const char* name, const char* lang, const std::vector<std::string>& bar,
             const std::vector<std::pair<int, std::vector<std::string>>>& columns) {
  Page p{name, {}, {}};
  std::ostringstream html;
  html << "<!doctype html><html lang=\"" << lang << "\"><head><meta charset=\"utf-8\"><style>"
       << "body{margin:0;font-family:sans-serif;font-size:15px;color:#222;background:#fff}"
       << ".bar{background:#2d3e50;color:#fff;padding:10px 24px;display:flex;gap:28px}"
       << ".cols{display:flex;gap:32px;padding:16px 24px}.col p{margin:0 0 7px 0}"
       << "</style></head><body><div class=\"bar\">";
  for (const auto& b : bar) {
    html << "<span>" << escaped(b) << "</span>";
    p.truth.push_back(b);
  }
  html << "</div><div class=\"cols\">";
  for (const auto& [width, texts] : columns) {
    html << "<div class=\"col\" style=\"width:" << width << "px\">";
    for (const auto& t : texts) {
      html << "<p>" << escaped(t) << "</p>";
      p.truth.push_back(t);
    }
    html << "</div>";
  }
  html << "</div></body></html>";
  p.html = html.str();
  return p;
}

// A small window of a few controls, as a click's window often is: one tile.
Page window_of(const char* name, const char* lang, const std::vector<std::string>& menu,
               const std::vector<std::string>& texts, int width, int height) {
  Page p = page_of(name, lang, menu, {{width - 48, texts}});
  p.width = width, p.height = height;
  return p;
}

std::vector<Page> pages() {
  std::vector<Page> out;
  {
    std::vector<std::string> nav, body, aside;
    for (const char* s : {"Getting started", "Installation", "Configuration", "Accounts and sign-in", "Sharing",
                          "Backups", "Keyboard shortcuts", "Troubleshooting", "Release notes", "Privacy"})
      nav.push_back(s);
    for (int i = 0; i < 6; ++i) {
      body.push_back(fmt::format("Step {}: open the settings window and choose the account you want to change.", i + 1));
      body.push_back("Changes are saved at once; a backup of the previous settings is kept for thirty days.");
      body.push_back("If the sign-in fails, check the network and try again after a few minutes.");
      body.push_back("Questions? Write to support@example.org or call +1 415 555 0134 on weekdays.");
      body.push_back("Our office: 1600 Amphitheatre Parkway, Mountain View, CA 94043, United States.");
    }
    for (const char* s : {"On this page", "Before you begin", "Choosing an account", "Saving changes",
                          "Signing in again", "Getting help"})
      aside.push_back(s);
    out.push_back(page_of("docs_en", "en", {"Documentation", "Guides", "Reference", "Downloads", "Community", "Search"},
                          {{260, nav}, {1100, body}, {360, aside}}));
  }
  {
    std::vector<std::string> left, right;
    for (const char* s : {"Allgemein", "Konto", "Benachrichtigungen", "Datenschutz", "Darstellung", "Sprache",
                          "Tastatur", "Erweitert"})
      left.push_back(s);
    for (int i = 0; i < 3; ++i) {
      right.push_back("Name: Jonas Weber");
      right.push_back("E-Mail: jonas.weber@example.de");
      right.push_back("Telefon: +49 30 1234567");
      right.push_back("Anschrift: Hauptstra\u00DFe 5, 10115 Berlin");
      right.push_back("IBAN: DE89 3704 0044 0532 0130 00");
      right.push_back("Benachrichtigungen per E-Mail senden, wenn eine Freigabe ge\u00E4ndert wird.");
      right.push_back("Die Sicherung wird jede Nacht um 2 Uhr erstellt und 30 Tage aufbewahrt.");
      right.push_back("Ger\u00E4te, die l\u00E4nger als 90 Tage nicht verbunden waren, werden entfernt.");
    }
    out.push_back(page_of("settings_de", "de", {"Einstellungen", "Hilfe", "Abmelden"}, {{300, left}, {1400, right}}));
  }
  {
    std::vector<std::string> list, message;
    const char* senders[] = {"\u00C9lodie Lef\u00E8vre", "Marc Dubois", "Service client", "Chlo\u00E9 Martin",
                             "Banque Populaire", "Julien Moreau"};
    for (int i = 0; i < 18; ++i)
      list.push_back(fmt::format("{} \u2014 R\u00E9union du {} mars, ordre du jour", senders[i % 6], i + 3));
    for (const char* s : {"De : \u00C9lodie Lef\u00E8vre <elodie.lefevre@example.fr>",
                          "Objet : R\u00E9union de l\u2019\u00E9quipe", "Bonjour \u00E0 tous,",
                          "La r\u00E9union aura lieu au 12 rue de la Paix, 75002 Paris, salle 4.",
                          "En cas de retard, appelez le 01 42 68 53 00 ou \u00E9crivez \u00E0 accueil@example.fr.",
                          "Merci de confirmer votre pr\u00E9sence avant vendredi.", "Bien cordialement,",
                          "\u00C9lodie"})
      message.push_back(s);
    out.push_back(page_of("mail_fr", "fr", {"Bo\u00EEte de r\u00E9ception", "Envoy\u00E9s", "Brouillons", "Corbeille"},
                          {{760, list}, {1000, message}}));
  }
  {
    std::vector<std::string> items, form;
    const char* products[] = {"Camiseta de algod\u00F3n", "Zapatillas de correr", "Mochila impermeable",
                              "Botella t\u00E9rmica", "Gafas de sol"};
    for (int i = 0; i < 15; ++i) items.push_back(fmt::format("{} \u2014 talla M \u2014 {},95 \u20AC", products[i % 5], 10 + i));
    for (const char* s : {"Datos de env\u00EDo", "Nombre: Luc\u00EDa Fern\u00E1ndez",
                          "Direcci\u00F3n: Calle de Alcal\u00E1 42, 28014 Madrid", "Tel\u00E9fono: +34 912 345 678",
                          "Correo: lucia.fernandez@example.es", "Pago", "Tarjeta: 4111 1111 1111 1111",
                          "Caducidad: 12/29", "El pedido llegar\u00E1 en un plazo de tres a cinco d\u00EDas laborables."})
      form.push_back(s);
    out.push_back(page_of("checkout_es", "es", {"Tienda", "Ofertas", "Mi cuenta", "Carrito"}, {{820, items}, {900, form}}));
  }
  out.push_back(window_of("orders_en", "en", {"File", "Edit", "Help"},
                          {"Order 4711 for Jane Miller", "Customer: jane.miller@example.com",
                           "IBAN DE89 3704 0044 0532 0130 00", "Save draft", "Cancel", "Draft saved"},
                          720, 480));
  out.push_back(window_of("dialog_de", "de", {"Datei", "Bearbeiten", "Hilfe"},
                          {"Neues Konto anlegen", "Benutzername: jonas.weber", "Telefon: +49 30 1234567",
                           "Passwort vergessen?", "Anmelden", "Abbrechen"},
                          800, 500));
  {
    std::vector<std::string> rows;
    const char* names[] = {"Giulia Rossi", "Marco Bianchi", "Francesca Romano", "Luca Colombo", "Sara Ricci"};
    const char* streets[] = {"Via Garibaldi 12, 10122 Torino", "Corso Buenos Aires 33, 20124 Milano",
                             "Via dei Mille 8, 80121 Napoli", "Piazza Maggiore 1, 40124 Bologna",
                             "Via Roma 27, 90133 Palermo"};
    for (int i = 0; i < 20; ++i)
      rows.push_back(fmt::format("{} \u2014 {}.{}@example.it \u2014 +39 06 {} \u2014 {}", names[i % 5], "contatto", i,
                                 1234560 + i, streets[i % 5]));
    out.push_back(page_of("contacts_it", "it", {"Contatti", "Gruppi", "Importa", "Esporta", "Impostazioni"},
                          {{1800, rows}}));
  }
  return out;
}

// Chromium's picture of a page; none when it cannot be taken.
std::optional<ocr::platform::Picture> screenshot(const Page& page, const fs::path& dir) {
  const fs::path html = dir / fmt::format("{}.html", page.name), png = dir / fmt::format("{}.png", page.name);
  std::ofstream(html) << page.html;
  const std::string command = fmt::format(
      "chromium --headless=new --no-sandbox --disable-gpu --hide-scrollbars --window-size={},{} "
      "--screenshot='{}' 'file://{}' >/dev/null 2>&1",
      page.width, page.height, png.string(), html.string());
  if (std::system(command.c_str()) != 0) return std::nullopt;
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(png.c_str(), &error);
  if (pixbuf == nullptr) {
    if (error != nullptr) g_error_free(error);
    return std::nullopt;
  }
  ocr::platform::Picture out;
  out.width = std::uint32_t(gdk_pixbuf_get_width(pixbuf));
  out.height = std::uint32_t(gdk_pixbuf_get_height(pixbuf));
  const int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* px = gdk_pixbuf_get_pixels(pixbuf);
  out.rgba.resize(std::size_t(out.width) * out.height * 4);
  for (std::uint32_t y = 0; y < out.height; ++y)
    for (std::uint32_t x = 0; x < out.width; ++x) {
      const guchar* s = px + std::size_t(y) * std::size_t(stride) + std::size_t(x) * std::size_t(channels);
      std::uint8_t* d = &out.rgba[(std::size_t(y) * out.width + x) * 4];
      d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
    }
  g_object_unref(pixbuf);
  return out;
}

// The screenshots, taken once; empty without Chromium.
const std::vector<Frame>& screenshots() {
  static const std::vector<Frame>* made = [] {
    auto* out = new std::vector<Frame>;
    const fs::path dir = fs::temp_directory_path() / fmt::format("orlumo-ocr-pages-{}", ::getpid());
    fs::create_directories(dir);
    for (const Page& page : pages()) {
      auto picture = screenshot(page, dir);
      if (!picture) break;
      out->push_back({page.name, std::move(*picture), page.truth});
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return out;
  }();
  return *made;
}

// --- Reading and judging ---

std::vector<pii::Range> none(std::string_view) { return {}; }

std::vector<ocr::PixelRect> whole(const ocr::platform::Picture& p) {
  return {{0, 0, double(p.width), double(p.height)}};
}

struct Read {
  double seconds = 0;
  std::vector<ocr::platform::TileRead> tiles;
};

Read read_with(ocr::platform::Engine& engine, const ocr::platform::Picture& picture,
               const std::vector<ocr::PixelRect>& tiles) {
  Read out;
  std::optional<std::vector<ocr::platform::TileRead>> read;
  out.seconds = cpu_seconds_of([&] { read = engine.read(picture, tiles); });
  if (read) out.tiles = std::move(*read);
  return out;
}

// Each tile read as a picture of its own, as every tile was before rows were shared.
Read read_alone(ocr::platform::Engine& engine, const ocr::platform::Picture& picture,
                const std::vector<ocr::PixelRect>& tiles) {
  Read out;
  out.seconds = cpu_seconds_of([&] {
    for (const auto& tile : tiles) {
      auto one = engine.read(picture, std::vector<ocr::PixelRect>{tile});
      out.tiles.push_back(one && !one->empty() ? std::move(one->front()) : std::nullopt);
    }
  });
  return out;
}

// Every reading of every line (the best first), in order.
std::vector<std::vector<std::string>> readings_of(const Read& read) {
  std::vector<std::vector<std::string>> out;
  for (const auto& tile : read.tiles)
    for (const auto& seen : tile.value_or(std::vector<ocr::platform::Observation>{})) {
      if (seen.candidates.empty()) continue;
      out.emplace_back();
      for (const auto& c : seen.candidates) out.back().push_back(c.text);
    }
  return out;
}

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The share of the words shown that some best reading holds, each reading word used once.
double words_read(const std::vector<std::string>& truth, const std::vector<std::vector<std::string>>& readings) {
  std::multiset<std::string> read;
  for (const auto& line : readings)
    for (auto& w : words_of(line.front())) read.insert(std::move(w));
  std::size_t shown = 0, found = 0;
  for (const auto& text : truth)
    for (const auto& w : words_of(text)) {
      ++shown;
      if (auto at = read.find(w); at != read.end()) {
        ++found;
        read.erase(at);
      }
    }
  return shown ? double(found) / double(shown) : 1;
}

// What the detectors find: each finding's kind and text.
std::set<std::string> findings_in(const std::vector<std::string>& texts) {
  std::set<std::string> out;
  for (const auto& text : texts)
    if (auto hits = pii::find(text))
      for (const auto& f : *hits)
        out.insert(fmt::format("{}:{}", code(f.kind), text.substr(f.range.start, f.range.end - f.range.start)));
  return out;
}
std::set<std::string> findings_in(const std::vector<std::vector<std::string>>& readings) {
  std::vector<std::string> all;
  for (const auto& line : readings) all.insert(all.end(), line.begin(), line.end());
  return findings_in(all);
}

struct Judged {
  double words = 0;     // share of the words shown that were read
  std::size_t hit = 0;  // findings of the shown text that the readings find too
  std::size_t shown = 0;
  std::set<std::string> missed;
};
Judged judged(const Frame& frame, const Read& read) {
  const auto readings = readings_of(read);
  const auto expected = findings_in(frame.truth), found = findings_in(readings);
  Judged out{words_read(frame.truth, readings), 0, expected.size(), {}};
  for (const auto& f : expected) {
    if (found.contains(f)) ++out.hit;
    else out.missed.insert(f);
  }
  return out;
}

// How many of the lines one read lists the other lists too, with the same readings in the same
// order; each line of the other matched once.
std::size_t same_lines(const Read& a, const Read& b) {
  std::multiset<std::vector<std::string>> theirs;
  for (auto& line : readings_of(b)) theirs.insert(std::move(line));
  std::size_t same = 0;
  for (const auto& line : readings_of(a))
    if (auto at = theirs.find(line); at != theirs.end()) {
      ++same;
      theirs.erase(at);
    }
  return same;
}

// The process's resident memory in MB.
double resident_mb() {
  std::ifstream statm("/proc/self/statm");
  double pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * double(::sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// --- Benchmarks ---

// The process's engine on a worker of its own that never warms, so the 90 s deadline leaves
// the measure uncut; a read past 8 s is what a warm caller would have given up on.
void Recognizer(benchmark::State& state) {
  std::atomic<bool> warmed = false;
  ocr::Service service({.engine = ocr::platform::tesseract, .clock = &base::clock::system(), .warmed = &warmed});
  const ocr::Image image{mail().picture.rgba, mail().picture.width, mail().picture.height};
  if (!service.read(image, none)) {
    state.SkipWithError("the recogniser did not read the frame");
    return;
  }
  double slowest = 0;
  for (auto _ : state) {
    warmed = false;
    const auto start = std::chrono::steady_clock::now();
    auto lines = service.read(image, pii::ranges);
    slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!lines) state.SkipWithError("a read failed");
    benchmark::DoNotOptimize(lines);
  }
  state.counters["slowest_s"] = slowest;
  state.counters["within_8s"] = slowest <= 8 ? 1 : 0;
}
BENCHMARK(Recognizer)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The text-dense page read on its tiles by the process's engine, against the aim of one second.
void BM_DenseFrameOnOneCore(benchmark::State& state) {
  auto engine = ocr::platform::tesseract();
  if (!engine) return state.SkipWithError("the engine did not start");
  const auto& picture = dense().picture;
  const auto tiles = ocr::tiles(picture.width, picture.height);
  (void)read_with(*engine, picture, tiles);
  for (auto _ : state) {
    std::vector<double> seconds;
    for (int i = 0; i < base::testing::kRepetitions; ++i) seconds.push_back(read_with(*engine, picture, tiles).seconds);
    // Against one second: the ratio is the reading's seconds.
    const auto spread = base::testing::spread_of(seconds);
    const base::testing::Compared c{spread, {1, 1, 1}, spread};
    base::testing::report(state, c, 1.0);
    state.SetLabel(fmt::format("{} ({})", base::testing::verdict(c, 1.0), ocr::platform::kLanguages));
  }
}

// The engine on the page's tiles against the same engine on the whole page. Aim: at most 1.3×.
// Also, once: each tile read alone as before (`alone_ms`), and whether the tiles read together
// list the rows each tile finds alone (`same_rows`) with the same best readings
// (`same_readings`, of `tile_lines`); and the same three readings, medians of five, of a
// click's window in an app's display-sized shot (`window_*_ms`).
void BM_TilesAgainstTheWholeFrame(benchmark::State& state) {
  auto engine = ocr::platform::tesseract();
  if (!engine) return state.SkipWithError("the engine did not start");
  const auto& picture = dense().picture;
  const auto tiles = ocr::tiles(picture.width, picture.height);
  std::size_t tile_lines = 0, whole_lines = 0;
  Read together;
  for (auto _ : state) {
    const auto c = base::testing::compared(
        base::testing::kRepetitions,
        [&] {
          together = read_with(*engine, picture, tiles);
          return together.seconds;
        },
        [&] {
          auto r = read_with(*engine, picture, whole(picture));
          whole_lines = readings_of(r).size();
          return r.seconds;
        });
    const Read alone = read_alone(*engine, picture, tiles);
    std::size_t same_rows = alone.tiles.size() == together.tiles.size(), same_readings = 0;
    for (std::size_t t = 0; same_rows && t < tiles.size(); ++t) {
      const auto& a = alone.tiles[t].value_or(std::vector<ocr::platform::Observation>{});
      const auto& b = together.tiles[t].value_or(std::vector<ocr::platform::Observation>{});
      if (a.size() != b.size()) {
        same_rows = 0;
        break;
      }
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (!(a[i].box == b[i].box)) same_rows = 0;
        if (!a[i].candidates.empty() && !b[i].candidates.empty() &&
            a[i].candidates.front().text == b[i].candidates.front().text)
          ++same_readings;
      }
    }
    tile_lines = readings_of(together).size();
    state.counters["alone_ms"] = alone.seconds * 1e3;
    state.counters["alone_ratio"] = alone.seconds / c.theirs.median;
    state.counters["same_rows"] = double(same_rows);
    state.counters["same_readings"] = double(same_readings);
    base::testing::report(state, c, 1.3);
  }
  state.counters["tiles"] = double(tiles.size());
  state.counters["tile_lines"] = double(tile_lines);
  state.counters["whole_lines"] = double(whole_lines);
  const auto& shot = window_shot().picture;
  const auto shot_tiles = ocr::tiles(shot.width, shot.height);
  std::vector<double> together_s, alone_s, whole_s;
  for (int i = 0; i < base::testing::kRepetitions; ++i) {
    together_s.push_back(read_with(*engine, shot, shot_tiles).seconds);
    alone_s.push_back(read_alone(*engine, shot, shot_tiles).seconds);
    whole_s.push_back(read_with(*engine, shot, whole(shot)).seconds);
  }
  state.counters["window_ms"] = base::testing::spread_of(together_s).median * 1e3;
  state.counters["window_alone_ms"] = base::testing::spread_of(alone_s).median * 1e3;
  state.counters["window_whole_ms"] = base::testing::spread_of(whole_s).median * 1e3;
}

// The models the process loads ("ours") against another candidate ("other": the Latin-script
// model, or the five languages' when the process loads that one; ORLUMO_OTHER_MODELS names
// another) on the table of frames, each frame's two sides timed in turn; the ratio is the whole
// table's, ours over the other's. Aim: at most 1.0×, and no finding of the shown text missed
// that the other reads. Per frame: `*_ms_<frame>` and, for each side, the share of the words
// shown it read (`*_words_<frame>`) and the findings of the shown text it found
// (`*_found_<frame>`, of `shown_<frame>`); a finding only one side misses is printed; of the
// `lines_<frame>` ours read, `same_lines_<frame>` the other read with every reading alike; and
// `*_mb` is what each engine holds once started and through a first reading.
void BM_LanguagesAgainstTheLatinModel(benchmark::State& state) {
  const std::string ours_name = ocr::platform::kLanguages;
  // ORLUMO_OTHER_MODELS names another candidate ("eng+Latin", ...).
  const char* other = std::getenv("ORLUMO_OTHER_MODELS");
  const std::string theirs_name = other != nullptr && *other != '\0' ? other
                                  : ours_name == "Latin"             ? "eng+deu+fra+spa+ita"
                                                                     : "Latin";
  // What each engine holds once started and through a first reading (`*_mb`).
  const double before = resident_mb();
  auto ours = ocr::platform::tesseract_reading(ours_name);
  if (ours) (void)read_with(*ours, settings().picture, ocr::tiles(1280, 800));
  const double between = resident_mb();
  auto theirs = ocr::platform::tesseract_reading(theirs_name);
  if (theirs) (void)read_with(*theirs, settings().picture, ocr::tiles(1280, 800));
  const double after = resident_mb();
  if (!ours || !theirs) return state.SkipWithError("a model is missing (the Latin one is tesseract-ocr-script-latn)");
  std::vector<const Frame*> table{&mail(), &settings(), &dense()};
  for (const auto& f : screenshots()) table.push_back(&f);
  if (table.size() == 3) std::fprintf(stderr, "no screenshots: Chromium did not take them\n");
  auto key = [&](const std::string& models) { return models == ours_name ? "ours" : "other"; };
  state.counters[fmt::format("{}_mb", key(ours_name))] = between - before;
  state.counters[fmt::format("{}_mb", key(theirs_name))] = after - between;
  for (auto _ : state) {
    std::vector<double> ours_total(base::testing::kRepetitions), theirs_total(base::testing::kRepetitions);
    bool misses_more = false, reads_otherwise = false;
    for (const Frame* frame : table) {
      const auto tiles = ocr::tiles(frame->picture.width, frame->picture.height);
      Read by_ours, by_theirs;
      std::vector<double> a, b;
      const auto c = base::testing::compared(
          base::testing::kRepetitions,
          [&] {
            by_ours = read_with(*ours, frame->picture, tiles);
            a.push_back(by_ours.seconds);
            return by_ours.seconds;
          },
          [&] {
            by_theirs = read_with(*theirs, frame->picture, tiles);
            b.push_back(by_theirs.seconds);
            return by_theirs.seconds;
          });
      for (std::size_t i = 0; i < a.size(); ++i) ours_total[i] += a[i], theirs_total[i] += b[i];
      const Judged jo = judged(*frame, by_ours), jt = judged(*frame, by_theirs);
      const std::string& name = frame->name;
      state.counters[fmt::format("{}_ms_{}", key(ours_name), name)] = c.ours.median * 1e3;
      state.counters[fmt::format("{}_ms_{}", key(theirs_name), name)] = c.theirs.median * 1e3;
      state.counters[fmt::format("{}_words_{}", key(ours_name), name)] = jo.words;
      state.counters[fmt::format("{}_words_{}", key(theirs_name), name)] = jt.words;
      state.counters[fmt::format("{}_found_{}", key(ours_name), name)] = double(jo.hit);
      state.counters[fmt::format("{}_found_{}", key(theirs_name), name)] = double(jt.hit);
      state.counters[fmt::format("shown_{}", name)] = double(jo.shown);
      // The same lines, every reading alike, of all the lines ours read.
      state.counters[fmt::format("lines_{}", name)] = double(readings_of(by_ours).size());
      state.counters[fmt::format("same_lines_{}", name)] = double(same_lines(by_ours, by_theirs));
      const bool differs = same_lines(by_ours, by_theirs) != readings_of(by_ours).size() ||
                           readings_of(by_ours).size() != readings_of(by_theirs).size();
      reads_otherwise = reads_otherwise || differs;
      for (const auto& f : jo.missed)
        if (!jt.missed.contains(f)) {
          misses_more = true;
          std::fprintf(stderr, "%s: only %s misses %s\n", name.c_str(), ours_name.c_str(), f.c_str());
        }
      for (const auto& f : jt.missed)
        if (!jo.missed.contains(f)) std::fprintf(stderr, "%s: only %s misses %s\n", name.c_str(), theirs_name.c_str(), f.c_str());
    }
    std::vector<double> r;
    for (std::size_t i = 0; i < ours_total.size(); ++i) r.push_back(ours_total[i] / theirs_total[i]);
    const base::testing::Compared total{base::testing::spread_of(ours_total), base::testing::spread_of(theirs_total),
                                        base::testing::spread_of(r)};
    base::testing::report(state, total, 1.0);
    state.counters["misses_more"] = misses_more ? 1 : 0;
    state.counters["reads_otherwise"] = reads_otherwise ? 1 : 0;
    state.SetLabel(fmt::format("ours {} against {}{}{}: {}", ours_name, theirs_name,
                               misses_more ? ", missing findings the other reads" : "",
                               reads_otherwise ? ", reading other lines" : ", reading the same lines",
                               base::testing::verdict(total, 1.0)));
  }
}

// The picture's region as a binary PPM.
void write_ppm(const fs::path& path, const ocr::platform::Picture& p) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fprintf(f, "P6 %u %u 255\n", p.width, p.height);
  for (std::size_t i = 0; i < std::size_t(p.width) * p.height; ++i) std::fwrite(&p.rgba[i * 4], 1, 3, f);
  std::fclose(f);
}

// The command's processor time; below zero when it failed.
double command_seconds(const std::string& command) {
  int status = 0;
  const double seconds = base::testing::children_cpu_seconds_of([&] { status = std::system(command.c_str()); });
  return status == 0 ? seconds : -1;
}

// The engine's own settings: no dictionary of any kind, choices kept per glyph, one thread.
std::string command_for(const fs::path& picture) {
  return fmt::format("OMP_THREAD_LIMIT=1 tesseract '{}' - -l {} -c load_system_dawg=0 "
                     "-c load_freq_dawg=0 -c load_punc_dawg=0 -c load_number_dawg=0 -c lstm_choice_mode=2 "
                     ">/dev/null 2>&1",
                     picture.string(), ocr::platform::kLanguages);
}

// The engine on the whole page against the command on it. Aim: at most 1.1×.
void BM_WholeFrameAgainstTheCommand(benchmark::State& state) {
  auto engine = ocr::platform::tesseract();
  if (!engine) return state.SkipWithError("the engine did not start");
  const auto& picture = dense().picture;
  const auto dir = fs::temp_directory_path() / fmt::format("orlumo-ocr-bench-{}", ::getpid());
  fs::create_directories(dir);
  write_ppm(dir / "page.ppm", picture);
  write_ppm(dir / "blank.ppm", {std::vector<std::uint8_t>(64 * 32 * 4, 0xFF), 64, 32});
  const double loading = command_seconds(command_for(dir / "blank.ppm"));
  if (loading < 0) {
    fs::remove_all(dir);
    return state.SkipWithError("the tesseract command is missing");
  }
  for (auto _ : state) {
    const auto c = base::testing::compared(
        base::testing::kRepetitions, [&] { return read_with(*engine, picture, whole(picture)).seconds; },
        [&] { return command_seconds(command_for(dir / "page.ppm")) - loading; });
    base::testing::report(state, c, 1.1);
  }
  state.counters["loading_ms"] = loading * 1e3;
  fs::remove_all(dir);
}

BENCHMARK(BM_DenseFrameOnOneCore)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TilesAgainstTheWholeFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LanguagesAgainstTheLatinModel)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WholeFrameAgainstTheCommand)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
