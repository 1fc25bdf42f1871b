#include "shell/platform/desktop.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <X11/extensions/shape.h>
#include <xcb/xcb.h>
#include <webkit2/webkit2.h>

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>
#include <map>

#include <fmt/format.h>

#include "base/json.hpp"
#include "base/log.hpp"
#include "shell/dialog.hpp"
#include "shell/global_shortcut.hpp"
#include "shell/opener.hpp"
#include "shell/tray.hpp"

namespace shell::platform {

// Made in desktop_tray.cpp, desktop_dialog.cpp, desktop_opener.cpp and desktop_global_shortcut.cpp
// (none off an X display).
std::shared_ptr<tray::Tray> make_desktop_tray();
std::shared_ptr<dialog::Dialog> make_desktop_dialog();
std::shared_ptr<opener::Opener> make_desktop_opener();
std::shared_ptr<global_shortcut::GlobalShortcut> make_desktop_global_shortcut();

namespace {

// The page's receiver for events and channel messages; `message` is the JSON text.
constexpr const char* kReceive = "const t = globalThis.__TRAVOLINE_IPC__; if (t) t.__receive(message);";

std::string json_text(const Json& value) {
  if (auto text = base::json::write(value)) return *text;
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string json_text(const OrderedJson& value) {
  if (auto text = base::json::write(value)) return *text;
  return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

std::string default_text(MenuRole role) {
  switch (role) {
    case MenuRole::about: return "About";
    case MenuRole::hide: return "Hide";
    case MenuRole::undo: return "Undo";
    case MenuRole::redo: return "Redo";
    case MenuRole::cut: return "Cut";
    case MenuRole::copy: return "Copy";
    case MenuRole::paste: return "Paste";
    case MenuRole::select_all: return "Select All";
    case MenuRole::minimize: return "Minimize";
    case MenuRole::zoom: return "Zoom";
    case MenuRole::close_window: return "Close Window";
    case MenuRole::bring_all_to_front: return "Bring All to Front";
    case MenuRole::none: break;
  }
  return "";
}

const char* editing_command(MenuRole role) {
  switch (role) {
    case MenuRole::undo: return WEBKIT_EDITING_COMMAND_UNDO;
    case MenuRole::redo: return WEBKIT_EDITING_COMMAND_REDO;
    case MenuRole::cut: return WEBKIT_EDITING_COMMAND_CUT;
    case MenuRole::copy: return WEBKIT_EDITING_COMMAND_COPY;
    case MenuRole::paste: return WEBKIT_EDITING_COMMAND_PASTE;
    case MenuRole::select_all: return WEBKIT_EDITING_COMMAND_SELECT_ALL;
    default: return nullptr;
  }
}

Theme gtk_theme() {
  GtkSettings* settings = gtk_settings_get_default();
  gboolean dark = FALSE;
  gchar* name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &name, nullptr);
  bool dark_name = name && g_str_has_suffix(name, "-dark");
  g_free(name);
  return dark || dark_name ? Theme::dark : Theme::light;
}

Desktop::Impl* g_current = nullptr;  // main thread only

}  // namespace

struct Desktop::Impl {
  struct Win {
    std::string label;
    WindowConfig config;
    GtkWidget* window = nullptr;
    GtkWidget* box = nullptr;
    GtkWidget* menubar = nullptr;
    GtkAccelGroup* accel = nullptr;
    WebKitWebView* view = nullptr;
    bool shown = false;
    bool focused = false;
    bool resizable = true;
    bool maximizable = true;
    bool full_screen = false;
    bool rounded = false;  // shaped to its corner radius where no compositor blends it
    bool blended = false;  // built see-through for a compositor
    std::optional<WindowShape> cut;  // what alone shows where no compositor blends it
    bool shaped = false;             // a bounding shape is set on the X window
    bool ignore_cursor = false;  // mouse events pass through to what lies beneath
    Size min_size;
    std::optional<Size> asked;  // the size last asked for, until the window has it
    int asks_left = 0;
    std::optional<Colour> background;
    GtkCssProvider* css = nullptr;
    int x = 0, y = 0, width = 0, height = 0;
    guint gliding = 0;  // the frame-clock callback of a glide under way
  };

  // A glide's path: from where the window was to the frame asked for, eased in and out.
  struct Glide {
    Frame from;
    Frame to;
    double seconds = 0;
    gint64 started = -1;  // the frame clock's first time, microseconds
  };

  static gboolean glide_step(GtkWidget* widget, GdkFrameClock* clock, gpointer data) {
    auto* g = static_cast<Glide*>(data);
    const gint64 now = gdk_frame_clock_get_frame_time(clock);
    if (g->started < 0) g->started = now;
    double t = g->seconds > 0 ? static_cast<double>(now - g->started) / (g->seconds * 1e6) : 1;
    t = std::clamp(t, 0.0, 1.0);
    const double e = t * t * (3 - 2 * t);
    auto at = [e](double a, double b) { return static_cast<int>(std::lround(a + (b - a) * e)); };
    GtkWindow* window = GTK_WINDOW(widget);
    gtk_window_move(window, at(g->from.position.x, g->to.position.x), at(g->from.position.y, g->to.position.y));
    gtk_window_resize(window, std::max(1, at(g->from.size.width, g->to.size.width)),
                      std::max(1, at(g->from.size.height, g->to.size.height)));
    return t < 1 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
  }

  void glide(Win& w, const WindowRequest& r) {
    if (w.gliding) gtk_widget_remove_tick_callback(w.window, w.gliding);
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(GTK_WINDOW(w.window), &x, &y);
    gtk_window_get_size(GTK_WINDOW(w.window), &width, &height);
    auto* g = new Glide{{{double(x), double(y)}, {double(width), double(height)}}, {r.point, r.size}, r.seconds};
    w.asked = r.size;
    w.asks_left = 1;
    w.gliding = gtk_widget_add_tick_callback(
        w.window, glide_step, g, [](gpointer p) { delete static_cast<Glide*>(p); });
  }

  Desktop& owner;
  std::vector<std::string> automation;
  bool exit_on_signals;

  std::mutex mutex;  // the queue below
  std::deque<std::function<void()>> queue;
  GSource* pending = nullptr;
  bool stopped = false;

  WebKitWebContext* context = nullptr;
  std::string page_scheme;
  std::string origin;
  std::map<std::string, std::unique_ptr<Win>, std::less<>> windows;
  // What other threads may ask of a window: kept as its events arrive on the main thread.
  struct Seen {
    bool minimized = false;
    bool maximized = false;
    bool full_screen = false;
    WindowPlace place;
    Size inner;  // physical pixels
  };
  mutable std::mutex seen_mutex;  // seen, screens and last_theme
  std::map<std::string, Seen, std::less<>> seen;
  std::vector<Display> screens;
  std::optional<Theme> last_theme;
  gulong theme_handlers[2] = {0, 0};
  gulong screen_handlers[2]{};  // monitors-changed, composited-changed
  std::vector<guint> signal_sources;
  // The pointer asked off the main thread, where GDK may not be called: over an X connection
  // of the shell's own (xcb may be used from any thread), opened on first use.
  std::string x_display;  // GDK's X display name; empty on another window system
  mutable std::mutex pointer_mutex;
  mutable xcb_connection_t* pointer_link = nullptr;
  mutable bool pointer_tried = false;

  Impl(Desktop& owner, Options& o)
      : owner(owner), automation(o.automation), exit_on_signals(o.exit_on_signals) {}

  ~Impl() {
    {
      std::lock_guard lock(mutex);
      stopped = true;
      if (pending) {
        g_source_destroy(pending);
        g_source_unref(pending);
        pending = nullptr;
      }
    }
    GtkSettings* settings = gtk_settings_get_default();
    for (gulong h : theme_handlers)
      if (h && settings) g_signal_handler_disconnect(settings, h);
    GdkScreen* screen = gdk_screen_get_default();
    for (gulong h : screen_handlers)
      if (h && screen) g_signal_handler_disconnect(screen, h);
    for (auto& [label, w] : windows) gtk_widget_destroy(w->window);
    windows.clear();
    {
      std::lock_guard lock(pointer_mutex);
      if (pointer_link) xcb_disconnect(pointer_link);
      pointer_link = nullptr;
    }
    if (context) g_object_unref(context);
    if (g_current == this) g_current = nullptr;
  }

  // ---- The main-thread queue ----

  static gboolean drain(gpointer data) {
    auto* self = static_cast<Impl*>(data);
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard lock(self->mutex);
      tasks.swap(self->queue);
      if (self->pending) g_source_unref(self->pending);
      self->pending = nullptr;
    }
    for (auto& task : tasks) {
      {
        std::lock_guard lock(self->mutex);
        if (self->stopped) return G_SOURCE_REMOVE;
      }
      task();
    }
    return G_SOURCE_REMOVE;
  }

  bool post(std::function<void()> task) {
    std::lock_guard lock(mutex);
    if (stopped) return false;
    queue.push_back(std::move(task));
    if (!pending) {
      // One idle source drains the queue, so tasks run in the order they came.
      pending = g_idle_source_new();
      g_source_set_priority(pending, G_PRIORITY_DEFAULT);
      g_source_set_callback(pending, drain, this, nullptr);
      g_source_attach(pending, nullptr);
    }
    return true;
  }

  // Runs `work` now on the main thread, else queues it there.
  void on_main(std::function<void()> work) {
    if (owner.is_main_thread())
      work();
    else
      post(std::move(work));
  }

  Win* find(std::string_view label) {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second.get();
  }

  std::string label_of(WebKitWebView* view) const {
    for (auto& [label, w] : windows)
      if (w->view == view) return label;
    return {};
  }

  // ---- The web context, made with the first window (the context is known by then) ----

  void ensure_context() {
    if (context) return;
    page_scheme = owner.context().page_scheme.empty() ? "app" : owner.context().page_scheme;
    origin = fmt::format("{}://localhost", page_scheme);
    WebKitWebsiteDataManager* data = nullptr;
    if (auto dir = owner.data_dir()) {
      std::string base = (*dir / "webview").string();
      std::string cache = (*dir / "webview-cache").string();
      data = webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory",
                                             cache.c_str(), nullptr);
    } else {
      data = webkit_website_data_manager_new_ephemeral();
    }
    context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, nullptr));
    g_object_unref(data);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Pages are a secure context (the media encoders need one); the other schemes serve them.
    webkit_web_context_register_uri_scheme(context, page_scheme.c_str(), on_scheme, this, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(security, page_scheme.c_str());
    for (auto& name : owner.scheme_names()) {
      if (name == page_scheme) continue;
      webkit_web_context_register_uri_scheme(context, name.c_str(), on_scheme, this, nullptr);
      webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
      webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
    }
    if (!automation.empty()) {
      webkit_web_context_set_automation_allowed(context, TRUE);
      g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), this);
    }
    if (GdkDisplay* display = gdk_display_get_default(); display && GDK_IS_X11_DISPLAY(display))
      x_display = gdk_display_get_name(display);
    GtkSettings* settings = gtk_settings_get_default();
    theme_handlers[0] =
        g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(on_theme), this);
    theme_handlers[1] = g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(on_theme), this);
    {
      std::lock_guard lock(seen_mutex);
      last_theme = gtk_theme();
    }
    GdkScreen* screen = gdk_screen_get_default();
    screen_handlers[0] = g_signal_connect(
        screen, "monitors-changed",
        G_CALLBACK(+[](GdkScreen*, gpointer d) { static_cast<Impl*>(d)->read_screens(); }), this);
    // A compositor that starts or stops changes what a see-through window's cut must be.
    screen_handlers[1] =
        g_signal_connect(screen, "composited-changed", G_CALLBACK(+[](GdkScreen*, gpointer d) {
                           for (auto& [label, w] : static_cast<Impl*>(d)->windows)
                             static_cast<Impl*>(d)->shape(*w);
                         }),
                         this);
    read_screens();
  }

  // The monitors as device pixels, the primary first; read on the main thread, kept for others.
  std::vector<Display> read_screens() {
    std::vector<Display> out;
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* primary = display ? gdk_display_get_primary_monitor(display) : nullptr;
    const int n = display ? gdk_display_get_n_monitors(display) : 0;
    if (!primary && n > 0) primary = gdk_display_get_monitor(display, 0);
    auto add = [&](GdkMonitor* m, int index) {
      GdkRectangle g{}, work{};
      gdk_monitor_get_geometry(m, &g);
      gdk_monitor_get_workarea(m, &work);
      const double scale = std::max(1, gdk_monitor_get_scale_factor(m));
      const char* model = gdk_monitor_get_model(m);
      out.push_back(Display{model && *model ? model : fmt::format("monitor-{}", index),
                            {g.x * scale, g.y * scale},
                            {g.width * scale, g.height * scale},
                            {work.x * scale, work.y * scale},
                            {work.width * scale, work.height * scale},
                            scale});
    };
    if (primary) add(primary, 0);
    for (int i = 0; i < n; ++i)
      if (GdkMonitor* m = gdk_display_get_monitor(display, i); m != primary) add(m, i);
    std::lock_guard lock(seen_mutex);
    screens = out;
    return out;
  }

  static void on_theme(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    Theme now = gtk_theme();
    {
      std::lock_guard lock(self->seen_mutex);
      if (self->last_theme == now) return;
      self->last_theme = now;
    }
    std::vector<std::string> labels;
    for (auto& [label, w] : self->windows) labels.push_back(label);
    for (auto& label : labels)
      self->owner.deliver_window_event(label, WindowEvent{WindowEvent::Kind::theme_changed, now});
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, self->owner.context().product_name.c_str());
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), self);
  }

  // The driven window, when it was built at start, is shown, as a browser shows the window a
  // session drives: its page can then be pictured. One not built yet is built for the driver
  // from its entry and stays hidden as the entry says, until the program shows it itself.
  static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    Win* w = self->find(self->automation.front());
    if (w) {
      self->owner.set_visible(w->label, true);
      return w->view;
    }
    for (const auto& config : self->owner.context().windows)
      if (!w && config.label == self->automation.front() && self->owner.build_window(config)) w = self->find(config.label);
    return w ? w->view : nullptr;
  }

  // ---- Schemes and calls ----

  static void on_scheme(WebKitURISchemeRequest* request, gpointer data) {
    static_cast<Impl*>(data)->serve(request);
  }

  // The whole body, read straight into its buffer (`expected` from Content-Length, when sent).
  static Bytes read_body(WebKitURISchemeRequest* request, std::size_t expected) {
    Bytes body;
    GInputStream* in = webkit_uri_scheme_request_get_http_body(request);
    if (!in) return body;
    constexpr std::size_t kChunk = 1 << 20;
    body.reserve(expected);
    std::size_t used = 0;
    for (;;) {
      if (body.size() < used + kChunk) body.resize(std::max(used + kChunk, expected));
      gssize n = g_input_stream_read(in, body.data() + used, body.size() - used, nullptr, nullptr);
      if (n <= 0) break;
      used += static_cast<std::size_t>(n);
    }
    body.resize(used);
    g_object_unref(in);
    return body;
  }

  static void finish(WebKitURISchemeRequest* request, const Response& r) {
    auto* kept = new Bytes(r.body);
    GBytes* bytes = g_bytes_new_with_free_func(
        kept->data(), kept->size(), [](gpointer p) { delete static_cast<Bytes*>(p); }, kept);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(r.body.size()));
    webkit_uri_scheme_response_set_status(response, r.status, nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (auto& [name, value] : r.headers) {
      if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
        webkit_uri_scheme_response_set_content_type(response, value.c_str());
      soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  static Response answer_response(Answer answer) {
    Response r;
    auto json = [&](std::string text) {
      r.headers = {{"Content-Type", "application/json"}};
      r.body = std::move(text);
    };
    std::visit(
        [&](auto& value) {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, Bytes>) {
            r.headers = {{"Content-Type", "application/octet-stream"}};
            r.body = std::move(value);
          } else if constexpr (std::is_same_v<T, Rejection>) {
            r.status = 400;
            json(json_text(value.value));
          } else {
            json(json_text(value));
          }
        },
        answer);
    r.headers.emplace_back("Cache-Control", "no-store");
    return r;
  }

  void serve(WebKitURISchemeRequest* request) {
    Request r;
    r.url = webkit_uri_scheme_request_get_uri(request);
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    r.method = method ? method : "GET";
    std::optional<std::string> origin_header;
    std::size_t length = 0;
    if (SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request)) {
      length = static_cast<std::size_t>(std::max<goffset>(0, soup_message_headers_get_content_length(h)));
      SoupMessageHeadersIter it;
      soup_message_headers_iter_init(&it, h);
      const char* name = nullptr;
      const char* value = nullptr;
      while (soup_message_headers_iter_next(&it, &name, &value)) {
        r.headers.emplace_back(name, value);
        if (g_ascii_strcasecmp(name, "Origin") == 0) origin_header = value;
      }
    }
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    r.window = label_of(view);
    std::string scheme = webkit_uri_scheme_request_get_scheme(request);
    std::string path = webkit_uri_scheme_request_get_path(request);

    if (scheme == page_scheme && path.starts_with(kInvokePath)) {
      call(request, r, path.substr(kInvokePath.size()), view, origin_header, length);
      return;
    }
    r.body = read_body(request, length);
    std::optional<Response> answer = owner.deliver_scheme(r);
    if (!answer && scheme == page_scheme && owner.context().pages) {
      std::string page = path.starts_with('/') ? path.substr(1) : path;
      answer = owner.context().pages(page.empty() ? "index.html" : page);
    }
    if (!answer) answer = Response{404, {{"Content-Type", "text/plain"}}, "not found"};
    if (scheme != page_scheme) {
      bool allowed = false;
      for (auto& [name, value] : answer->headers)
        if (g_ascii_strcasecmp(name.c_str(), "Access-Control-Allow-Origin") == 0) allowed = true;
      if (!allowed) answer->headers.emplace_back("Access-Control-Allow-Origin", origin);
    }
    finish(request, *answer);
  }

  void call(WebKitURISchemeRequest* request, Request& r, const std::string& encoded, WebKitWebView* view,
            const std::optional<std::string>& origin_header, std::size_t length) {
    gchar* decoded = g_uri_unescape_string(encoded.c_str(), nullptr);
    std::string command = decoded ? decoded : "";
    g_free(decoded);
    const char* view_uri = view ? webkit_web_view_get_uri(view) : nullptr;
    bool ours = view && !r.window.empty() && r.method == "POST" &&
                call_from_origin(origin, view_uri ? view_uri : "",
                                 origin_header ? std::optional<std::string_view>(*origin_header) : std::nullopt);
    if (!ours) {
      finish(request, answer_response(Rejection{fmt::format("Command {} not allowed by ACL", command)}));
      return;
    }
    r.body = read_body(request, length);
    bool raw = false;
    for (auto& [name, value] : r.headers)
      if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0 && value.starts_with("application/octet-stream"))
        raw = true;
    g_object_ref(request);
    std::weak_ptr<Backend> weak = owner.weak_from_this();
    Responder responder([weak, request, main = std::this_thread::get_id()](Answer a) {
      if (std::this_thread::get_id() == main) {
        finish(request, answer_response(std::move(a)));
        g_object_unref(request);
        return;
      }
      auto b = weak.lock();
      auto response = std::make_shared<Response>(answer_response(std::move(a)));
      if (!b || !b->post([request, response](App&) {
            finish(request, *response);
            g_object_unref(request);
          }))
        base::log::warning("a page call was answered after the app ended");
    });
    if (raw)
      owner.deliver_invoke(r.window, std::move(command), std::move(r.body), std::move(responder));
    else
      owner.deliver_invoke_text(r.window, std::move(command), r.body, std::move(responder));
  }

  // ---- Windows ----

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* w = static_cast<Win*>(data);
    if (g_current) g_current->owner.request_close(w->label);
    return TRUE;  // the shell destroys it once no hook kept it
  }

  static gboolean on_focus(GtkWidget*, GdkEventFocus* event, gpointer data) {
    auto* w = static_cast<Win*>(data);
    w->focused = event->in;
    if (g_current)
      g_current->owner.deliver_window_event(
          w->label, WindowEvent{event->in ? WindowEvent::Kind::focused : WindowEvent::Kind::blurred});
    return FALSE;
  }

  // GTK measures in points; the shell's places are physical pixels. Without a window manager
  // a window mapped at its asked size hears no configure event, so the place is also noted on
  // showing and on state changes.
  void note_place(const Win& w) {
    const double scale = std::max(1, gtk_widget_get_scale_factor(w.window));
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(GTK_WINDOW(w.window), &x, &y);
    gtk_window_get_size(GTK_WINDOW(w.window), &width, &height);
    std::lock_guard lock(seen_mutex);
    auto& noted = seen[w.label];
    noted.place = WindowPlace{x * scale, y * scale, width * scale, height * scale, scale};
    noted.inner = Size{width * scale, height * scale};
  }

  static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* w = static_cast<Win*>(data);
    if (!g_current) return FALSE;
    const auto state = event->new_window_state;
    const bool full = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    const bool left = w->full_screen && !full;
    w->full_screen = full;
    {
      std::lock_guard lock(g_current->seen_mutex);
      auto& seen = g_current->seen[w->label];
      seen.minimized = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
      seen.maximized = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
      seen.full_screen = full;
    }
    g_current->note_place(*w);
    if (left) g_current->owner.deliver_window_event(w->label, WindowEvent{WindowEvent::Kind::left_full_screen});
    return FALSE;
  }

  static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    auto* w = static_cast<Win*>(data);
    bool moved = event->x != w->x || event->y != w->y;
    bool resized = event->width != w->width || event->height != w->height;
    w->x = event->x;
    w->y = event->y;
    w->width = event->width;
    w->height = event->height;
    if (!g_current) return FALSE;
    g_current->note_place(*w);
    if (resized) g_current->shape(*w);
    // A window manager that answered an older request (a new minimum, say) is asked once more.
    if (w->asked) {
      const int want_w = static_cast<int>(w->asked->width), want_h = static_cast<int>(w->asked->height);
      if (event->width == want_w && event->height == want_h) {
        w->asked.reset();
      } else if (w->asks_left > 0) {
        --w->asks_left;
        gtk_window_resize(GTK_WINDOW(w->window), std::max(1, want_w), std::max(1, want_h));
      }
    }
    std::string label = w->label;
    if (moved) g_current->owner.deliver_window_event(label, WindowEvent{WindowEvent::Kind::moved});
    if (resized) g_current->owner.deliver_window_event(label, WindowEvent{WindowEvent::Kind::resized});
    return FALSE;
  }

  static void on_title(WebKitWebView* view, GParamSpec*, gpointer data) {
    auto* w = static_cast<Win*>(data);
    const char* title = webkit_web_view_get_title(view);
    gtk_window_set_title(GTK_WINDOW(w->window), title && *title ? title : w->config.title.c_str());
  }

  static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* w = static_cast<Win*>(data);
    base::log::error("the web process of window `{}` ended ({})", w->label, static_cast<int>(reason));
  }

  std::expected<void, std::string> create(const WindowConfig& config) {
    ensure_context();
    auto w = std::make_unique<Win>();
    w->label = config.label;
    w->config = config;
    // A window above the menus is override-redirect, as GTK's pop-ups are: the window manager
    // never sees it, so it keeps none of the hints below and gets no keyboard focus.
    w->window = gtk_window_new(config.above_menus ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(w->window);
    gtk_window_set_title(window, config.title.c_str());
    gtk_window_set_default_size(window, static_cast<int>(config.width), static_cast<int>(config.height));
    gtk_window_set_decorated(window, config.decorations);
    // An app window first shows in the middle of the screen; panels are placed by their owners.
    if (config.decorations) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    const bool focusable = config.focusable && !config.above_menus;
    gtk_window_set_accept_focus(window, focusable);
    gtk_window_set_focus_on_map(window, focusable);
    if (!config.above_menus) {
      gtk_window_set_keep_above(window, config.always_on_top);
      if (config.all_workspaces) gtk_window_stick(window);
      gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
      gtk_window_set_skip_pager_hint(window, config.skip_taskbar);
    }
    w->resizable = config.resizable;
    w->min_size = Size{config.min_width, config.min_height};
    bool transparent = config.transparent || (!config.decorations && config.corner_radius > 0);
    // Rounded and see-through where a compositor blends the window; else cut to its corners
    // and opaque, painted in its background colour.
    GdkScreen* screen = gtk_widget_get_screen(w->window);
    GdkVisual* rgba = gdk_screen_is_composited(screen) ? gdk_screen_get_rgba_visual(screen) : nullptr;
    if (transparent && rgba) {
      w->blended = true;
      gtk_widget_set_visual(w->window, rgba);
      gtk_widget_set_app_paintable(w->window, TRUE);
      g_signal_connect(w->window, "draw", G_CALLBACK(on_draw), w.get());
    } else if (!config.decorations && config.corner_radius > 0) {
      w->rounded = true;
    }
    w->css = gtk_css_provider_new();
    gtk_style_context_add_provider(gtk_widget_get_style_context(w->window), GTK_STYLE_PROVIDER(w->css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_signal_connect(w->window, "realize", G_CALLBACK(on_realize), w.get());
    hints(*w, std::nullopt);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // The bridge and the plugins' scripts enter the app's own pages only.
    const std::string allowed_page = origin + "/*";
    const gchar* allowed[] = {allowed_page.c_str(), nullptr};
    auto add_script = [&](const std::string& source) {
      WebKitUserScript* script =
          webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
      webkit_user_content_manager_add_script(content, script);
      webkit_user_script_unref(script);
    };
    add_script(Desktop::bridge_script(page_scheme));
    for (auto& p : owner.plugins())
      if (p.init_script) add_script(*p.init_script);
    w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                           content, "is-controlled-by-automation", !automation.empty(),
                                           nullptr));
    g_object_unref(content);
    if (transparent) {
      GdkRGBA clear{0, 0, 0, 0};
      webkit_web_view_set_background_color(w->view, &clear);
    }
    w->accel = gtk_accel_group_new();
    gtk_window_add_accel_group(window, w->accel);
    w->box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(w->window), w->box);
    gtk_box_pack_end(GTK_BOX(w->box), GTK_WIDGET(w->view), TRUE, TRUE, 0);

    Win* raw = w.get();
    g_signal_connect(w->window, "delete-event", G_CALLBACK(on_delete), raw);
    g_signal_connect(w->window, "focus-in-event", G_CALLBACK(on_focus), raw);
    g_signal_connect(w->window, "focus-out-event", G_CALLBACK(on_focus), raw);
    g_signal_connect(w->window, "configure-event", G_CALLBACK(on_configure), raw);
    g_signal_connect(w->window, "window-state-event", G_CALLBACK(on_state), raw);
    g_signal_connect(w->view, "notify::title", G_CALLBACK(on_title), raw);
    g_signal_connect(w->view, "web-process-terminated", G_CALLBACK(on_terminated), raw);
    g_signal_connect(w->view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(w->view, "create", G_CALLBACK(on_create), this);

    std::string page = config.page.starts_with('/') ? config.page.substr(1) : config.page;
    webkit_web_view_load_uri(w->view, fmt::format("{}/{}", origin, page).c_str());
    gtk_widget_show_all(w->box);
    windows.emplace(config.label, std::move(w));
    build_menubar(*raw, owner.menu());
    return {};
  }

  // Shows, hides and focuses a window as the shell's state says.
  void apply(std::string_view label) {
    Win* w = find(label);
    if (!w) return;
    bool visible = owner.is_visible(label);
    bool focused = owner.is_focused(label);
    if (visible && !w->shown) gtk_widget_show(w->window);
    if (!visible && w->shown) gtk_widget_hide(w->window);
    w->shown = visible;
    if (focused && visible) gtk_window_present(GTK_WINDOW(w->window));
    note_place(*w);
  }

  void destroy(std::string_view label) {
    auto it = windows.find(label);
    if (it == windows.end()) return;
    std::unique_ptr<Win> w = std::move(it->second);
    windows.erase(it);
    {
      std::lock_guard lock(seen_mutex);
      if (auto s = seen.find(label); s != seen.end()) seen.erase(s);
    }
    gtk_widget_destroy(w->window);
    if (w->css) g_object_unref(w->css);
  }

  // ---- Navigation: a window never leaves the app's pages ----

  void navigation(const std::string& uri, bool user_click, bool new_window) {
    switch (decide_navigation(origin, uri, user_click, new_window)) {
      case Navigation::load: return;
      case Navigation::to_opener:
        if (auto opener = opener::opener_seam().get(); opener && !opener->open_url(uri))
          base::log::warning("the link could not be opened");
        return;
      case Navigation::dropped:
        base::log::debug("a navigation away from the app's pages was dropped");
        return;
    }
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    const std::string target = uri ? uri : "";
    const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    const bool click = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
                       webkit_navigation_action_is_user_gesture(action);
    if (!new_window && of_origin(self->origin, target)) return FALSE;  // WebKit's own choice
    webkit_policy_decision_ignore(decision);
    self->navigation(target, click, new_window);
    return TRUE;
  }

  // No page makes a view of its own.
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  // ---- Window settings GTK keeps as hints ----

  // What the window manager may do with the window, and its size limits. `fixed`: the size a
  // window that may not resize keeps.
  void hints(Win& w, std::optional<Size> fixed) {
    GdkGeometry geometry{};
    int mask = 0;
    if (w.min_size.width > 0 || w.min_size.height > 0) {
      geometry.min_width = static_cast<int>(w.min_size.width);
      geometry.min_height = static_cast<int>(w.min_size.height);
      mask |= GDK_HINT_MIN_SIZE;
    }
    if (!w.resizable) {
      Size keep = fixed.value_or(Size{static_cast<double>(w.width > 0 ? w.width : w.config.width),
                                      static_cast<double>(w.height > 0 ? w.height : w.config.height)});
      geometry.min_width = geometry.max_width = static_cast<int>(keep.width);
      geometry.min_height = geometry.max_height = static_cast<int>(keep.height);
      mask |= GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(GTK_WINDOW(w.window), nullptr, mask ? &geometry : nullptr,
                                  static_cast<GdkWindowHints>(mask));
    functions(w);
  }

  // A window made fixed while shown keeps the manager's resize function (a manager may not
  // read it again, and would then refuse the window's own later resizes): its hints hold it.
  void functions(Win& w) {
    GdkWindow* gdk = gtk_widget_get_window(w.window);
    if (!gdk) return;  // set on realize
    int f = GDK_FUNC_MOVE;
    if (w.resizable || w.config.resizable) f |= GDK_FUNC_RESIZE;
    if (w.config.minimizable) f |= GDK_FUNC_MINIMIZE;
    if (w.maximizable && w.resizable) f |= GDK_FUNC_MAXIMIZE;
    if (w.config.closable) f |= GDK_FUNC_CLOSE;
    gdk_window_set_functions(gdk, static_cast<GdkWMFunction>(f));
  }

  static void on_realize(GtkWidget*, gpointer data) {
    auto* w = static_cast<Win*>(data);
    if (!g_current) return;
    g_current->functions(*w);
    g_current->shape(*w);
  }

  // Without a compositor a window shows only its cut (XShape), or a rounded borderless one
  // its inside of the corners. A window built see-through keeps its whole page while the
  // compositor blends it, and is cut again if the compositor goes.
  void shape(Win& w) {
    if (!gtk_widget_get_realized(w.window)) return;
    const bool composited = gdk_screen_is_composited(gtk_widget_get_screen(w.window));
    if (w.cut && !(w.blended && composited)) {
      cut(w, *w.cut);
      return;
    }
    if (!w.rounded) {
      if (w.shaped) bound(w, nullptr);
      w.shaped = false;
      return;
    }
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(w.window), &width, &height);
    if (width <= 0 || height <= 0) return;
    cut(w, WindowShape{.areas = {RoundedRect{0, 0, static_cast<double>(width), static_cast<double>(height),
                                             w.config.corner_radius}}});
  }

  static void cut(Win& w, const WindowShape& shape) {
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(w.window), &width, &height);
    if (width <= 0 || height <= 0) return;
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A1, width, height);
    cairo_t* cr = cairo_create(mask);
    auto path = [&](const RoundedRect& r) {
      cairo_save(cr);
      cairo_translate(cr, r.x, r.y);
      rounded_path(cr, r.width, r.height, r.radius);
      cairo_restore(cr);
    };
    for (const RoundedRect& area : shape.areas) {
      if (area.width <= 0 || area.height <= 0) continue;
      path(area);
      cairo_fill(cr);
    }
    // The inner rectangle's path inside the outer's, filled even-odd, leaves the band.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    for (const Ring& ring : shape.rings) {
      if (ring.outer.width <= 0 || ring.outer.height <= 0) continue;
      path(ring.outer);
      if (ring.inner.width > 0 && ring.inner.height > 0) path(ring.inner);
      cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_region_t* region = gdk_cairo_region_create_from_surface(mask);
    bound(w, region);
    w.shaped = true;
    cairo_region_destroy(region);
    cairo_surface_destroy(mask);
  }

  // The X window's bounding shape (none: the whole window), set on the server directly: GDK's
  // own shaping of a toplevel goes through its clip region, and a cut set so was seen not to
  // reach the server on a card that had been shown, clicked and hidden before. Set again on
  // every realize, as the X window is new then.
  static void bound(Win& w, const cairo_region_t* region) {
    GdkWindow* gdk = gtk_widget_get_window(w.window);
    if (!gdk || !GDK_IS_X11_WINDOW(gdk)) {
      gtk_widget_shape_combine_region(w.window, const_cast<cairo_region_t*>(region));
      return;
    }
    ::Display* x = GDK_WINDOW_XDISPLAY(gdk);
    const ::Window id = GDK_WINDOW_XID(gdk);
    if (!region) {
      XShapeCombineMask(x, id, ShapeBounding, 0, 0, None, ShapeSet);
      return;
    }
    const int scale = gdk_window_get_scale_factor(gdk);
    std::vector<XRectangle> rects;
    for (int i = 0; i < cairo_region_num_rectangles(region); ++i) {
      cairo_rectangle_int_t r;
      cairo_region_get_rectangle(region, i, &r);
      rects.push_back({static_cast<short>(r.x * scale), static_cast<short>(r.y * scale),
                       static_cast<unsigned short>(r.width * scale), static_cast<unsigned short>(r.height * scale)});
    }
    XShapeCombineRectangles(x, id, ShapeBounding, 0, 0, rects.data(), static_cast<int>(rects.size()), ShapeSet,
                            YXBanded);
  }

  static void rounded_path(cairo_t* cr, double width, double height, double radius) {
    const double r = std::max(0.0, std::min({radius, width / 2, height / 2}));
    cairo_new_sub_path(cr);
    cairo_arc(cr, width - r, r, r, -G_PI / 2, 0);
    cairo_arc(cr, width - r, height - r, r, 0, G_PI / 2);
    cairo_arc(cr, r, height - r, r, G_PI / 2, G_PI);
    cairo_arc(cr, r, r, r, G_PI, 3 * G_PI / 2);
    cairo_close_path(cr);
  }

  // A see-through window paints its background inside its rounded corners itself.
  static gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
    auto* w = static_cast<Win*>(data);
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    if (w->background) {
      const Colour& c = *w->background;
      rounded_path(cr, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget),
                   w->config.corner_radius);
      cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
      cairo_fill(cr);
    }
    cairo_restore(cr);
    return FALSE;
  }

  void paint(Win& w, Colour c, bool with_view) {
    w.background = c;
    std::string css = fmt::format("window {{ background-color: rgba({}, {}, {}, {}); }}", c.red, c.green, c.blue,
                                  c.alpha / 255.0);
    gtk_css_provider_load_from_data(w.css, css.c_str(), -1, nullptr);
    if (with_view) {
      GdkRGBA rgba{c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0};
      webkit_web_view_set_background_color(w.view, &rgba);
    }
    gtk_widget_queue_draw(w.window);
  }

  void centre(Win& w) {
    GdkDisplay* display = gdk_display_get_default();
    GdkWindow* gdk = gtk_widget_get_window(w.window);
    GdkMonitor* m = gdk ? gdk_display_get_monitor_at_window(display, gdk) : gdk_display_get_primary_monitor(display);
    if (!m && gdk_display_get_n_monitors(display) > 0) m = gdk_display_get_monitor(display, 0);
    if (!m) {
      gtk_window_set_position(GTK_WINDOW(w.window), GTK_WIN_POS_CENTER);
      return;
    }
    GdkRectangle g{};
    gdk_monitor_get_geometry(m, &g);
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(w.window), &width, &height);
    gtk_window_move(GTK_WINDOW(w.window), g.x + std::max(0, (g.width - width) / 2),
                    g.y + std::max(0, (g.height - height) / 2));
  }

  bool request(std::string_view label, const WindowRequest& r) {
    Win* w = find(label);
    if (!w) return false;
    GtkWindow* window = GTK_WINDOW(w->window);
    using K = WindowRequest::Kind;
    switch (r.kind) {
      case K::unminimize: gtk_window_deiconify(window); break;
      case K::minimize: gtk_window_iconify(window); break;
      case K::maximize: gtk_window_maximize(window); break;
      case K::unmaximize: gtk_window_unmaximize(window); break;
      case K::full_screen:
        if (r.on)
          gtk_window_fullscreen(window);
        else
          gtk_window_unfullscreen(window);
        break;
      case K::resizable:
        w->resizable = r.on;
        hints(*w, std::nullopt);
        break;
      case K::maximizable:
        w->maximizable = r.on;
        functions(*w);
        break;
      case K::min_size:
        w->min_size = r.size;
        hints(*w, std::nullopt);
        break;
      case K::size:
        w->asked = r.size;
        w->asks_left = 1;
        if (!w->resizable) hints(*w, r.size);
        gtk_window_resize(window, std::max(1, static_cast<int>(r.size.width)), std::max(1, static_cast<int>(r.size.height)));
        break;
      case K::position: gtk_window_move(window, static_cast<int>(r.point.x), static_cast<int>(r.point.y)); break;
      case K::centre: centre(*w); break;
      case K::background: paint(*w, r.colour, r.on); break;
      case K::glide: glide(*w, r); break;
      case K::focus_view: gtk_widget_grab_focus(GTK_WIDGET(w->view)); break;
      case K::present: {
        // Presenting would hand an above-menus window the keyboard: it only comes to the top.
        if (w->config.above_menus) {
          raise(*w);
          break;
        }
        // A timestamp from the server makes the window manager take it for the user's own
        // request, so focus-stealing prevention lets it through.
        GdkWindow* gdk = gtk_widget_get_window(w->window);
        const guint32 now = gdk && GDK_IS_X11_WINDOW(gdk) ? gdk_x11_get_server_time(gdk) : GDK_CURRENT_TIME;
        if (w->shown) gtk_window_present_with_time(window, now);
        break;
      }
      case K::eval: {
        // Only the app's own pages run the app's scripts.
        const char* uri = webkit_web_view_get_uri(w->view);
        if (!of_origin(origin, uri ? uri : "")) return false;
        webkit_web_view_evaluate_javascript(w->view, r.script.data(), static_cast<gssize>(r.script.size()),
                                            nullptr, nullptr, nullptr, nullptr, nullptr);
        break;
      }
      case K::ignore_cursor_events:
        w->ignore_cursor = r.on;
        input_shape(*w);
        break;
      case K::shape:
        w->cut = r.shape;
        shape(*w);
        break;
    }
    return true;
  }

  // Mouse events pass through a window whose input shape is empty. Set on the widget, GTK keeps
  // the shape and sets it again whenever the window is realized anew.
  static void input_shape(Win& w) {
    if (!w.ignore_cursor) {
      gtk_widget_input_shape_combine_region(w.window, nullptr);
      return;
    }
    cairo_region_t* none = cairo_region_create();
    gtk_widget_input_shape_combine_region(w.window, none);
    cairo_region_destroy(none);
  }

  // An override-redirect window is stacked by its own program alone: raised straight on the
  // X server, above every window the manager stacks and every menu opened so far.
  static void raise(Win& w) {
    GdkWindow* gdk = gtk_widget_get_window(w.window);
    if (gdk && w.shown) gdk_window_raise(gdk);
  }

  void send(std::string_view label, std::string text) {
    Win* w = find(label);
    if (!w) return;
    // Events and channel messages are the app's pages' alone.
    const char* uri = webkit_web_view_get_uri(w->view);
    if (!of_origin(origin, uri ? uri : "")) return;
    GVariantDict args;
    g_variant_dict_init(&args, nullptr);
    g_variant_dict_insert(&args, "message", "s", text.c_str());
    webkit_web_view_call_async_javascript_function(w->view, kReceive, -1, g_variant_dict_end(&args), nullptr,
                                                   nullptr, nullptr, nullptr, nullptr);
  }

  // ---- Menus ----

  struct Chosen {
    Impl* impl;
    std::string label;
    std::string id;
    MenuRole role;
  };

  static void on_item(GtkMenuItem*, gpointer data) {
    auto* c = static_cast<Chosen*>(data);
    if (c->role == MenuRole::none)
      c->impl->owner.deliver_menu_event(c->id);
    else
      c->impl->act(c->label, c->role);
  }

  void act(const std::string& label, MenuRole role) {
    Win* w = find(label);
    if (const char* command = editing_command(role)) {
      if (w) webkit_web_view_execute_editing_command(w->view, command);
      return;
    }
    switch (role) {
      case MenuRole::about: {
        GtkWidget* about = gtk_about_dialog_new();
        gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(about), owner.context().product_name.c_str());
        gtk_about_dialog_set_version(GTK_ABOUT_DIALOG(about), owner.context().version.c_str());
        if (w) gtk_window_set_transient_for(GTK_WINDOW(about), GTK_WINDOW(w->window));
        gtk_dialog_run(GTK_DIALOG(about));
        gtk_widget_destroy(about);
        break;
      }
      case MenuRole::hide:
        for (auto& l : owner.window_labels()) owner.set_visible(l, false);
        break;
      case MenuRole::minimize:
        if (w) gtk_window_iconify(GTK_WINDOW(w->window));
        break;
      case MenuRole::zoom:
        if (w) {
          if (gtk_window_is_maximized(GTK_WINDOW(w->window)))
            gtk_window_unmaximize(GTK_WINDOW(w->window));
          else
            gtk_window_maximize(GTK_WINDOW(w->window));
        }
        break;
      case MenuRole::close_window:
        if (w) owner.request_close(label);
        break;
      case MenuRole::bring_all_to_front:
        // Presenting an above-menus window would hand it the keyboard.
        for (auto& [l, other] : windows)
          if (other->shown && !other->config.above_menus) gtk_window_present(GTK_WINDOW(other->window));
        break;
      default:
        break;
    }
  }

  struct WindowList {
    Impl* impl;
    std::string label;
    GtkWidget* menu;
    std::vector<GtkWidget*> added;
  };

  // The window menu lists the visible windows each time it opens.
  static void on_window_menu(GtkWidget*, gpointer data) {
    auto* list = static_cast<WindowList*>(data);
    for (GtkWidget* item : list->added) gtk_widget_destroy(item);
    list->added.clear();
    auto add = [&](GtkWidget* item) {
      gtk_menu_shell_append(GTK_MENU_SHELL(list->menu), item);
      gtk_widget_show(item);
      list->added.push_back(item);
    };
    std::vector<std::pair<std::string, std::string>> shown;
    for (auto& [label, w] : list->impl->windows)
      if (w->shown && !w->config.skip_taskbar)
        shown.emplace_back(label, gtk_window_get_title(GTK_WINDOW(w->window)) ?: "");
    if (shown.empty()) return;
    add(gtk_separator_menu_item_new());
    for (auto& [label, title] : shown) {
      GtkWidget* item = gtk_menu_item_new_with_label(title.c_str());
      auto* target = new std::pair<Impl*, std::string>(list->impl, label);
      g_signal_connect_data(
          item, "activate", G_CALLBACK((+[](GtkMenuItem*, gpointer p) {
            auto* t = static_cast<std::pair<Impl*, std::string>*>(p);
            t->first->owner.set_focus(t->second);
          })),
          target, [](gpointer p, GClosure*) { delete static_cast<std::pair<Impl*, std::string>*>(p); },
          GConnectFlags(0));
      add(item);
    }
  }

  GtkWidget* menu_item(Win& w, const MenuItem& m) {
    if (m.separator) return gtk_separator_menu_item_new();
    std::string text = m.text.empty() ? default_text(m.role) : m.text;
    GtkWidget* item = m.checked ? gtk_check_menu_item_new_with_label(text.c_str())
                                : gtk_menu_item_new_with_label(text.c_str());
    // Ticked before the handler is connected: setting it activates the item.
    if (m.checked) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), *m.checked);
    gtk_widget_set_sensitive(item, m.enabled);
    if (!m.items.empty()) {
      GtkWidget* sub = gtk_menu_new();
      gtk_menu_set_accel_group(GTK_MENU(sub), w.accel);
      for (auto& child : m.items) gtk_menu_shell_append(GTK_MENU_SHELL(sub), menu_item(w, child));
      if (m.id == WINDOW_MENU_ID) {
        auto* list = new WindowList{this, w.label, sub, {}};
        g_signal_connect_data(sub, "show", G_CALLBACK(on_window_menu), list,
                              [](gpointer p, GClosure*) { delete static_cast<WindowList*>(p); }, GConnectFlags(0));
      }
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), sub);
      return item;
    }
    if (!m.accelerator.empty()) {
      guint key = 0;
      GdkModifierType mods{};
      if (auto gtk = gtk_accelerator(m.accelerator)) gtk_accelerator_parse(gtk->c_str(), &key, &mods);
      if (key) gtk_widget_add_accelerator(item, "activate", w.accel, key, mods, GTK_ACCEL_VISIBLE);
    }
    auto* chosen = new Chosen{this, w.label, m.id, m.role};
    g_signal_connect_data(item, "activate", G_CALLBACK(on_item), chosen,
                          [](gpointer p, GClosure*) { delete static_cast<Chosen*>(p); }, GConnectFlags(0));
    return item;
  }

  void build_menubar(Win& w, const Menu& menu) {
    if (!w.config.decorations) return;
    if (w.menubar) {
      gtk_widget_destroy(w.menubar);
      w.menubar = nullptr;
      gtk_window_remove_accel_group(GTK_WINDOW(w.window), w.accel);
      g_object_unref(w.accel);
      w.accel = gtk_accel_group_new();
      gtk_window_add_accel_group(GTK_WINDOW(w.window), w.accel);
    }
    if (menu.empty()) return;
    w.menubar = gtk_menu_bar_new();
    for (auto& m : menu) gtk_menu_shell_append(GTK_MENU_SHELL(w.menubar), menu_item(w, m));
    gtk_box_pack_start(GTK_BOX(w.box), w.menubar, FALSE, FALSE, 0);
    gtk_widget_show_all(w.menubar);
  }
};

std::shared_ptr<Desktop> Desktop::make(Options options) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return nullptr;
  if (!g_get_prgname() && !options.arguments.empty())
    g_set_prgname(std::filesystem::path(options.arguments[0]).filename().c_str());
  // The threads GTK starts while it opens the display keep the exit signals blocked, whether
  // the desktop or the headless shell (which takes them on a thread of its own) runs then.
  sigset_t exit_signals;
  sigemptyset(&exit_signals);
  sigaddset(&exit_signals, SIGINT);
  sigaddset(&exit_signals, SIGTERM);
  if (options.exit_on_signals) pthread_sigmask(SIG_BLOCK, &exit_signals, nullptr);
  if (!gtk_init_check(nullptr, nullptr)) return nullptr;
  if (options.exit_on_signals) pthread_sigmask(SIG_UNBLOCK, &exit_signals, nullptr);
  auto desktop = std::make_shared<Desktop>(std::move(options));
  tray::tray_seam().install(make_desktop_tray());
  dialog::dialog_seam().install(make_desktop_dialog());
  opener::opener_seam().install(make_desktop_opener());
  // On a Wayland session no key is grabbed for the whole desktop: the grabs stay in memory.
  if (auto keys = make_desktop_global_shortcut()) global_shortcut::global_shortcut_seam().install(std::move(keys));
  return desktop;
}

namespace {

// GTK ends the process the moment the display goes away. The app first hears of it, and of
// the exit, so that what it holds reaches the disk; a second loss on the way ends it at once.
int on_display_lost(::Display*) {
  static std::atomic<bool> told{false};
  if (told.exchange(true) || g_current == nullptr) _exit(1);
  base::log::error("the display went away");
  g_current->owner.deliver_run_event(RunEvent{RunEvent::Kind::display_lost, {}, 1});
  g_current->owner.deliver_run_event(RunEvent{RunEvent::Kind::exit, {}, 1});
  _exit(1);
}

}  // namespace

Desktop::Desktop(Options options) : Backend(options), impl_(std::make_unique<Impl>(*this, options)) {
  g_current = impl_.get();
  if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) XSetIOErrorHandler(on_display_lost);
  // Installed now, so a signal before the loop runs still ends it cleanly once it does.
  if (impl_->exit_on_signals) {
    for (int sig : {SIGINT, SIGTERM})
      impl_->signal_sources.push_back(g_unix_signal_add(
          sig,
          [](gpointer data) -> gboolean {
            static_cast<Desktop*>(data)->request_exit(0, false);
            return G_SOURCE_CONTINUE;
          },
          this));
  }
}

Desktop::~Desktop() {
  for (guint s : impl_->signal_sources) g_source_remove(s);
}

bool Desktop::run_loop_impl() {
  gtk_main();
  return true;
}

bool Desktop::post_impl(std::function<void()> task) { return impl_->post(std::move(task)); }

void Desktop::stop_loop_impl() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopped = true;
    dropped.swap(impl_->queue);
  }
  if (gtk_main_level() > 0) gtk_main_quit();
}

std::expected<void, std::string> Desktop::create_window_impl(const WindowConfig& config) {
  if (is_main_thread()) return impl_->create(config);
  // From another thread the window is made on the main thread, after this answers.
  impl_->post([this, config] {
    if (auto made = impl_->create(config); !made) base::log::error("{}", made.error());
    impl_->apply(config.label);
  });
  return {};
}

void Desktop::window_changed_impl(std::string_view label) {
  impl_->on_main([this, label = std::string(label)] { impl_->apply(label); });
}

void Desktop::destroy_window_impl(std::string_view label) {
  impl_->on_main([this, label = std::string(label)] { impl_->destroy(label); });
}

void Desktop::event_impl(std::string_view label, std::string_view event, const Json& payload) {
  std::string text = json_text(Json{{"event", std::string(event)}, {"payload", payload}});
  impl_->on_main([this, label = std::string(label), text = std::move(text)]() mutable {
    impl_->send(label, std::move(text));
  });
}

void Desktop::channel_impl(std::string_view label, std::uint64_t id, const Json& message) {
  std::string text = json_text(Json{{"channel", id}, {"message", message}});
  impl_->on_main([this, label = std::string(label), text = std::move(text)]() mutable {
    impl_->send(label, std::move(text));
  });
}

void Desktop::theme_impl(std::optional<Theme> theme) {
  impl_->on_main([theme] {
    GtkSettings* settings = gtk_settings_get_default();
    if (theme)
      g_object_set(settings, "gtk-application-prefer-dark-theme", *theme == Theme::dark, nullptr);
    else
      gtk_settings_reset_property(settings, "gtk-application-prefer-dark-theme");
  });
}

void Desktop::menu_impl(const Menu& menu) {
  impl_->on_main([this, menu] {
    for (auto& [label, w] : impl_->windows) impl_->build_menubar(*w, menu);
  });
}

bool Desktop::active_impl() const {
  for (auto& [label, w] : impl_->windows)
    if (w->focused) return true;
  return false;
}

bool Desktop::key_window_impl() const { return active_impl(); }

// GTK's own focus of the window, read where GTK runs; elsewhere what the shell last asked.
bool Desktop::key_impl(std::string_view label) const {
  if (!is_main_thread()) return Backend::key_impl(label);
  Impl::Win* w = impl_->find(label);
  return w && w->shown && w->focused;
}

bool Desktop::minimized_impl(std::string_view label) const {
  std::lock_guard lock(impl_->seen_mutex);
  auto it = impl_->seen.find(label);
  return it != impl_->seen.end() && it->second.minimized;
}

std::optional<WindowPlace> Desktop::place_impl(std::string_view label) const {
  std::lock_guard lock(impl_->seen_mutex);
  auto it = impl_->seen.find(label);
  if (it == impl_->seen.end()) return std::nullopt;
  return it->second.place;
}

// The X11 window id; asked on the main thread only (the shell's window handle sees to it).
std::optional<std::uint64_t> Desktop::native_number_impl(std::string_view label) const {
  if (!is_main_thread()) return std::nullopt;
  Impl::Win* w = impl_->find(label);
  if (!w) return std::nullopt;
  GdkWindow* gdk = gtk_widget_get_window(w->window);
  if (gdk == nullptr || !GDK_IS_X11_WINDOW(gdk)) return std::nullopt;
  return static_cast<std::uint64_t>(gdk_x11_window_get_xid(gdk));
}

void Desktop::activate_impl(bool active) {
  if (!active) return;  // X11 has no hand-back of the activation
  impl_->on_main([this] {
    for (auto& [label, w] : impl_->windows)
      if (w->shown && !w->config.above_menus) {
        gtk_window_present(GTK_WINDOW(w->window));
        return;
      }
  });
}

bool Desktop::request_impl(std::string_view label, const WindowRequest& request) {
  if (is_main_thread()) return impl_->request(label, request);
  return impl_->post([this, label = std::string(label), request] { impl_->request(label, request); });
}

void Desktop::raise_impl(std::string_view label) {
  impl_->on_main([this, label = std::string(label)] {
    if (Impl::Win* w = impl_->find(label)) Impl::raise(*w);
  });
}

std::optional<bool> Desktop::maximized_impl(std::string_view label) const {
  std::lock_guard lock(impl_->seen_mutex);
  auto it = impl_->seen.find(label);
  return it != impl_->seen.end() && it->second.maximized;
}

std::optional<bool> Desktop::full_screen_impl(std::string_view label) const {
  std::lock_guard lock(impl_->seen_mutex);
  auto it = impl_->seen.find(label);
  return it != impl_->seen.end() && it->second.full_screen;
}

std::optional<Size> Desktop::inner_size_impl(std::string_view label) const {
  std::lock_guard lock(impl_->seen_mutex);
  auto it = impl_->seen.find(label);
  if (it == impl_->seen.end()) return std::nullopt;
  return it->second.inner;
}

std::optional<Theme> Desktop::window_theme_impl(std::string_view label) const {
  (void)label;
  std::lock_guard lock(impl_->seen_mutex);
  return impl_->last_theme;
}

std::vector<Display> Desktop::displays_impl() const {
  if (is_main_thread()) return impl_->read_screens();
  std::lock_guard lock(impl_->seen_mutex);
  return impl_->screens;
}

// GTK's "gtk-enable-animations" off is the desktop's ask for less motion; read on the main
// thread only, where GTK may be touched.
bool Desktop::reduce_motion_impl() const {
  if (!is_main_thread()) return false;
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return false;
  gboolean animations = TRUE;
  g_object_get(settings, "gtk-enable-animations", &animations, nullptr);
  return !animations;
}

std::optional<Point> Desktop::pointer_impl() const {
  if (!is_main_thread()) {
    std::lock_guard lock(impl_->pointer_mutex);
    if (!impl_->pointer_tried && !impl_->x_display.empty()) {
      impl_->pointer_tried = true;
      xcb_connection_t* c = xcb_connect(impl_->x_display.c_str(), nullptr);
      if (xcb_connection_has_error(c) == 0)
        impl_->pointer_link = c;
      else
        xcb_disconnect(c);
    }
    xcb_connection_t* c = impl_->pointer_link;
    if (!c) return std::nullopt;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    auto* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), nullptr);
    if (!reply) return std::nullopt;
    // The root's coordinates are the device pixels of the global space.
    const Point at{double(reply->root_x), double(reply->root_y)};
    std::free(reply);
    return at;
  }
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return std::nullopt;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  GdkMonitor* m = gdk_display_get_monitor_at_point(display, x, y);
  const double scale = m ? std::max(1, gdk_monitor_get_scale_factor(m)) : 1;
  return Point{x * scale, y * scale};
}

void* desktop_window_of(std::string_view label) {
  if (!g_current) return nullptr;
  Desktop::Impl::Win* w = g_current->find(label);
  return w ? w->window : nullptr;
}

}  // namespace shell::platform
