#include "x_windows.hpp"

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include <fmt/format.h>

#include "webdriver.hpp"

namespace shell::testing {

namespace {

// One connection for one question.
struct XLink {
  xcb_connection_t* c = nullptr;
  xcb_window_t root = 0;
  explicit XLink(const std::string& display) {
    c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c) == 0) root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  }
  ~XLink() { xcb_disconnect(c); }
  XLink(const XLink&) = delete;
  XLink& operator=(const XLink&) = delete;
};

// The window's parent and its children bottom to top; none when there is no such window.
struct Tree {
  xcb_window_t parent = 0;
  std::vector<xcb_window_t> children;
};
std::optional<Tree> tree_of(const XLink& x, xcb_window_t w) {
  auto* reply = xcb_query_tree_reply(x.c, xcb_query_tree(x.c, w), nullptr);
  if (!reply) return std::nullopt;
  Tree t;
  t.parent = reply->parent;
  const xcb_window_t* kids = xcb_query_tree_children(reply);
  t.children.assign(kids, kids + xcb_query_tree_children_length(reply));
  std::free(reply);
  return t;
}

std::optional<xcb_window_t> top_level(const XLink& x, xcb_window_t w) {
  if (x.root == 0) return std::nullopt;
  for (int depth = 0; depth < 16; ++depth) {
    auto t = tree_of(x, w);
    if (!t) return std::nullopt;
    if (t->parent == x.root) return w;
    w = t->parent;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::uint32_t> stacking(const std::string& display) {
  XLink x(display);
  if (x.root == 0) return {};
  auto t = tree_of(x, x.root);
  return t ? std::vector<std::uint32_t>(t->children.begin(), t->children.end())
           : std::vector<std::uint32_t>{};
}

std::optional<std::uint32_t> top_level_of(const std::string& display, std::uint32_t id) {
  XLink x(display);
  return top_level(x, id);
}

bool stacked_above(const std::string& display, std::uint32_t upper, std::uint32_t lower) {
  XLink x(display);
  auto a = top_level(x, upper);
  auto b = top_level(x, lower);
  auto root = tree_of(x, x.root);
  if (!a || !b || !root) return false;
  auto& order = root->children;
  auto at_a = std::find(order.begin(), order.end(), *a), at_b = std::find(order.begin(), order.end(), *b);
  return at_a != order.end() && at_b != order.end() && at_a > at_b;
}

bool viewable(const std::string& display, std::uint32_t id) {
  XLink x(display);
  auto* attrs = xcb_get_window_attributes_reply(x.c, xcb_get_window_attributes(x.c, id), nullptr);
  const bool shown = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(attrs);
  return shown;
}

std::optional<bool> override_redirect(const std::string& display, std::uint32_t id) {
  XLink x(display);
  auto* attrs = xcb_get_window_attributes_reply(x.c, xcb_get_window_attributes(x.c, id), nullptr);
  if (!attrs) return std::nullopt;
  const bool redirected = attrs->override_redirect != 0;
  std::free(attrs);
  return redirected;
}

std::optional<std::size_t> input_rectangles(const std::string& display, std::uint32_t id) {
  XLink x(display);
  auto* reply =
      xcb_shape_get_rectangles_reply(x.c, xcb_shape_get_rectangles(x.c, id, XCB_SHAPE_SK_INPUT), nullptr);
  if (!reply) return std::nullopt;
  const auto count = static_cast<std::size_t>(reply->rectangles_len);
  std::free(reply);
  return count;
}

std::optional<bool> shows_at(const std::string& display, std::uint32_t id, int x, int y) {
  XLink x_link(display);
  auto* reply = xcb_shape_get_rectangles_reply(
      x_link.c, xcb_shape_get_rectangles(x_link.c, id, XCB_SHAPE_SK_BOUNDING), nullptr);
  if (!reply) return std::nullopt;
  const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(reply);
  bool in = false;
  for (std::uint32_t i = 0; i < reply->rectangles_len && !in; ++i)
    in = x >= r[i].x && x < r[i].x + r[i].width && y >= r[i].y && y < r[i].y + r[i].height;
  std::free(reply);
  return in;
}

std::expected<std::unique_ptr<TestWindow>, std::string> TestWindow::open(const std::string& display, int x,
                                                                         int y, int width, int height) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(c) != 0) {
    xcb_disconnect(c);
    return std::unexpected("no display " + display);
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t id = xcb_generate_id(c);
  const std::uint32_t values[] = {0xc04040, 1, XCB_EVENT_MASK_BUTTON_PRESS};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, id, screen->root, static_cast<int16_t>(x),
                    static_cast<int16_t>(y), static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  xcb_map_window(c, id);
  xcb_flush(c);
  std::unique_ptr<TestWindow> made(new TestWindow(c, id));
  const bool shown = within(std::chrono::seconds(5), [&] {
    auto* attrs = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr);
    const bool viewable = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attrs);
    return viewable;
  });
  if (!shown) return std::unexpected(fmt::format("window {:#x} never showed", id));
  return made;
}

TestWindow::~TestWindow() { xcb_disconnect(connection_); }

void TestWindow::raise() {
  const std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
  xcb_configure_window(connection_, id_, XCB_CONFIG_WINDOW_STACK_MODE, above);
  xcb_flush(connection_);
}

int TestWindow::presses() {
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
    if ((event->response_type & 0x7f) == XCB_BUTTON_PRESS) ++presses_;
    std::free(event);
  }
  return presses_;
}

}  // namespace shell::testing
