#pragma once
// The X11 window server: one xcb connection, safe to share between threads, and the windows on
// screen read from the root's stacking order. The other X11 backends build on this one.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recorder_core/capture/windows/platform.hpp"

struct xcb_connection_t;

namespace recorder_core::capture::windows::platform::x11 {

// The layers windows are put at by their type.
inline constexpr std::int64_t kMenuLayer = 101;
inline constexpr std::int64_t kDockLayer = 20;

struct Window {
  std::uint32_t number = 0;  // the client window: the id its own program knows
  std::uint32_t frame = 0;   // the root's child that holds it (the manager's frame, or itself)
  std::int64_t pid = 0;      // 0: unknown
  std::int64_t layer = 0;
  double x = 0, y = 0, width = 0, height = 0;  // the frame's rectangle on the root
  double alpha = 1;
  std::optional<std::string> name;
  bool normal = false;  // a top level of the normal or dialog type, not override-redirect
  std::optional<std::string> wm_class;  // the class part of WM_CLASS
  std::optional<std::string> gtk_application_id;
};

class Connection {
 public:
  // None when no X display answers (`display` null: $DISPLAY).
  static std::shared_ptr<Connection> open(const char* display = nullptr);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  xcb_connection_t* xcb() const;
  std::uint32_t root() const;
  std::uint32_t atom(std::string_view name) const;
  // False once the server connection is lost.
  bool alive() const;

  // The windows on screen, front to back, the desktop left out; none when the server fails.
  // Taken once per shared listing on the calling thread.
  std::optional<std::vector<Window>> on_screen() const;
  // The window with that client (or frame) number, on screen or not.
  std::optional<Window> described(std::uint32_t number) const;
  // The client of _NET_ACTIVE_WINDOW.
  std::optional<std::uint32_t> active_window() const;
  // The client window under the root point, front-most first.
  std::optional<Window> at(double x, double y) const;

 private:
  std::optional<std::vector<Window>> listing() const;
  struct Impl;
  explicit Connection(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The window list entry of a window.
Entry entry_of(const Window& window);

std::shared_ptr<WindowServer> make_server(std::shared_ptr<Connection> connection);

}  // namespace recorder_core::capture::windows::platform::x11
