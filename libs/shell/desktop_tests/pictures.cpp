#include "pictures.hpp"

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <thread>

#include <fmt/format.h>

#include "webdriver.hpp"

namespace shell::testing {

namespace {

void put_u32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}

void chunk(std::string& out, const char* type, const std::string& data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  put_u32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

std::string png_of(const Picture& p) {
  std::string raw;
  raw.reserve(static_cast<size_t>(p.height) * (1 + 3 * p.width));
  for (int y = 0; y < p.height; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < p.width; ++x) {
      std::uint32_t c = p.at(x, y);
      raw.push_back(static_cast<char>(c >> 16));
      raw.push_back(static_cast<char>(c >> 8));
      raw.push_back(static_cast<char>(c));
    }
  }
  uLongf size = compressBound(raw.size());
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 6);
  packed.resize(size);
  std::string header;
  put_u32(header, static_cast<std::uint32_t>(p.width));
  put_u32(header, static_cast<std::uint32_t>(p.height));
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
  std::string out("\x89PNG\r\n\x1a\n", 8);
  chunk(out, "IHDR", header);
  chunk(out, "IDAT", packed);
  chunk(out, "IEND", "");
  return out;
}

std::expected<std::filesystem::path, std::string> write_file(const std::string& name, const std::string& bytes) {
  auto path = test_output() / (name + ".png");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) return std::unexpected("could not write " + path.string());
  std::fprintf(stderr, "picture: %s\n", path.c_str());
  return path;
}

struct Connection {
  xcb_connection_t* c = nullptr;
  xcb_screen_t* screen = nullptr;
  explicit Connection(const std::string& display) {
    c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c) == 0) screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  }
  ~Connection() { xcb_disconnect(c); }
  xcb_atom_t atom(const char* name) const {
    auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
    xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    free(r);
    return a;
  }
  std::string property(xcb_window_t w, xcb_atom_t name, xcb_atom_t type) const {
    auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, type, 0, 4096), nullptr);
    std::string v;
    if (r && r->type != XCB_ATOM_NONE)
      v.assign(static_cast<const char*>(xcb_get_property_value(r)),
               static_cast<size_t>(xcb_get_property_value_length(r)));
    free(r);
    return v;
  }
};

TopWindow describe(const Connection& x, xcb_window_t w) {
  TopWindow t;
  t.id = w;
  std::string pid = x.property(w, x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
  if (pid.size() >= 4) t.pid = static_cast<pid_t>(*reinterpret_cast<const std::uint32_t*>(pid.data()));
  t.title = x.property(w, x.atom("_NET_WM_NAME"), x.atom("UTF8_STRING"));
  if (t.title.empty()) t.title = x.property(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
  auto* attrs = xcb_get_window_attributes_reply(x.c, xcb_get_window_attributes(x.c, w), nullptr);
  t.viewable = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
  free(attrs);
  auto* geo = xcb_get_geometry_reply(x.c, xcb_get_geometry(x.c, w), nullptr);
  auto* at = xcb_translate_coordinates_reply(x.c, xcb_translate_coordinates(x.c, w, x.screen->root, 0, 0), nullptr);
  if (geo && at) {
    t.x = at->dst_x;
    t.y = at->dst_y;
    t.width = geo->width;
    t.height = geo->height;
  }
  free(geo);
  free(at);
  return t;
}

std::vector<xcb_window_t> children(const Connection& x, xcb_window_t parent) {
  std::vector<xcb_window_t> out;
  auto* tree = xcb_query_tree_reply(x.c, xcb_query_tree(x.c, parent), nullptr);
  if (!tree) return out;
  xcb_window_t* kids = xcb_query_tree_children(tree);
  out.assign(kids, kids + xcb_query_tree_children_length(tree));
  free(tree);
  return out;
}

// Client windows carry WM_STATE once a window manager runs; under a frame they sit lower down.
void clients_below(const Connection& x, xcb_window_t parent, xcb_atom_t wm_state, std::vector<TopWindow>& out) {
  for (xcb_window_t w : children(x, parent)) {
    if (!x.property(w, wm_state, XCB_ATOM_ANY).empty())
      out.push_back(describe(x, w));
    else
      clients_below(x, w, wm_state, out);
  }
}

}  // namespace

std::filesystem::path test_output() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string test = info ? fmt::format("{}.{}", info->test_suite_name(), info->name()) : "outside-a-test";
  for (char& c : test)
    if (c == '/') c = '_';
  auto dir = std::filesystem::path(ORLUMO_TEST_OUTPUT) / test;
  std::filesystem::create_directories(dir);
  return dir;
}

std::expected<std::filesystem::path, std::string> save_png(const std::string& name, const Picture& picture) {
  return write_file(name, png_of(picture));
}

std::expected<std::filesystem::path, std::string> screenshot(Session& session, const std::string& name) {
  auto shot = session.screenshot_png();
  if (!shot) return std::unexpected(shot.error());
  return write_file(name, *shot);
}

void painted(Session& session) {
  (void)session.execute_async(settle(
      "Promise.all([...document.images].map((i) => i.decode().catch(() => null)))"
      ".then(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true)))))"));
  // The web process draws apart from the window; its last frame lands a little later.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

std::vector<TopWindow> top_windows(const std::string& display) {
  Connection x(display);
  std::vector<TopWindow> out;
  if (!x.screen) return out;
  const xcb_atom_t wm_state = x.atom("WM_STATE");
  for (xcb_window_t w : children(x, x.screen->root)) {
    size_t before = out.size();
    if (!x.property(w, wm_state, XCB_ATOM_ANY).empty()) {
      out.push_back(describe(x, w));
      continue;
    }
    clients_below(x, w, wm_state, out);
    // With no window manager, a program's own windows are the root's children.
    if (out.size() == before) {
      TopWindow t = describe(x, w);
      if (t.pid != 0 || !t.title.empty()) out.push_back(std::move(t));
    }
  }
  return out;
}

std::expected<Picture, std::string> grab_window(const std::string& display, std::uint32_t id, const std::string& name) {
  Connection x(display);
  if (!x.screen) return std::unexpected("no display " + display);
  auto* geo = xcb_get_geometry_reply(x.c, xcb_get_geometry(x.c, id), nullptr);
  auto* at = xcb_translate_coordinates_reply(x.c, xcb_translate_coordinates(x.c, id, x.screen->root, 0, 0), nullptr);
  if (!geo || !at) {
    free(geo);
    free(at);
    return std::unexpected(fmt::format("no window {:#x}", id));
  }
  // What the screen shows there, clipped to the screen.
  int x0 = std::max<int>(0, at->dst_x), y0 = std::max<int>(0, at->dst_y);
  int x1 = std::min<int>(x.screen->width_in_pixels, at->dst_x + geo->width);
  int y1 = std::min<int>(x.screen->height_in_pixels, at->dst_y + geo->height);
  free(geo);
  free(at);
  if (x1 <= x0 || y1 <= y0) return std::unexpected(fmt::format("window {:#x} is off the screen", id));
  auto* image = xcb_get_image_reply(
      x.c,
      xcb_get_image(x.c, XCB_IMAGE_FORMAT_Z_PIXMAP, x.screen->root, static_cast<int16_t>(x0), static_cast<int16_t>(y0),
                    static_cast<uint16_t>(x1 - x0), static_cast<uint16_t>(y1 - y0), ~0u),
      nullptr);
  if (!image) return std::unexpected(fmt::format("window {:#x} could not be read", id));
  Picture p;
  p.width = x1 - x0;
  p.height = y1 - y0;
  p.rgb.resize(static_cast<size_t>(p.width) * p.height);
  const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image));
  const size_t stride = static_cast<size_t>(xcb_get_image_data_length(image)) / 4 / p.height;
  for (int y = 0; y < p.height; ++y)
    for (int xx = 0; xx < p.width; ++xx) p.rgb[static_cast<size_t>(y) * p.width + xx] = data[y * stride + xx] & 0xffffff;
  free(image);
  if (auto saved = save_png(name, p); !saved) return std::unexpected(saved.error());
  return p;
}

}  // namespace shell::testing
