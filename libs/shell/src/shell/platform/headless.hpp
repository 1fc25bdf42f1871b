#pragma once
// The headless backend: the whole shell in memory, nothing drawn. It runs the real program
// (a blocking loop that ends on exit) and lets a test act as the platform and as a page.
#include <condition_variable>
#include <deque>
#include <map>

#include "shell/backend.hpp"

namespace shell::platform {

class Headless : public Backend {
 public:
  struct Options : Backend::Options {
    // Blocking: `run` waits for work until exit. Driven (tests): `run` does the work queued so
    // far and returns; the test then calls `pump`.
    bool blocking = false;
    // SIGINT and SIGTERM ask the loop to exit (the program's own loop, never tests).
    bool exit_on_signals = false;
  };
  static std::shared_ptr<Headless> make(Options options);
  explicit Headless(Options options);

  // ---- The platform's side ----
  void pump();  // runs every queued task, main thread
  std::size_t queued() const;
  // Waits (in real time, at most `limit`) until at least `n` tasks are queued.
  bool wait_for_queued(std::size_t n, std::chrono::milliseconds limit);
  void set_active(bool active);
  void set_key_window(bool key);
  void fail_window(std::string label, std::string error);  // its next build fails
  void fire_window_event(std::string_view label, WindowEvent event) { deliver_window_event(label, event); }
  void fire_run_event(const RunEvent& event) { deliver_run_event(event); }
  void click_menu(std::string_view id) { deliver_menu_event(id); }
  std::vector<std::string> created_windows() const;  // in the order they were built
  // A built window lies at (0, 0) at its configured size, scale 1, numbered in build order
  // from 1; none: the platform cannot say.
  void set_window_place(std::string_view label, std::optional<WindowPlace> place);
  void set_minimized(std::string_view label, bool minimized);
  void set_maximized(std::string_view label, bool maximized);
  void set_full_screen(std::string_view label, bool full_screen);
  void set_window_number(std::string_view label, std::optional<std::uint64_t> number);
  int deactivations() const;

  // What the window's requests did, as the window system would keep it.
  struct Native {
    std::optional<WindowPlace> place;  // physical pixels
    bool minimized = false;
    bool maximized = false;
    bool full_screen = false;
    bool resizable = true;
    bool maximizable = true;
    Size min_size;
    std::optional<Colour> background;
    std::optional<Colour> view_background;
    std::optional<std::uint64_t> number;
    bool ignore_cursor_events = false;  // mouse events go through to what lies beneath
    std::optional<WindowShape> shape;   // none: the whole window shows
  };
  std::optional<Native> native(std::string_view label) const;
  // Every request in the order made: "<label> <request>" ("main size 360x300", "main show",
  // "card eval f()"), "<label> raise" when an above-menus window is put back on top (after it
  // was shown or placed), and "policy regular" for the activation policy.
  std::vector<std::string> requests() const;
  void clear_requests();
  // The window's requests fail (nothing is done, nothing logged) and its questions answer
  // nothing while `failing` holds.
  void fail_requests(std::string_view label, bool failing);
  void fail_questions(std::string_view label, bool failing);
  // Screens (primary first) and the pointer, device pixels; one 1920 x 1080 display at first.
  void set_displays(std::vector<Display> displays);
  void set_pointer(std::optional<Point> pointer);
  // The system's theme, which windows follow while the application sets none.
  void set_system_theme(Theme theme);
  // Leaving full screen ends at once (heard as left_full_screen on the loop) unless held; a
  // held end comes with end_full_screen.
  void hold_full_screen_end(bool held);
  void end_full_screen(std::string_view label);
  // The system's reduce-motion setting; off at first. A glide lands at its end frame at once.
  void set_reduce_motion(bool on);

  // ---- A page's side ----
  class Call {
   public:
    std::optional<Answer> answer() const;

   private:
    friend class Headless;
    mutable std::mutex mutex_;
    std::optional<Answer> value_;
  };
  std::shared_ptr<Call> invoke(std::string_view label, std::string command, std::variant<Json, Bytes> body);
  // The same with the arguments as the page's JSON text.
  std::shared_ptr<Call> invoke_text(std::string_view label, std::string command, std::string_view arguments);
  std::optional<Response> fetch(std::string_view label, std::string url);

  struct Received {
    std::string event;
    Json payload;
  };
  std::vector<Received> events_of(std::string_view label) const;
  std::vector<Json> channel_messages(std::string_view label, std::uint64_t id) const;

 protected:
  bool run_loop_impl() override;
  bool post_impl(std::function<void()> task) override;
  void stop_loop_impl() override;
  std::expected<void, std::string> create_window_impl(const WindowConfig& config) override;
  void destroy_window_impl(std::string_view label) override;
  void event_impl(std::string_view label, std::string_view event, const Json& payload) override;
  void channel_impl(std::string_view label, std::uint64_t id, const Json& message) override;
  bool minimized_impl(std::string_view label) const override;
  std::optional<WindowPlace> place_impl(std::string_view label) const override;
  std::optional<std::uint64_t> native_number_impl(std::string_view label) const override;
  bool active_impl() const override;
  bool key_window_impl() const override;
  void activate_impl(bool active) override;
  bool request_impl(std::string_view label, const WindowRequest& request) override;
  void raise_impl(std::string_view label) override;
  void asked_impl(std::string_view label, std::string_view what) override;
  void activation_policy_impl(ActivationPolicy policy) override;
  void theme_impl(std::optional<Theme> theme) override;
  std::optional<bool> maximized_impl(std::string_view label) const override;
  std::optional<bool> full_screen_impl(std::string_view label) const override;
  std::optional<Size> inner_size_impl(std::string_view label) const override;
  std::optional<Theme> window_theme_impl(std::string_view label) const override;
  std::vector<Display> displays_impl() const override;
  std::optional<Point> pointer_impl() const override;
  bool reduce_motion_impl() const override;

 private:
  Theme effective_theme() const;  // mutex_ held
  bool blocking_;
  bool exit_on_signals_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool stopped_ = false;
  bool active_ = false;
  bool key_window_ = false;
  int deactivations_ = 0;
  std::map<std::string, std::string, std::less<>> failing_;
  std::vector<std::string> created_;
  std::map<std::string, Native, std::less<>> natives_;
  std::vector<std::string> requests_;
  std::map<std::string, bool, std::less<>> failing_requests_;
  std::map<std::string, bool, std::less<>> failing_questions_;
  std::vector<Display> displays_{Display{"Headless-1", {0, 0}, {1920, 1080}, {0, 0}, {1920, 1050}, 1}};
  std::optional<Point> pointer_;
  Theme system_theme_ = Theme::light;
  std::optional<Theme> app_theme_;
  bool hold_full_screen_end_ = false;
  bool reduce_motion_ = false;
  std::uint64_t next_number_ = 1;
  std::map<std::string, std::vector<Received>, std::less<>> events_;
  std::map<std::pair<std::string, std::uint64_t>, std::vector<Json>> channels_;
};

}  // namespace shell::platform
