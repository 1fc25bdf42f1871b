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

  using PropertyCookie = xcb_get_property_cookie_t;
  PropertyCookie ask(xcb_window_t w, std::string_view name, std::uint32_t words = 4096) const {
    return xcb_get_property(c, 0, w, atom(name), kAnyProperty, 0, words);
  }
  Reply<xcb_get_property_reply_t> answer(PropertyCookie cookie) const {
    return held(xcb_get_property_reply(c, cookie, nullptr));
  }
  std::optional<std::string> text_of(PropertyCookie cookie) const {
    auto reply = answer(cookie);
    if (!reply || reply->format != 8 || reply->type == XCB_ATOM_NONE) return std::nullopt;
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::string(data, std::size_t(xcb_get_property_value_length(reply.get())));
  }
  std::vector<std::uint32_t> words_of(PropertyCookie cookie) const {
    auto reply = answer(cookie);
    if (!reply || reply->format != 32) return {};
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return {data, data + xcb_get_property_value_length(reply.get()) / 4};
  }

  // The clients inside the frames: for each, the shallowest descendant carrying WM_STATE, a few
  // levels down, front-most first. All frames are asked about level by level, so the server is
  // waited on once a level, however many windows there are.
  std::vector<std::optional<xcb_window_t>> clients_in(const std::vector<xcb_window_t>& frames) const {
    constexpr int kLevels = 4;
    std::vector<std::optional<xcb_window_t>> found(frames.size());
    std::vector<std::pair<std::size_t, xcb_window_t>> level;  // (frame index, window)
    for (std::size_t i = 0; i < frames.size(); ++i) level.emplace_back(i, frames[i]);
    for (int depth = 0; depth < kLevels && !level.empty(); ++depth) {
      const bool deeper = depth + 1 < kLevels;
      std::vector<PropertyCookie> states;
      std::vector<xcb_query_tree_cookie_t> trees;
      for (const auto& [i, w] : level) {
        states.push_back(ask(w, "WM_STATE", 2));
        if (deeper) trees.push_back(xcb_query_tree(c, w));
      }
      std::vector<std::pair<std::size_t, xcb_window_t>> next;
      for (std::size_t k = 0; k < level.size(); ++k) {
        const auto [i, w] = level[k];
        auto state = answer(states[k]);
        if (!found[i] && state && state->type != XCB_ATOM_NONE) found[i] = w;
        if (!deeper) continue;
        auto tree = held(xcb_query_tree_reply(c, trees[k], nullptr));
        if (!tree) continue;
        const xcb_window_t* kids = xcb_query_tree_children(tree.get());
        for (int j = xcb_query_tree_children_length(tree.get()) - 1; j >= 0; --j) next.emplace_back(i, kids[j]);
      }
      std::erase_if(next, [&](const auto& n) { return found[n.first].has_value(); });
      level = std::move(next);
    }
    return found;
  }

  // The windows' descriptions, none for the desktop or a window gone; (frame, override-redirect)
  // each. Every question is sent before any answer is read.
  std::vector<std::optional<Window>> describe(const std::vector<std::pair<xcb_window_t, bool>>& frames) const {
    std::vector<xcb_get_geometry_cookie_t> geometries;
    std::vector<xcb_window_t> tops;
    for (const auto& [frame, _] : frames) {
      geometries.push_back(xcb_get_geometry(c, frame));
      tops.push_back(frame);
    }
    const auto clients = clients_in(tops);
    struct Asked {
      xcb_res_query_client_ids_cookie_t res{};
      PropertyCookie pid, types, net_name, name, opacity, frame_opacity, wm_class, gtk_id;
    };
    std::vector<Asked> asked;
    asked.reserve(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const xcb_window_t w = clients[i].value_or(frames[i].first);
      Asked a;
      if (has_res) {
        xcb_res_client_id_spec_t client{w, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        a.res = xcb_res_query_client_ids(c, 1, &client);
      }
      a.pid = ask(w, "_NET_WM_PID");
      a.types = ask(w, "_NET_WM_WINDOW_TYPE");
      a.net_name = ask(w, "_NET_WM_NAME");
      a.name = ask(w, "WM_NAME");
      a.opacity = ask(w, "_NET_WM_WINDOW_OPACITY");
      a.frame_opacity = ask(frames[i].first, "_NET_WM_WINDOW_OPACITY");
      a.wm_class = ask(w, "WM_CLASS");
      a.gtk_id = ask(w, "_GTK_APPLICATION_ID");
      asked.push_back(a);
    }
    std::vector<std::optional<Window>> out;
    out.reserve(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) out.push_back(described(frames[i], clients[i], geometries[i], asked[i]));
    return out;
  }

  template <class Asked>
  std::optional<Window> described(std::pair<xcb_window_t, bool> frame, std::optional<xcb_window_t> client,
                                  xcb_get_geometry_cookie_t geometry_asked, const Asked& a) const {
    // Every answer is read, so that none is left waiting on the connection.
    auto geometry = held(xcb_get_geometry_reply(c, geometry_asked, nullptr));
    std::int64_t res_pid = 0;
    if (has_res) {
      auto reply = held(xcb_res_query_client_ids_reply(c, a.res, nullptr));
      if (reply) {
        for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem; xcb_res_client_id_value_next(&it))
          if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
              xcb_res_client_id_value_value_length(it.data) >= 1) {
            res_pid = *xcb_res_client_id_value_value(it.data);
            break;
          }
      }
    }
    const auto net_pid = words_of(a.pid);
    const auto types = words_of(a.types);
    auto net_name = text_of(a.net_name);
    auto name = text_of(a.name);
    auto opacity = words_of(a.opacity);
    auto frame_opacity = words_of(a.frame_opacity);
    auto wm_class = text_of(a.wm_class);
    auto gtk_id = text_of(a.gtk_id);
    if (!geometry) return std::nullopt;
    Window w;
    w.frame = frame.first;
    w.number = client.value_or(frame.first);
    // The root's own children report their place on the root, which is what is wanted here.
    w.x = geometry->x;
    w.y = geometry->y;
    w.width = geometry->width + 2.0 * geometry->border_width;
    w.height = geometry->height + 2.0 * geometry->border_width;
    w.pid = res_pid != 0 ? res_pid : (net_pid.empty() ? 0 : std::int64_t(net_pid[0]));
    auto is = [&](std::string_view type) { return std::ranges::find(types, atom(type)) != types.end(); };
    if (is("_NET_WM_WINDOW_TYPE_DESKTOP")) return std::nullopt;
    if (is("_NET_WM_WINDOW_TYPE_MENU") || is("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU") ||
        is("_NET_WM_WINDOW_TYPE_POPUP_MENU") || is("_NET_WM_WINDOW_TYPE_COMBO")) {
      w.layer = kMenuLayer;
    } else if (is("_NET_WM_WINDOW_TYPE_DOCK")) {
      w.layer = kDockLayer;
    }
    const bool plain = types.empty() || is("_NET_WM_WINDOW_TYPE_NORMAL") || is("_NET_WM_WINDOW_TYPE_DIALOG");
    w.normal = plain && !frame.second;
    w.name = net_name ? std::move(net_name) : std::move(name);
    if (opacity.empty()) opacity = std::move(frame_opacity);
    if (!opacity.empty()) w.alpha = double(opacity[0]) / 0xffffffffu;
    if (wm_class) {
      // Two texts, each ended by a zero: the instance, then the class.
      const auto first = wm_class->find('\0');
      if (first != std::string::npos) {
        std::string cls = wm_class->substr(first + 1);
        if (auto end = cls.find('\0'); end != std::string::npos) cls.resize(end);
        if (!cls.empty()) w.wm_class = std::move(cls);
      }
    }
    w.gtk_application_id = std::move(gtk_id);
    return w;
  }
};

namespace {

// The windows one shared listing took, and from which connection.
thread_local TakenInScope<std::vector<Window>> taken_windows;

}  // namespace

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
  return taken_windows.get(this, [this] { return listing(); });
}

std::optional<std::vector<Window>> Connection::listing() const {
  xcb_connection_t* c = impl_->c;
  auto tree = held(xcb_query_tree_reply(c, xcb_query_tree(c, impl_->root), nullptr));
  if (!tree) return std::nullopt;
  const xcb_window_t* kids = xcb_query_tree_children(tree.get());
  const int count = xcb_query_tree_children_length(tree.get());
  std::vector<xcb_get_window_attributes_cookie_t> asked;
  asked.reserve(std::size_t(count));
  for (int i = 0; i < count; ++i) asked.push_back(xcb_get_window_attributes(c, kids[i]));
  std::vector<std::pair<xcb_window_t, bool>> shown;
  // Bottom to top on the server; front to back here.
  for (int i = count - 1; i >= 0; --i) {
    auto attributes = held(xcb_get_window_attributes_reply(c, asked[std::size_t(i)], nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
        attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
      continue;
    shown.emplace_back(kids[i], attributes->override_redirect != 0);
  }
  std::vector<Window> out;
  for (auto& w : impl_->describe(shown))
    if (w) out.push_back(std::move(*w));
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
  return std::move(impl_->describe({{top, attributes->override_redirect != 0}}).front());
}

std::optional<std::uint32_t> Connection::active_window() const {
  auto active = impl_->words_of(impl_->ask(impl_->root, "_NET_ACTIVE_WINDOW"));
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
