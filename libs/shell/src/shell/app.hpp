#pragma once
// The application shell the core is written against: an application handle over one backend,
// windows by label, run and window events, invoke, schemes, events, channels and menus.
// Every public call delegates to the backend (backend.hpp); each backend is one file in
// platform/.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/clock.hpp"

namespace shell {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;  // an answer whose keys keep their order
using Bytes = std::string;                   // raw bodies: bytes as they came

class Backend;
class App;

enum class ActivationPolicy { regular, accessory };
enum class Theme { light, dark };

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};
struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};
// A window's place and size in points.
struct Frame {
  Point position;
  Size size;
  bool operator==(const Frame&) const = default;
};

// A screen as the window system reports it, in device pixels of the global space (origin at
// the primary display's top left), with its device pixels per point.
struct Display {
  std::string name;
  Point position;
  Size size;
  Point work_position;  // what panels and docks leave free
  Size work_size;
  double scale = 1;
  bool operator==(const Display&) const = default;
};

// A rectangle with round corners, in points from a window's top left.
struct RoundedRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double radius = 0;
  bool operator==(const RoundedRect&) const = default;
};
// The band between two rounded rectangles, `inner` lying within `outer`.
struct Ring {
  RoundedRect outer;
  RoundedRect inner;
  bool operator==(const Ring&) const = default;
};
// What of a window shows where no compositor blends it: its areas and rings, the rest cut away.
struct WindowShape {
  std::vector<RoundedRect> areas;
  std::vector<Ring> rings;
  bool operator==(const WindowShape&) const = default;
};

struct Colour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 255;
  bool operator==(const Colour&) const = default;
};

// A window or panel as the configuration declares it.
struct WindowConfig {
  std::string label;
  std::string page;  // the page the webview loads ("home.html")
  std::string title;
  double width = 800;
  double height = 600;
  bool visible = true;
  bool decorations = true;
  bool focusable = true;  // false: never focused, not even when shown
  double corner_radius = 0;
  bool at_start = true;  // built when the loop is ready
  double min_width = 0;  // points; 0: no minimum
  double min_height = 0;
  bool resizable = true;
  bool minimizable = true;
  bool closable = true;
  bool always_on_top = false;
  bool skip_taskbar = false;  // left out of the taskbar, the pager and the window menu
  bool all_workspaces = false;
  bool transparent = false;  // what the page does not paint shows what lies beneath
  // Above every other window, pop-up menus included: the window manager never frames, moves,
  // focuses or stacks it, so the shell places it itself and puts it back on top whenever it is
  // shown or placed (a menu opened over it meanwhile is covered then). It never takes the
  // keyboard.
  bool above_menus = false;
};

// What a page asks of a custom scheme, and the answer.
struct Request {
  std::string url;
  std::string method = "GET";
  std::vector<std::pair<std::string, std::string>> headers;
  Bytes body;
  std::string window;  // the calling window's label
};

struct Response {
  std::uint16_t status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  Bytes body;
};

using SchemeHandler = std::function<Response(App&, const Request&)>;

// One answer of an invoke: JSON, raw bytes, a rejection (the body's refusal value or the
// shell's own text, as a JSON string), or JSON whose object keys keep the order they were set in.
struct Rejection {
  Json value;
  bool operator==(const Rejection&) const = default;
};
using Answer = std::variant<Json, Bytes, Rejection, OrderedJson>;

// Answers one call exactly once; later answers are ignored (and say so).
class Responder {
 public:
  explicit Responder(std::function<void(Answer)> deliver);
  bool resolve(Json value);
  bool resolve_bytes(Bytes bytes);
  bool resolve_ordered(OrderedJson value);
  bool reject(Json value);
  bool answered() const;

 private:
  bool answer(Answer a);
  struct State;
  std::shared_ptr<State> state_;
};

// A page callback that native code sends values to, in order.
class Channel {
 public:
  Channel(std::weak_ptr<Backend> backend, std::string window, std::uint64_t id);
  bool send(const Json& message) const;  // false once the window or the app is gone
  std::uint64_t id() const { return id_; }

 private:
  std::weak_ptr<Backend> backend_;
  std::string window_;
  std::uint64_t id_;
};

// One call of a page.
struct Invocation {
  std::string command;
  std::variant<Json, Bytes> body;
  std::string window;  // calling window's label
  Responder responder;
  std::weak_ptr<Backend> backend;

  const Json* args() const { return std::get_if<Json>(&body); }
  const Bytes* raw() const { return std::get_if<Bytes>(&body); }
  // The channel a page passed under `key` ({"__channel__": id}); none when absent.
  std::optional<Channel> channel(std::string_view key) const;
};

// True when the call was taken (answered now or later); false for a name it does not know.
using InvokeHandler = std::function<bool(App&, Invocation&)>;

struct RunEvent {
  // display_lost: the window system went away; the process ends right after this and exit.
  enum class Kind { ready, opened, reopen, exit_requested, exit, display_lost, other };
  Kind kind = Kind::other;
  std::vector<std::string> urls;  // opened
  int exit_code = 0;              // exit_requested, exit
};

struct WindowEvent {
  enum class Kind { close_requested, focused, blurred, theme_changed, destroyed, moved, resized, left_full_screen };
  WindowEvent(Kind kind = Kind::focused, std::optional<Theme> theme = std::nullopt)
      : kind(kind), theme(theme) {}
  Kind kind;
  std::optional<Theme> theme;  // theme_changed
  // A close request goes ahead unless a hook prevents it.
  void prevent_close() const { *prevented_ = true; }
  bool close_prevented() const { return *prevented_; }

 private:
  std::shared_ptr<bool> prevented_ = std::make_shared<bool>(false);
};

// The system's standard items, which act by themselves.
enum class MenuRole {
  none,
  about,
  hide,
  undo,
  redo,
  cut,
  copy,
  paste,
  select_all,
  minimize,
  zoom,
  close_window,
  bring_all_to_front
};

// The id that makes a submenu the system's window menu, where the open windows are listed.
inline constexpr std::string_view WINDOW_MENU_ID = "__WINDOW_MENU__";

struct MenuItem {
  std::string id;  // empty for a separator
  std::string text;
  std::string accelerator;  // "CmdOrCtrl+Q"
  bool enabled = true;
  std::vector<MenuItem> items;  // a submenu when not empty
  MenuRole role = MenuRole::none;
  bool separator = false;
  std::optional<bool> checked;  // a check item, ticked or not; none: a plain item
  bool operator==(const MenuItem&) const = default;

  static MenuItem line() {
    MenuItem m;
    m.separator = true;
    return m;
  }
};
using Menu = std::vector<MenuItem>;

// Why building the application did not give a running one.
struct BuildError {
  enum class Kind { failed, delivered_to_running };
  Kind kind = Kind::failed;
  std::string text;
};

// A shell plugin: a name, an optional script run in every page before its own, and hooks.
struct Plugin {
  std::string name;
  std::optional<std::string> init_script;
  std::function<std::expected<void, BuildError>(App&)> on_build;  // in registration order
  std::function<void(App&, const RunEvent&)> on_run_event;        // before the app's callback
  // The plugin's own commands ("plugin:<name>|<op>"), after the permission check; false
  // when the call is not one of them.
  std::function<bool(App&, Invocation&)> on_invoke;
};

// What the application is, as its configuration says.
struct Context {
  std::string product_name;
  std::string identifier;
  std::string version;
  // The scheme of the app's own links ("x-app:"), handed over as opened URLs; none when empty.
  std::string link_scheme;
  Json config = Json::object();
  std::vector<WindowConfig> windows;
  // The embedded pages ("home.html" -> bytes and type); none outside the bundle.
  std::function<std::optional<Response>(std::string_view path)> pages;
  // The scheme the windows load their pages from, at "<scheme>://localhost/<page>".
  std::string page_scheme = "app";
};

// Where a window lies on screen, in physical pixels, with the pixels per point of its screen.
struct WindowPlace {
  double x = 0;  // outer position, top left
  double y = 0;
  double width = 0;  // outer size
  double height = 0;
  double scale = 1;
  bool operator==(const WindowPlace&) const = default;
};

// A window or panel by label. A handle: it stays valid after the window is gone (calls then
// do nothing and answer false).
class Window {
 public:
  Window(std::weak_ptr<Backend> backend, std::string label);
  const std::string& label() const { return label_; }
  bool exists() const;
  bool show() const;
  bool hide() const;
  bool focus() const;
  bool close() const;  // asks to close: the window-event hook may refuse
  bool is_visible() const;
  bool is_focused() const;
  // The window has the keyboard (the key window), as the window system last told it.
  bool is_key() const;
  bool is_minimized() const;
  // Each none when the window is gone or the platform cannot say.
  std::optional<double> scale_factor() const;
  std::optional<std::pair<double, double>> outer_position() const;  // physical pixels
  std::optional<std::pair<double, double>> outer_size() const;      // physical pixels
  // The window server's number of the native window; main thread only, none elsewhere.
  std::optional<std::uint64_t> native_window_number() const;
  // Requests: handled at once on the main thread, queued there from any other; false when the
  // window is gone or the platform refused.
  bool unminimize() const;
  bool minimize() const;
  bool maximize() const;
  bool unmaximize() const;
  bool set_full_screen(bool on) const;
  bool set_resizable(bool on) const;
  bool set_maximizable(bool on) const;
  bool set_min_size(Size points) const;
  bool set_size(Size points) const;
  bool set_position(Point points) const;
  bool centre() const;
  // The window's (and with_view, its page's) background.
  bool set_background(Colour colour, bool with_view) const;
  // Gives the window's page the keyboard.
  bool focus_view() const;
  // Brings the window in front and gives it the keyboard, even while another application is
  // active (a shown window only).
  bool present() const;
  // Moves and sizes the window to `frame` over `seconds`, easing in and out.
  bool glide(Frame frame, double seconds) const;
  // Runs `script` in the window's page; nothing comes back from it.
  bool eval(std::string_view script) const;
  // True: every mouse event goes through the window to what lies beneath it; false: the window
  // takes them again. It holds while the window is hidden and shown again.
  bool set_ignore_cursor_events(bool ignore) const;
  // Where no compositor blends a see-through window, only `shape` of it shows (none: all of
  // it). A blended window keeps its whole page: what the page leaves clear is see-through.
  bool set_shape(std::optional<WindowShape> shape) const;
  // Questions, answered from what the shell last heard of the window, on any thread.
  std::optional<bool> is_maximized() const;
  std::optional<bool> is_full_screen() const;
  std::optional<Size> inner_size() const;  // physical pixels
  std::optional<Display> current_display() const;
  std::optional<Theme> theme() const;
  bool emit(std::string_view event, const Json& payload) const;
  // Hears the window's events, after the application's window-event hook, for as long as the
  // window lives; nothing for a window that is gone.
  void on_window_event(std::function<void(const Window&, const WindowEvent&)> listener) const;
  std::optional<WindowConfig> config() const;
  std::optional<App> app() const;  // none once the app is gone

 private:
  std::weak_ptr<Backend> backend_;
  std::string label_;
};

class WeakApp;

// The application handle, shared by everything that runs inside the loop.
class App {
 public:
  explicit App(std::shared_ptr<Backend> backend);

  // Main thread.
  bool is_main_thread() const;
  // Hands work to the main thread from any thread; false once the loop has ended.
  bool post(std::function<void(App&)> task) const;
  // Runs `task` on the main thread and waits for it until `deadline` on `clock`; runs it
  // at once on the main thread. False when it did not run in time (it may still run later).
  bool run_on_main_and_wait(std::function<void(App&)> task, base::clock::Clock& clock,
                            base::clock::Instant deadline) const;

  // Windows.
  std::expected<Window, std::string> build_window(const WindowConfig& config) const;
  std::optional<Window> window(std::string_view label) const;
  std::vector<Window> windows() const;
  const Context& context() const;

  // Events: to every window and the native listeners, or to one window.
  void emit(std::string_view event, const Json& payload) const;
  void emit_to(std::string_view label, std::string_view event, const Json& payload) const;
  std::uint64_t listen(std::string event, std::function<void(const Json&)> listener) const;
  void unlisten(std::uint64_t id) const;

  // The application as a whole.
  void set_activation_policy(ActivationPolicy policy) const;
  ActivationPolicy activation_policy() const;
  void set_theme(std::optional<Theme> theme) const;
  std::optional<Theme> theme() const;
  bool is_active() const;
  bool has_key_window() const;
  // The screens and the pointer, in device pixels; none or empty when the platform cannot say.
  std::vector<Display> displays() const;
  std::optional<Display> primary_display() const;
  std::optional<Display> display_containing(Point points) const;
  std::optional<Point> pointer() const;
  void activate() const;
  void deactivate() const;  // the application active before gets the activation back
  void exit(int code = 0) const;
  void restart() const;  // exits, then starts the program again
  void set_menu(Menu menu) const;
  Menu menu() const;
  // The system asks for less motion: windows move without animation.
  bool reduce_motion() const;

  // The process's arguments, and the data folder (none when it cannot be determined).
  const std::vector<std::string>& arguments() const;
  std::optional<std::filesystem::path> data_dir() const;

  // State kept by the shell for the life of the app, one value per type.
  template <class T>
  void manage(std::shared_ptr<T> value) const {
    manage_any(typeid(T), std::move(value));
  }
  template <class T>
  std::shared_ptr<T> state() const {
    return std::static_pointer_cast<T>(state_any(typeid(T)));
  }

  WeakApp weak() const;
  Backend& backend() const { return *backend_; }

 private:
  void manage_any(std::type_index type, std::shared_ptr<void> value) const;
  std::shared_ptr<void> state_any(std::type_index type) const;
  std::shared_ptr<Backend> backend_;
};

// A handle that does not keep the app alive (for threads that may outlive it).
class WeakApp {
 public:
  explicit WeakApp(std::weak_ptr<Backend> backend) : backend_(std::move(backend)) {}
  std::optional<App> lock() const;

 private:
  std::weak_ptr<Backend> backend_;
};

// How the loop ended.
struct Outcome {
  int code = 0;
  bool restart = false;
};

using SetupFn = std::function<std::expected<void, std::string>(App&)>;
using RunEventFn = std::function<void(App&, const RunEvent&)>;
using WindowEventFn = std::function<void(const Window&, const WindowEvent&)>;
using MenuMaker = std::function<Menu(App&)>;
using MenuEventFn = std::function<void(App&, std::string_view id)>;
// Whether the window's permissions grant the command; absent grants everything.
using PermissionCheck = std::function<bool(std::string_view window, std::string_view command)>;
// The process stops with this message (a failed setup or a window that cannot be built).
using FatalStop = std::function<void(const std::string& message)>;

// Collects everything before the app exists, then builds it on a backend.
class Builder {
 public:
  Builder& plugin(Plugin plugin);
  Builder& setup(SetupFn setup);
  Builder& on_window_event(WindowEventFn hook);
  Builder& menu(MenuMaker maker, MenuEventFn on_menu);
  Builder& register_uri_scheme(std::string name, SchemeHandler handler);
  Builder& invoke_handler(InvokeHandler handler);
  Builder& permissions(PermissionCheck check);
  Builder& fatal_stop(FatalStop stop);

  // Plugins' on_build run here in registration order.
  std::expected<App, BuildError> build(Context context, std::shared_ptr<Backend> backend);

 private:
  friend class Backend;
  std::vector<Plugin> plugins_;
  SetupFn setup_;
  WindowEventFn window_hook_;
  MenuMaker menu_maker_;
  MenuEventFn on_menu_;
  std::vector<std::pair<std::string, SchemeHandler>> schemes_;
  InvokeHandler invoke_;
  PermissionCheck permissions_;
  FatalStop fatal_;
};

// Runs the loop; `on_event` hears every run event after the plugins. Answers how the loop
// ended, or none while a driven loop (the headless backend's test mode) is still running.
std::optional<Outcome> run(App& app, RunEventFn on_event);

}  // namespace shell
