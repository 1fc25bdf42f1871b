#include "x11_desktop.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <fmt/format.h>

namespace recorder_core::x11_testing {

namespace {

// Whether a window manager says it runs: the root's _NET_SUPPORTING_WM_CHECK is set.
bool manager_runs(const std::string& display) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  bool runs = false;
  if (!xcb_connection_has_error(c)) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const char name[] = "_NET_SUPPORTING_WM_CHECK";
    auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    if (atom) {
      auto* p = xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
      runs = p && xcb_get_property_value_length(p) == 4;
      std::free(p);
    }
    std::free(atom);
  }
  xcb_disconnect(c);
  return runs;
}

}  // namespace

std::expected<X11Desktop*, Unstarted> X11Desktop::get() {
  static std::mutex mutex;
  static std::unique_ptr<X11Desktop> desktop;
  static std::optional<Unstarted> failed;
  std::lock_guard lock(mutex);
  if (desktop) return desktop.get();
  if (failed) return std::unexpected(*failed);
  auto fail = [&](std::string why, bool no_xvfb = false) -> std::expected<X11Desktop*, Unstarted> {
    failed = Unstarted{no_xvfb, std::move(why)};
    return std::unexpected(*failed);
  };
  auto xvfb = shell::testing::start_xvfb("1920x1080x24");
  if (!xvfb) return fail(xvfb.error(), true);
  setenv("DISPLAY", xvfb->display.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  auto config = std::filesystem::temp_directory_path() / fmt::format("orlumo-x11-{}", getpid());
  std::filesystem::create_directories(config);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  // The test windows' desktop entry, there before anything reads the entries.
  const auto data = config / "data";
  std::filesystem::create_directories(data / "applications");
  {
    std::ofstream entry(data / "applications" / "orlumo-test-window.desktop");
    entry << "[Desktop Entry]\nType=Application\nName=Orlumo Test Window\nExec=false\n"
             "StartupWMClass=OrlumoTestWindow\n";
  }
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  // A system data folder of the tests' own first, for icons they install, with one installed
  // app of a themed icon.
  std::filesystem::create_directories(scratch_data_dir() / "applications");
  {
    std::ofstream entry(scratch_data_dir() / "applications" / "orlumo-installed.desktop");
    entry << "[Desktop Entry]\nType=Application\nName=Orlumo Installed\nExec=false\nIcon=orlumo-installed\n";
  }
  const char* system = getenv("XDG_DATA_DIRS");
  setenv("XDG_DATA_DIRS",
         fmt::format("{}:{}", scratch_data_dir().string(), system && *system ? system : "/usr/local/share:/usr/share")
             .c_str(),
         1);
  // Openbox runs its start-up command once it manages the screen.
  const auto started = config / "openbox-started";
  auto manager = shell::testing::Child::spawn(
      {"openbox", "--sm-disable", "--startup", fmt::format("touch {}", started.string())});
  if (!manager) return fail(manager.error());
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!manager_runs(xvfb->display) || !std::filesystem::exists(started)) {
    if (std::chrono::steady_clock::now() > until) return fail("openbox did not start");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  desktop.reset(new X11Desktop(std::move(*xvfb), std::move(*manager)));
  return desktop.get();
}

std::expected<TestWindow, std::string> open_window(const std::string& title, std::uint32_t rgb, Place place,
                                                   bool menu) {
  int fds[2];
  if (pipe(fds) != 0) return std::unexpected("no pipe");
  std::vector<std::string> argv = {ORLUMO_X11_TEST_WINDOW,    std::to_string(fds[1]),       title,
                                   fmt::format("{:06x}", rgb), std::to_string(place.x),      std::to_string(place.y),
                                   std::to_string(place.width), std::to_string(place.height)};
  if (menu) argv.emplace_back("menu");
  auto child = shell::testing::Child::spawn(argv, fds[1]);
  close(fds[1]);
  if (!child) {
    close(fds[0]);
    return std::unexpected(child.error());
  }
  const std::string number = shell::testing::first_line(fds[0]);
  if (number.empty()) return std::unexpected("the test window was not drawn");
  return TestWindow{std::move(*child), std::uint32_t(std::stoul(number))};
}

Place placed(std::uint32_t number) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  Place place;
  if (!xcb_connection_has_error(c)) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, number), nullptr);
    auto* at = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, number, root, 0, 0), nullptr);
    if (geometry && at) place = {at->dst_x, at->dst_y, geometry->width, geometry->height};
    std::free(geometry);
    std::free(at);
  }
  xcb_disconnect(c);
  return place;
}

std::filesystem::path scratch_data_dir() {
  return std::filesystem::temp_directory_path() / fmt::format("orlumo-x11-{}", getpid()) / "share";
}

int run(const std::vector<std::string>& argv) {
  auto child = shell::testing::Child::spawn(argv);
  return child ? child->wait() : -1;
}

int xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv);
}

}  // namespace recorder_core::x11_testing

namespace recorder_core::x11_testing {

void X11Test::SetUp() {
  auto desktop = X11Desktop::get();
  if (!desktop && desktop.error().no_xvfb) GTEST_SKIP() << "no virtual display: " << desktop.error().why;
  ASSERT_TRUE(desktop) << desktop.error().why;
  connection = capture::windows::platform::x11::Connection::open();
  ASSERT_NE(connection, nullptr);
}

}  // namespace recorder_core::x11_testing
