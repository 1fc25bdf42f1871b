#pragma once
// The desktop backend: GTK 3 windows, each with a WebKitGTK view loading its page from the
// app's page scheme, the bridge script first in every page, the app's schemes, menus, and the
// tray, file panels and opener of the desktop. Only its own sources see GTK and WebKit.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/accelerator.hpp"
#include "shell/backend.hpp"

namespace shell::platform {

class Desktop : public Backend {
 public:
  struct Options : Backend::Options {
    // SIGINT and SIGTERM ask the loop to exit (the program's own loop, never tests).
    bool exit_on_signals = false;
    // The labels of the windows WebDriver sessions drive: a session starts on the first, and
    // its commands may switch to the others' views. Empty: automation stays off.
    std::vector<std::string> automation;
  };
  // None when there is no display to open.
  static std::shared_ptr<Desktop> make(Options options);
  explicit Desktop(Options options);
  ~Desktop() override;

  // The reserved path of the page scheme that page calls are posted to.
  static constexpr std::string_view kInvokePath = "/__travoline_ipc__/";

  // The bridge as the pages run it: its source called with these settings.
  static std::string bridge_script(std::string_view page_scheme);

  struct Impl;

 protected:
  bool run_loop_impl() override;
  bool post_impl(std::function<void()> task) override;
  void stop_loop_impl() override;
  std::expected<void, std::string> create_window_impl(const WindowConfig& config) override;
  void window_changed_impl(std::string_view label) override;
  void destroy_window_impl(std::string_view label) override;
  void event_impl(std::string_view label, std::string_view event, const Json& payload) override;
  void channel_impl(std::string_view label, std::uint64_t id, const Json& message) override;
  void theme_impl(std::optional<Theme> theme) override;
  void menu_impl(const Menu& menu) override;
  bool active_impl() const override;
  bool key_window_impl() const override;
  bool key_impl(std::string_view label) const override;
  bool minimized_impl(std::string_view label) const override;
  std::optional<WindowPlace> place_impl(std::string_view label) const override;
  std::optional<std::uint64_t> native_number_impl(std::string_view label) const override;
  void activate_impl(bool active) override;
  bool request_impl(std::string_view label, const WindowRequest& request) override;
  void raise_impl(std::string_view label) override;
  std::optional<bool> maximized_impl(std::string_view label) const override;
  std::optional<bool> full_screen_impl(std::string_view label) const override;
  std::optional<Size> inner_size_impl(std::string_view label) const override;
  std::optional<Theme> window_theme_impl(std::string_view label) const override;
  std::vector<Display> displays_impl() const override;
  std::optional<Point> pointer_impl() const override;
  bool reduce_motion_impl() const override;

 private:
  friend struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The native window of a label, for the desktop's panels (a GtkWindow*); null when there is
// none or the desktop backend is not running.
void* desktop_window_of(std::string_view label);

// Whether the origin check takes a call: the calling view shows a page of `origin`, and the
// request's Origin, when it sent one, is `origin` too.
bool call_from_origin(std::string_view origin, std::string_view view_uri,
                      std::optional<std::string_view> origin_header);

// Whether `uri` is a page of `origin` ("<page scheme>://localhost").
bool of_origin(std::string_view origin, std::string_view uri);

// What becomes of a navigation (or a new window) a view asks for: a window never leaves the
// app's pages; a user's click on a web or mail link goes to the system's opener instead.
enum class Navigation { load, to_opener, dropped };
Navigation decide_navigation(std::string_view origin, std::string_view uri, bool user_click, bool new_window);

}  // namespace shell::platform

namespace shell::platform {

// The shell's key text as GTK writes an accelerator ("CmdOrCtrl+," -> "<Control>comma"); none,
// with a warning, for text the shell cannot read.
std::optional<std::string> gtk_accelerator(std::string_view text);
// Whether GTK reads that accelerator text as a key.
bool gtk_accepts(std::string_view accelerator);
// The GDK key value (an X keysym) of a chord's key; none for a key GDK has no value for.
std::optional<unsigned> gdk_keyval_of(const accelerator::Accelerator& chord);

}  // namespace shell::platform
