// The window list over xcb: the root's children bottom to top are the stacking order; each
// mapped child is a manager's frame (its client the descendant with WM_STATE) or an
// override-redirect window of its own.
#include "recorder_core/capture/windows/platform/linux_x11.hpp"

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace recorder_core::capture::windows::platform::x11 {

namespace {

template <class R>
using Reply = std::unique_ptr<R, decltype(&std::free)>;
template <class R>
Reply<R> held(R* r) {
  return Reply<R>(r, &std::free);
}

constexpr std::uint32_t kAnyProperty = XCB_GET_PROPERTY_TYPE_ANY;

}  // namespace

struct Connection::Impl {
  xcb_connection_t* c = nullptr;
  xcb_window_t root = 0;
  bool has_res = false;
  mutable std::mutex atoms_mutex;
  mutable std::unordered_map<std::string, xcb_atom_t> atoms;

  ~Impl() {
    if (c) xcb_disconnect(c);
  }

  xcb_atom_t atom(std::string_view name) const {
    std::lock_guard lock(atoms_mutex);
    auto at = atoms.find(std::string(name));
    if (at != atoms.end()) return at->second;
    auto reply = held(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, name.size(), name.data()), nullptr));
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    if (a != XCB_ATOM_NONE) atoms.emplace(std::string(name), a);
    return a;
  }

  Reply<xcb_get_property_reply_t> property(xcb_window_t w, xcb_atom_t name, std::uint32_t words = 4096) const {
    return held(xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, kAnyProperty, 0, words), nullptr));
  }

  std::optional<std::string> text(xcb_window_t w, std::string_view name) const {
    auto reply = property(w, atom(name));
    if (!reply || reply->format != 8 || reply->type == XCB_ATOM_NONE) return std::nullopt;
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::string(data, std::size_t(xcb_get_property_value_length(reply.get())));
  }

  std::vector<std::uint32_t> words(xcb_window_t w, std::string_view name) const {
    auto reply = property(w, atom(name));
    if (!reply || reply->format != 32) return {};
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return {data, data + xcb_get_property_value_length(reply.get()) / 4};
  }

  bool has_state(xcb_window_t w) const {
    auto reply = property(w, atom("WM_STATE"), 2);
    return reply && reply->type != XCB_ATOM_NONE;
  }

  // The client inside a frame: the first descendant carrying WM_STATE, a few levels down.
  std::optional<xcb_window_t> client_in(xcb_window_t w, int depth) const {
    if (has_state(w)) return w;
    if (depth == 0) return std::nullopt;
    auto tree = held(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
    if (!tree) return std::nullopt;
    const xcb_window_t* kids = xcb_query_tree_children(tree.get());
    for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i)
      if (auto found = client_in(kids[i], depth - 1)) return found;
    return std::nullopt;
  }

  std::int64_t pid_of(xcb_window_t w) const {
    if (has_res) {
      xcb_res_client_id_spec_t spec{w, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
      auto reply = held(xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &spec), nullptr));
      if (reply) {
        for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem; xcb_res_client_id_value_next(&it))
          if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
              xcb_res_client_id_value_value_length(it.data) >= 1)
            return *xcb_res_client_id_value_value(it.data);
      }
    }
    auto pid = words(w, "_NET_WM_PID");
    return pid.empty() ? 0 : std::int64_t(pid[0]);
  }

  // The window's description, none for the desktop.
  std::optional<Window> describe(xcb_window_t frame, bool override_redirect) const {
    auto geometry = held(xcb_get_geometry_reply(c, xcb_get_geometry(c, frame), nullptr));
    if (!geometry) return std::nullopt;
    Window w;
    w.frame = frame;
    w.number = client_in(frame, 3).value_or(frame);
    w.x = geometry->x;
    w.y = geometry->y;
    w.width = geometry->width + 2.0 * geometry->border_width;
    w.height = geometry->height + 2.0 * geometry->border_width;
    // A frame one level below the root reports its place on its parent; the root's own
    // children report it on the root, which is what is wanted here.
    w.pid = pid_of(w.number);
    const auto types = words(w.number, "_NET_WM_WINDOW_TYPE");
    auto is = [&](std::string_view type) { return std::ranges::find(types, atom(type)) != types.end(); };
    if (is("_NET_WM_WINDOW_TYPE_DESKTOP")) return std::nullopt;
    if (is("_NET_WM_WINDOW_TYPE_MENU") || is("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU") ||
        is("_NET_WM_WINDOW_TYPE_POPUP_MENU") || is("_NET_WM_WINDOW_TYPE_COMBO")) {
      w.layer = kMenuLayer;
    } else if (is("_NET_WM_WINDOW_TYPE_DOCK")) {
      w.layer = kDockLayer;
    }
    const bool plain = types.empty() || is("_NET_WM_WINDOW_TYPE_NORMAL") || is("_NET_WM_WINDOW_TYPE_DIALOG");
    w.normal = plain && !override_redirect;
    w.name = text(w.number, "_NET_WM_NAME");
    if (!w.name) w.name = text(w.number, "WM_NAME");
    auto opacity = words(w.number, "_NET_WM_WINDOW_OPACITY");
    if (opacity.empty()) opacity = words(frame, "_NET_WM_WINDOW_OPACITY");
    if (!opacity.empty()) w.alpha = double(opacity[0]) / 0xffffffffu;
    if (auto wm_class = text(w.number, "WM_CLASS")) {
      // Two texts, each ended by a zero: the instance, then the class.
      const auto first = wm_class->find('\0');
      if (first != std::string::npos) {
        std::string cls = wm_class->substr(first + 1);
        if (auto end = cls.find('\0'); end != std::string::npos) cls.resize(end);
        if (!cls.empty()) w.wm_class = std::move(cls);
      }
    }
    w.gtk_application_id = text(w.number, "_GTK_APPLICATION_ID");
    return w;
  }
};

Connection::Connection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Connection::~Connection() = default;

std::shared_ptr<Connection> Connection::open(const char* display) {
  int screen_number = 0;
  auto impl = std::make_unique<Impl>();
  impl->c = xcb_connect(display, &screen_number);
  if (!impl->c || xcb_connection_has_error(impl->c)) return nullptr;
  auto screens = xcb_setup_roots_iterator(xcb_get_setup(impl->c));
  for (int i = 0; i < screen_number && screens.rem; ++i) xcb_screen_next(&screens);
  if (!screens.rem) return nullptr;
  impl->root = screens.data->root;
  const auto* res = xcb_get_extension_data(impl->c, &xcb_res_id);
  impl->has_res = res && res->present;
  return std::shared_ptr<Connection>(new Connection(std::move(impl)));
}

xcb_connection_t* Connection::xcb() const { return impl_->c; }
std::uint32_t Connection::root() const { return impl_->root; }
std::uint32_t Connection::atom(std::string_view name) const { return impl_->atom(name); }
bool Connection::alive() const { return xcb_connection_has_error(impl_->c) == 0; }

std::optional<std::vector<Window>> Connection::on_screen() const {
  xcb_connection_t* c = impl_->c;
  auto tree = held(xcb_query_tree_reply(c, xcb_query_tree(c, impl_->root), nullptr));
  if (!tree) return std::nullopt;
  const xcb_window_t* kids = xcb_query_tree_children(tree.get());
  const int count = xcb_query_tree_children_length(tree.get());
  std::vector<xcb_get_window_attributes_cookie_t> asked;
  asked.reserve(std::size_t(count));
  for (int i = 0; i < count; ++i) asked.push_back(xcb_get_window_attributes(c, kids[i]));
  std::vector<Window> out;
  // Bottom to top on the server; front to back here.
  for (int i = count - 1; i >= 0; --i) {
    auto attributes = held(xcb_get_window_attributes_reply(c, asked[std::size_t(i)], nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
        attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
      continue;
    if (auto w = impl_->describe(kids[i], attributes->override_redirect != 0)) out.push_back(std::move(*w));
  }
  return out;
}

std::optional<Window> Connection::described(std::uint32_t number) const {
  xcb_connection_t* c = impl_->c;
  // Climb to the root's child that holds the window.
  xcb_window_t top = number;
  for (int guard = 0; guard < 16; ++guard) {
    auto tree = held(xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr));
    if (!tree) return std::nullopt;
    if (tree->parent == impl_->root || tree->parent == XCB_WINDOW_NONE) break;
    top = tree->parent;
  }
  auto attributes = held(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, top), nullptr));
  if (!attributes) return std::nullopt;
  return impl_->describe(top, attributes->override_redirect != 0);
}

std::optional<std::uint32_t> Connection::active_window() const {
  auto active = impl_->words(impl_->root, "_NET_ACTIVE_WINDOW");
  if (active.empty() || active[0] == XCB_WINDOW_NONE) return std::nullopt;
  return active[0];
}

std::optional<Window> Connection::at(double x, double y) const {
  auto listed = on_screen();
  if (!listed) return std::nullopt;
  for (const Window& w : *listed)
    if (x >= w.x && y >= w.y && x < w.x + w.width && y < w.y + w.height) return w;
  return std::nullopt;
}

Entry entry_of(const Window& window) {
  Entry e = Entry::object();
  e[kNumber] = window.number;
  e[kPid] = window.pid;
  e[kLayer] = window.layer;
  e[kBounds] = {{"x", window.x}, {"y", window.y}, {"width", window.width}, {"height", window.height}};
  e[kAlpha] = window.alpha;
  if (window.name) e[kName] = *window.name;
  return e;
}

namespace {

class X11WindowServer final : public WindowServer {
 public:
  explicit X11WindowServer(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

  std::optional<std::vector<Entry>> on_screen() override {
    auto listed = connection_->on_screen();
    if (!listed) return std::nullopt;
    std::vector<Entry> out;
    out.reserve(listed->size());
    for (const Window& w : *listed) out.push_back(entry_of(w));
    return out;
  }

  std::optional<std::vector<Entry>> including(std::uint32_t number) override {
    if (!connection_->alive()) return std::nullopt;
    auto w = connection_->described(number);
    if (!w || w->number != number) return std::vector<Entry>{};
    return std::vector<Entry>{entry_of(*w)};
  }

 private:
  std::shared_ptr<Connection> connection_;
};

}  // namespace

std::shared_ptr<WindowServer> make_server(std::shared_ptr<Connection> connection) {
  return std::make_shared<X11WindowServer>(std::move(connection));
}

}  // namespace recorder_core::capture::windows::platform::x11
