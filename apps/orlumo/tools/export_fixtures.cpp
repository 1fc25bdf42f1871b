#include "export_fixtures.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

#include "recorder_core/capture/frame.hpp"
#include "recorder_core/session/draft.hpp"
#include "recorder_core/session/manifest/building.hpp"
#include "recorder_core/session/store/filing.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "travoline_orlumo/files.hpp"
#include "travoline_orlumo/pqz_export.hpp"

namespace travoline_orlumo::export_fixtures {

namespace {

namespace extras = recorder_core::session::extras;
namespace manifest = recorder_core::session::manifest;
namespace store = recorder_core::session::store;
using recorder_core::capture::geometry::PctRect;
using recorder_core::capture::redact::Mark;
using recorder_core::session::draft::DraftStep;

// RGBA pixels a test can draw into.
struct Canvas {
  std::uint32_t width;
  std::uint32_t height;
  std::vector<std::uint8_t> rgba;

  Canvas(std::uint32_t w, std::uint32_t h) : width(w), height(h), rgba(std::size_t{w} * h * 4, 255) {}

  void fill(std::int64_t x0, std::int64_t y0, std::int64_t w, std::int64_t h, std::uint32_t rgb) {
    const auto x1 = std::min<std::int64_t>(width, x0 + w);
    const auto y1 = std::min<std::int64_t>(height, y0 + h);
    for (auto y = std::max<std::int64_t>(0, y0); y < y1; ++y)
      for (auto x = std::max<std::int64_t>(0, x0); x < x1; ++x) {
        std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 4];
        p[0] = static_cast<std::uint8_t>(rgb >> 16);
        p[1] = static_cast<std::uint8_t>(rgb >> 8);
        p[2] = static_cast<std::uint8_t>(rgb);
        p[3] = 255;
      }
  }
  // A diagonal gradient between two colours, as a desktop background.
  void gradient(std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t y = 0; y < height; ++y)
      for (std::uint32_t x = 0; x < width; ++x) {
        const double t = (double(x) / width + double(y) / height) / 2;
        std::uint8_t* p = &rgba[(std::size_t{y} * width + x) * 4];
        for (int c = 0; c < 3; ++c) {
          const double a = (from >> (16 - 8 * c)) & 0xFF;
          const double b = (to >> (16 - 8 * c)) & 0xFF;
          p[c] = static_cast<std::uint8_t>(std::lround(a + (b - a) * t));
        }
      }
  }
};

// A window with a title bar and rows of text-like strokes; `seed` varies the rows.
void draw_window(Canvas& c, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, std::uint32_t seed,
                 std::int64_t unit) {
  c.fill(x - unit / 4, y - unit / 4, w + unit / 2, h + unit / 2, 0x8a8f98);
  c.fill(x, y, w, h, 0xfbfbfc);
  c.fill(x, y, w, unit * 2, 0xe3e6ea);
  for (int i = 0; i < 3; ++i) c.fill(x + unit * (1 + 2 * i), y + unit / 2, unit, unit, 0xd9534f + 0x002000 * i);
  std::uint32_t state = seed * 2654435761u + 1;
  for (std::int64_t row = y + unit * 3; row + unit < y + h; row += unit * 2) {
    state = state * 1664525u + 1013904223u;
    const std::int64_t length = unit * 4 + static_cast<std::int64_t>(state % static_cast<std::uint32_t>(std::max<std::int64_t>(1, w - unit * 6)));
    c.fill(x + unit, row, std::min(length, w - unit * 2), unit, (state & 1) ? 0x3b4252 : 0x5e81ac);
  }
}

std::string encoded(const Canvas& c) {
  auto bytes = recorder_core::capture::frame::webp_of(c.rgba, c.width, c.height, {.quality = 80, .method = 2});
  if (!bytes) return {};
  return std::string(bytes->begin(), bytes->end());
}

// A frame of `w` x `h` with a window or two on a gradient.
std::string small_frame(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
  Canvas c(w, h);
  c.gradient(0x1d3557 + seed * 0x0a0a00, 0x457b9d);
  const std::int64_t unit = std::max<std::int64_t>(2, h / 40);
  draw_window(c, w / 10, h / 8, w * 6 / 10, h * 6 / 10, seed, unit);
  draw_window(c, w / 2, h / 3, w * 4 / 10, h / 2, seed + 7, unit);
  return encoded(c);
}

std::string desktop_frame(std::uint32_t seed) {
  Canvas c(1920, 1080);
  c.gradient(0x283c63 + (seed % 5) * 0x080400, 0x928dab);
  const std::int64_t unit = 12;
  c.fill(0, 1080 - 44, 1920, 44, 0x20242b);
  for (int i = 0; i < 8; ++i) c.fill(16 + i * 52, 1080 - 38, 32, 32, 0x6c8ebf + i * 0x0a0505);
  draw_window(c, 120 + (seed % 7) * 20, 90, 1100, 760, seed, unit);
  draw_window(c, 900, 260 + (seed % 3) * 30, 820, 600, seed + 101, unit);
  draw_window(c, 1500, 80, 360, 240, seed + 202, unit / 2);
  return encoded(c);
}

struct Filing {
  std::vector<DraftStep> steps;
  std::vector<std::pair<std::uint64_t, std::string>> frames;
};

DraftStep picture_step(Filing& f, std::string frame, std::uint32_t w, std::uint32_t h) {
  DraftStep s;
  s.seq = f.steps.size() + 1;
  s.index = f.steps.size();
  s.frame_file = store::frame_name(s.seq);
  s.frame.pixel_width = w;
  s.frame.pixel_height = h;
  s.frame.scale = 1;
  s.frame.area = {0, 0, double(w), double(h)};
  s.frame.boxes = std::vector<Mark>{};  // checked for private details: nothing found
  s.captured_at_ms = 1'765'000'000'000 + s.seq * 1000;
  s.accessibility_granted = true;
  s.wording.title = "Click step " + std::to_string(s.seq);
  f.frames.emplace_back(s.seq, std::move(frame));
  return s;
}

std::expected<std::string, std::string> file(const std::filesystem::path& root, const Filing& f,
                                             std::string title, bool zoom_enabled = true) {
  for (const auto& [n, bytes] : f.frames)
    if (bytes.empty()) return std::unexpected("frame " + std::to_string(n) + " was not encoded");
  manifest::Facts facts;
  facts.appVersion = "0.0.0-test";
  facts.startedAt = 1'765'000'000'000;
  facts.endedAt = facts.startedAt + 60'000;
  facts.end = manifest::End{manifest::End::How::finished};
  facts.steps = f.steps;
  facts.title = std::move(title);
  facts.zoomEnabled = zoom_enabled;
  auto bytes = manifest::Manifest::of(facts).to_bytes(std::nullopt);
  if (!bytes) return std::unexpected("the manifest was not written");
  std::filesystem::create_directories(root);
  auto id = store::file_new_guide(root, f.frames, *bytes, std::nullopt);
  if (!id) return std::unexpected("the guide was not filed: " + std::string(id.error().message()));
  return *id;
}

void in_app(DraftStep& s, std::string name, std::string key) {
  s.wording.app.name = std::move(name);
  s.wording.app.bundle_id = std::move(key);
}

}  // namespace

std::expected<std::string, std::string> file_small(const std::filesystem::path& root) {
  Filing f;
  DraftStep first = picture_step(f, small_frame(320, 200, 1), 320, 200);
  in_app(first, "Orders", "org.example.orders");
  first.nameOverride = "Open the (new) order \\ list";
  first.geometry.clickX = 30;
  first.geometry.clickY = 40;
  first.geometry.targetRect = PctRect{20, 30, 25, 15};
  first.geometry.zoomRegion = PctRect{10, 20, 50, 40};
  first.geometry.zoom = true;
  first.descriptionOverride = "Open  the orders list.";
  first.notes = {{extras::NoteKind::tip, "Keep it short"}};
  first.annotations = {extras::Callout{"c1", 1, 60, 30, "Start here"}, extras::Rectangle{"r1", 55, 55, 30, 25, ""},
                       extras::Arrow{"a1", 10, 90, 28, 45, "Next"}};
  f.steps.push_back(first);

  DraftStep second = picture_step(f, small_frame(300, 200, 2), 300, 200);
  in_app(second, "Browser", "org.example.browser");
  second.nameOverride = "   ";  // blank: documents call it by its number
  second.geometry.clickX = 70;
  second.geometry.clickY = 20;
  second.geometry.targetRect = PctRect{60, 10, 20, 20};
  second.annotations = {extras::Callout{"c2", 1, 20, 70, " "}};
  second.after = {extras::TextStep{101, "Read about the letter", "Parentheses stay in the address.",
                                   extras::Link{"Q (letter)", "https://en.example.org/wiki/Q_(letter)"}, {}, std::nullopt},
                  extras::TextStep{102, "A path with a backslash", std::nullopt,
                                   extras::Link{"  ", "https://example.org/a\\b?q=(1)"}, {}, std::nullopt}};
  f.steps.push_back(second);

  DraftStep third = picture_step(f, small_frame(240, 180, 3), 240, 180);
  in_app(third, "Orders", "org.example.orders");
  // Every character Markdown escapes, between words.
  third.nameOverride = "Save *the* _order_ [now] <b> \\ `copy`!";
  third.geometry.clickX = 50;
  third.geometry.clickY = 50;
  third.annotations = {extras::Rectangle{"r3", 0, 10, 2, 40, "Edge"}};
  f.steps.push_back(third);
  return file(root, f, kSmallTitle);
}

std::expected<std::string, std::string> file_bench(const std::filesystem::path& root, Bench bench) {
  Filing f;
  for (std::uint32_t i = 0; i < bench.steps; ++i) {
    DraftStep s = picture_step(f, desktop_frame(i), 1920, 1080);
    in_app(s, i % 2 ? "Orders" : "Browser", i % 2 ? "org.example.orders" : "org.example.browser");
    s.geometry.clickX = 20 + (i * 7) % 60;
    s.geometry.clickY = 15 + (i * 11) % 70;
    s.geometry.targetRect = PctRect{s.geometry.clickX - 5, s.geometry.clickY - 3, 10, 6};
    s.annotations = {extras::Callout{"c" + std::to_string(i), 1, 80, 20, "Here"},
                     extras::Arrow{"a" + std::to_string(i), 70, 80, s.geometry.clickX, s.geometry.clickY, ""}};
    s.descriptionOverride = "Step " + std::to_string(i + 1) + " of the benchmark guide.";
    f.steps.push_back(std::move(s));
  }
  return file(root, f, "Benchmark guide");
}

std::expected<std::string, std::string> file_redacted(const std::filesystem::path& root, std::uint32_t steps) {
  Filing f;
  for (std::uint32_t i = 0; i < steps; ++i) {
    Canvas c(400, 250);
    c.gradient(0x2a9d8f, 0x264653);
    draw_window(c, 40, 30, 320, 190, i, 6);
    Mark box{recorder_core::capture::redact::MarkKind::email, 60, 80, 120, 14};
    if (i == 0) c.fill(box.x, box.y, box.width, box.height, 0x9aa0a6);  // burned in, as the redactor leaves it
    DraftStep s = picture_step(f, encoded(c), 400, 250);
    if (i == 0) s.frame.boxes = std::vector<Mark>{box};
    in_app(s, "Orders", "org.example.orders");
    s.nameOverride = "Redacted step " + std::to_string(i + 1);
    s.geometry.clickX = 40 + 10.0 * i;
    s.geometry.clickY = 50;
    s.geometry.targetRect = PctRect{30, 40, 20, 15};
    f.steps.push_back(std::move(s));
  }
  return file(root, f, "Redacted guide");
}

namespace {

using Json = nlohmann::json;

Json text_node(std::string text) { return Json{{"type", "text"}, {"text", std::move(text)}}; }
Json block(std::string type, Json content) {
  Json node = Json::object();
  node["type"] = std::move(type);
  node["content"] = std::move(content);
  return node;
}
Json paragraph(std::string text) { return block("paragraph", Json::array({text_node(std::move(text))})); }
Json ordered(std::initializer_list<const char*> items) {
  Json list = block("orderedList", Json::array());
  for (const char* item : items) list["content"].push_back(block("listItem", Json::array({paragraph(item)})));
  return list;
}
Json row(std::string cell_type, std::initializer_list<const char*> cells) {
  Json r = block("tableRow", Json::array());
  for (const char* cell : cells) r["content"].push_back(block(cell_type, Json::array({paragraph(cell)})));
  return r;
}

// A body as the review editor stores one: two ordered lists apart, a table, a box with an
// icon and a code block.
Json rich_body() {
  Json box = block("infobox", Json::array({paragraph("Check the total first."), paragraph("Then save.")}));
  box["attrs"] = Json{{"variant", "Warning"}, {"icon", "\u26a0"}};
  Json code = block("codeBlock", Json::array({text_node("order save --all\norder list\n")}));
  code["attrs"] = Json{{"language", "shell"}};
  return block("doc", Json::array({paragraph("Before saving:"), ordered({"Pick the order", "Check it", "Press Save"}),
                                   paragraph("After saving:"), ordered({"Close the window", "Open the list"}),
                                   block("table", Json::array({row("tableHeader", {"Field", "Value"}),
                                                               row("tableCell", {"Total", "12", "EUR"})})),
                                   box, code}));
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> archive_of(const std::filesystem::path& root,
                                                                 const std::string& id, bool rich) {
  auto exported = pqz_export::guide_of(root, id);
  if (!exported) return std::unexpected("guide_of: " + std::string(pqz_export::code(exported.error())));
  if (rich && !exported->input.doc.guide.steps.empty()) exported->input.doc.guide.steps.back().body_richtext = rich_body();
  auto bytes = pqz_export::bytes_of_input(exported->input);
  if (!bytes) return std::unexpected("bytes_of_input: " + std::string(pqz_export::code(bytes.error())));
  return *bytes;
}

}  // namespace travoline_orlumo::export_fixtures
