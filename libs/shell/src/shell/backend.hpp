#pragma once
// The shell's one base class: the logic every backend shares (windows by label, events, invoke
// routing, schemes, run-event order) with the platform's part behind protected hooks. One
// backend per file in platform/.
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "shell/app.hpp"

namespace shell {

// A window request beyond showing, hiding and focusing.
struct WindowRequest {
  enum class Kind {
    unminimize,
    minimize,
    maximize,
    unmaximize,
    full_screen,
    resizable,
    maximizable,
    min_size,
    size,
    position,
    centre,
    background,
    glide,
    focus_view,  // the keyboard to the window's page
    present,     // in front with the keyboard, even while another application is active
    eval,        // `script` run in the window's page
    ignore_cursor_events,
    shape
  };
  Kind kind = Kind::centre;
  bool on = false;  // full_screen, resizable, maximizable, ignore_cursor_events; background: with the view
  Size size;        // min_size, size (points)
  Point point;      // position (points)
  Colour colour;    // background
  double seconds = 0;  // glide, to `point` and `size`
  std::string script;  // eval
  std::optional<WindowShape> shape;  // shape; none: the whole window
};
// "size 360x300", "position 10,20", "full_screen off", "eval <script>",
// "shape 0,0 10x10 r2; ring 0,0 9x9 r3 - 1,1 7x7 r2", "shape whole", ...: how request logs spell one.
std::string describe(const WindowRequest& request);

class Backend : public std::enable_shared_from_this<Backend> {
 public:
  struct Options {
    std::vector<std::string> arguments;  // the process's, program path first
    std::string working_dir;
    std::optional<std::filesystem::path> data_dir;  // injected; none: no data folder
  };

  explicit Backend(Options options);
  virtual ~Backend();
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  // ---- Called through App and Window ----
  bool is_main_thread() const;
  bool post(std::function<void(App&)> task);
  std::optional<Outcome> run(RunEventFn on_event);
  std::optional<Outcome> outcome() const;
  void request_exit(int code, bool restart);

  std::expected<void, std::string> build_window(const WindowConfig& config);
  bool has_window(std::string_view label) const;
  std::vector<std::string> window_labels() const;
  std::optional<WindowConfig> window_config(std::string_view label) const;
  bool set_visible(std::string_view label, bool visible);
  bool set_focus(std::string_view label);
  bool request_close(std::string_view label);
  bool is_visible(std::string_view label) const;
  bool is_focused(std::string_view label) const;
  bool is_key(std::string_view label) const { return has_window(label) && key_impl(label); }
  bool is_minimized(std::string_view label) const;
  std::optional<WindowPlace> window_place(std::string_view label) const;
  std::optional<std::uint64_t> native_window_number(std::string_view label) const;
  bool request(std::string_view label, const WindowRequest& request);
  std::optional<bool> is_maximized(std::string_view label) const;
  std::optional<bool> is_full_screen(std::string_view label) const;
  std::optional<Size> inner_size(std::string_view label) const;
  std::optional<Display> current_display(std::string_view label) const;
  std::optional<Theme> window_theme(std::string_view label) const;
  std::vector<Display> displays() const { return displays_impl(); }
  std::optional<Display> primary_display() const;
  std::optional<Display> display_containing(Point points) const;
  std::optional<Point> pointer() const { return pointer_impl(); }

  void emit(std::optional<std::string_view> label, std::string_view event, const Json& payload);
  std::uint64_t listen(std::string event, std::function<void(const Json&)> listener);
  void unlisten(std::uint64_t id);
  // A listener of one window's events, after the window-event hook; it goes with the window.
  void listen_window(std::string_view label, WindowEventFn listener);
  bool send_channel(std::string_view label, std::uint64_t id, const Json& message);

  void set_activation_policy(ActivationPolicy policy);
  ActivationPolicy activation_policy() const;
  void set_theme(std::optional<Theme> theme);
  std::optional<Theme> theme() const;
  bool is_active() const { return active_impl(); }
  bool has_key_window() const { return key_window_impl(); }
  void activate() { activate_impl(true); }
  void deactivate() { activate_impl(false); }
  void set_menu(Menu menu);
  Menu menu() const;
  bool reduce_motion() const { return reduce_motion_impl(); }

  const std::vector<std::string>& arguments() const { return options_.arguments; }
  const std::string& working_dir() const { return options_.working_dir; }
  std::optional<std::filesystem::path> data_dir() const { return options_.data_dir; }
  const Context& context() const { return context_; }

  void manage(std::type_index type, std::shared_ptr<void> value);
  std::shared_ptr<void> state(std::type_index type) const;

  // ---- Called by a backend when the platform reports something ----
  // A page's call: the permission check, then the one invoke handler; the shell's own
  // rejection texts when neither takes it.
  void deliver_invoke(std::string_view label, std::string command, std::variant<Json, Bytes> body,
                      Responder responder);
  // A page's call with its arguments as JSON text: read strictly (a repeated key is refused,
  // never last-wins) after the permission check; an unreadable body is an argument error.
  void deliver_invoke_text(std::string_view label, std::string command, std::string_view arguments,
                           Responder responder);
  // A custom-scheme request; none when no scheme of that name is registered.
  std::optional<Response> deliver_scheme(const Request& request);
  void deliver_window_event(std::string_view label, const WindowEvent& event);
  void deliver_run_event(const RunEvent& event);
  void deliver_menu_event(std::string_view id);
  // The loop is ready: declared windows, setup, then the ready event. False when start-up
  // stopped (the fatal stop was called).
  bool deliver_ready();

  const std::vector<Plugin>& plugins() const { return plugins_; }
  std::vector<std::string> scheme_names() const;

 protected:
  // Platform hooks.
  virtual bool run_loop_impl() = 0;  // true once the loop has ended; false: it runs on, driven
  virtual bool post_impl(std::function<void()> task) = 0;  // false once ended
  virtual void stop_loop_impl() = 0;
  virtual std::expected<void, std::string> create_window_impl(const WindowConfig& config) = 0;
  virtual void window_changed_impl(std::string_view label) { (void)label; }
  virtual void destroy_window_impl(std::string_view label) { (void)label; }
  virtual void event_impl(std::string_view label, std::string_view event, const Json& payload) = 0;
  virtual void channel_impl(std::string_view label, std::uint64_t id, const Json& message) = 0;
  virtual void activation_policy_impl(ActivationPolicy policy) { (void)policy; }
  virtual void theme_impl(std::optional<Theme> theme) { (void)theme; }
  virtual void menu_impl(const Menu& menu) { (void)menu; }
  // What the platform knows of a window's place; a backend that cannot say answers none.
  virtual bool minimized_impl(std::string_view label) const {
    (void)label;
    return false;
  }
  virtual std::optional<WindowPlace> place_impl(std::string_view label) const {
    (void)label;
    return std::nullopt;
  }
  virtual std::optional<std::uint64_t> native_number_impl(std::string_view label) const {
    (void)label;
    return std::nullopt;
  }
  virtual bool request_impl(std::string_view label, const WindowRequest& request) = 0;
  // Puts an above-menus window on top of every other; the shell asks it each time the window
  // is shown or placed.
  virtual void raise_impl(std::string_view label) { (void)label; }
  // Show, hide and focus as asked ("show", "hide", "focus"), for a backend that logs them.
  virtual void asked_impl(std::string_view label, std::string_view what) { (void)label, (void)what; }
  virtual std::optional<bool> maximized_impl(std::string_view label) const = 0;
  virtual std::optional<bool> full_screen_impl(std::string_view label) const = 0;
  virtual std::optional<Size> inner_size_impl(std::string_view label) const = 0;
  // The system's theme as a window sees it (the application's own when one is set).
  virtual std::optional<Theme> window_theme_impl(std::string_view label) const = 0;
  virtual std::vector<Display> displays_impl() const = 0;  // the primary display first
  virtual std::optional<Point> pointer_impl() const = 0;
  virtual bool active_impl() const = 0;
  virtual bool key_window_impl() const = 0;
  // Whether the window itself has the keyboard: by default, the window the shell focused last
  // while the application holds the key window.
  virtual bool key_impl(std::string_view label) const { return is_focused(label) && key_window_impl(); }
  virtual void activate_impl(bool active) = 0;
  virtual bool reduce_motion_impl() const { return false; }

  bool loop_ended() const { return ended_.load(); }
  void mark_ended() { ended_ = true; }

 private:
  friend class Builder;
  struct WindowState {
    WindowConfig config;
    bool visible = false;
    bool focused = false;
  };
  App app();
  void fatal(const std::string& message);

  Options options_;
  Context context_;
  std::thread::id main_thread_;
  std::vector<Plugin> plugins_;
  SetupFn setup_;
  WindowEventFn window_hook_;
  MenuMaker menu_maker_;
  MenuEventFn on_menu_;
  std::vector<std::pair<std::string, SchemeHandler>> schemes_;
  InvokeHandler invoke_;
  PermissionCheck permissions_;
  FatalStop fatal_;
  RunEventFn on_event_;

  mutable std::mutex mutex_;  // windows, listeners, state, settings below
  std::map<std::string, WindowState, std::less<>> windows_;
  std::vector<std::string> window_order_;
  struct Listener {
    std::uint64_t id;
    std::string event;
    std::function<void(const Json&)> fn;
  };
  std::vector<Listener> listeners_;
  std::uint64_t next_listener_ = 1;
  std::map<std::string, std::vector<WindowEventFn>, std::less<>> window_listeners_;
  std::map<std::type_index, std::shared_ptr<void>> state_;
  ActivationPolicy policy_ = ActivationPolicy::regular;
  std::optional<Theme> theme_;
  Menu menu_;

  std::atomic<bool> ended_{false};
  std::atomic<bool> exiting_{false};
  bool stopped_ = false;  // fatal stop during ready
  Outcome outcome_;
};

}  // namespace shell
