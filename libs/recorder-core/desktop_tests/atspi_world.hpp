#pragma once
// For the accessibility tests and benchmark: a virtual display with a window manager, the
// accessibility bus and a small GTK window on it, started once per program inside the session
// bus that `shell::testing::in_own_session` gives it.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "recorder_core/capture/element/platform/atspi.hpp"
#include "webdriver.hpp"

namespace recorder_core::capture::element::platform::testing {

using shell::testing::Child;
using namespace std::chrono_literals;

struct Place {
  double x = 0, y = 0, width = 0, height = 0;
  double cx() const { return x + width / 2; }
  double cy() const { return y + height / 2; }
};

// Waits for `ready` to hold, checking every 50 ms for up to 15 s (stretched by the tests'
// patience).
template <class F>
inline bool eventually(F ready) {
  return shell::testing::within(15s, ready);
}

// One test window, running: its pid and where each control sits on screen.
struct Opened {
  Child child;
  std::int32_t pid = 0;
  std::map<std::string, Place> places;
};

// Starts a test program and waits for it to report its `controls` places.
inline std::expected<Opened, std::string> open_program(const std::string& program, std::size_t controls) {
  int fds[2];
  if (pipe(fds) != 0) return std::unexpected("no pipe");
  auto started = Child::spawn({program, std::to_string(fds[1])}, fds[1]);
  close(fds[1]);
  if (!started) {
    close(fds[0]);
    return std::unexpected(started.error());
  }
  Opened opened{std::move(*started), 0, {}};
  std::string said;
  pollfd p{fds[0], POLLIN, 0};
  while (said.find("ready\n") == std::string::npos && poll(&p, 1, 20000) == 1) {
    char buf[256];
    auto n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    said.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  std::istringstream lines(said);
  std::string what;
  while (lines >> what) {
    if (what == "ready") break;
    if (what == "pid") {
      lines >> opened.pid;
      continue;
    }
    Place place;
    lines >> place.x >> place.y >> place.width >> place.height;
    opened.places[what] = place;
  }
  if (opened.pid == 0 || opened.places.size() < controls) {
    return std::unexpected("the window did not report its controls: " + said);
  }
  return opened;
}

// Starts a test window and waits for it to report its controls.
inline std::expected<Opened, std::string> open_window() { return open_program(ORLUMO_ATSPI_WINDOW, 6); }

// The display, the bus and the window, started once for every test.
class World {
 public:
  // Ended at exit, the window first and the display last.
  static World* get() {
    static World world;
    static std::once_flag started;
    std::call_once(started, [] { world.start(); });
    return &world;
  }
  ~World() {
    desk.reset();
    app.reset();
  }
  std::string skip_reason;
  std::string failure;
  std::shared_ptr<AtspiDesk> desk;
  std::optional<Child> app;
  std::int32_t pid = 0;
  std::map<std::string, Place> places;
  bool was_enabled = true;

 private:
  void start() {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
      skip_reason = "no session bus (dbus-run-session did not start)";
      return;
    }
    auto display = shell::testing::start_xvfb();
    if (!display) {
      skip_reason = "no virtual display: " + display.error();
      return;
    }
    setenv("DISPLAY", display->display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("NO_AT_BRIDGE");
    unsetenv("AT_SPI_BUS_ADDRESS");
    setenv("GDK_BACKEND", "x11", 1);
    setenv("GTK_USE_PORTAL", "0", 1);
    xvfb_.emplace(std::move(display->server));
    if (auto wm = Child::spawn({"openbox"})) wm_.emplace(std::move(*wm));
    auto launcher = shell::testing::start_accessibility_bus();
    if (!launcher) {
      skip_reason = "the accessibility bus cannot start: " + launcher.error();
      return;
    }
    launcher_.emplace(std::move(*launcher));
    if (!eventually([] { return accessibility_enabled().has_value(); })) {
      skip_reason = "the accessibility bus did not answer";
      return;
    }
    was_enabled = *accessibility_enabled();
    // The switch's first change starts the settings service behind the launcher, which on a
    // loaded machine takes longer than one call waits: start it here, not inside a test.
    if (!eventually([] { return enable_accessibility(false); }) || !eventually([] { return enable_accessibility(true); })) {
      failure = "the accessibility switch could not be set";
      return;
    }
    if (!eventually([&] { return (desk = AtspiDesk::open()) != nullptr; })) {
      skip_reason = "the accessibility registry did not answer";
      return;
    }

    auto opened = open_window();
    if (!opened) {
      failure = opened.error();
      return;
    }
    app.emplace(std::move(opened->child));
    pid = opened->pid;
    places = std::move(opened->places);
    desk->pid_at([pid = pid](double, double) { return std::optional<std::int32_t>(pid); });
    if (!eventually([&] { return desk->application(pid).has_value(); }))
      failure = "the window never joined the bus";
  }

  std::optional<Child> xvfb_, wm_, launcher_;
};

}  // namespace recorder_core::capture::element::platform::testing
