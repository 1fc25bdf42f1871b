#pragma once
// For the X11 tests only: one virtual display with a window manager per test binary, small
// windows of a known colour in their own processes, and xdotool.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recorder_core/capture/windows/platform/linux_x11.hpp"
#include "webdriver.hpp"

namespace recorder_core::x11_testing {

// Why the desktop is not there: Xvfb could not start (the tests skip then), or what it needs
// on top failed (the tests fail).
struct Unstarted {
  bool no_xvfb = false;
  std::string why;
};

// Xvfb and openbox, started once; DISPLAY names the display from then on.
class X11Desktop {
 public:
  static std::expected<X11Desktop*, Unstarted> get();
  const std::string& display() const { return xvfb_.display; }

 private:
  X11Desktop(shell::testing::VirtualDisplay xvfb, shell::testing::Child manager)
      : xvfb_(std::move(xvfb)), manager_(std::move(manager)) {}
  shell::testing::VirtualDisplay xvfb_;
  shell::testing::Child manager_;
};

// A test on the virtual desktop, skipped when it cannot start, with a connection to it.
class X11Test : public ::testing::Test {
 protected:
  void SetUp() override;
  std::shared_ptr<capture::windows::platform::x11::Connection> connection;
};

// A test window in its own process, ended when dropped.
struct TestWindow {
  shell::testing::Child process;
  std::uint32_t number = 0;
};

struct Place {
  int x = 0, y = 0, width = 0, height = 0;
};

// Opens the window and waits until it is drawn; `rgb` is 0xRRGGBB.
std::expected<TestWindow, std::string> open_window(const std::string& title, std::uint32_t rgb, Place place,
                                                   bool menu = false);

// Where the window's client area is on the root (the manager may have moved it for its frame).
Place placed(std::uint32_t number);

// The first system data folder (XDG_DATA_DIRS) once the desktop started: the tests' own.
std::filesystem::path scratch_data_dir();

// Runs xdotool with these arguments to its end; its exit code.
int xdotool(const std::vector<std::string>& args);
// Runs a program to its end; its exit code.
int run(const std::vector<std::string>& argv);

}  // namespace recorder_core::x11_testing
