#pragma once
// For the desktop tests only: pictures of windows and pages, saved as PNG files under the build
// folder's test-output/<Suite.Test>/ so a reader can look at what a test saw.
#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace shell::testing {

class Session;

// Pixels as 0xRRGGBB, row by row.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;
  std::uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};

// The running test's folder of pictures, made on first use.
std::filesystem::path test_output();

// Writes `picture` as `name`.png into the test's folder and logs the path.
std::expected<std::filesystem::path, std::string> save_png(const std::string& name, const Picture& picture);

// The session's page as WebDriver draws it, saved as `name`.png.
std::expected<std::filesystem::path, std::string> screenshot(Session& session, const std::string& name);

// Waits until the session's page has decoded its pictures and drawn two frames, then a moment for
// the view to reach the window, so a grab of the window shows the page and not an empty view.
void painted(Session& session);

// A top-level window of the display: the client window a program made (not the window manager's frame).
struct TopWindow {
  std::uint32_t id = 0;
  pid_t pid = 0;  // _NET_WM_PID, 0 when unset
  std::string title;
  int x = 0, y = 0, width = 0, height = 0;  // on the root, in device pixels
  bool viewable = false;
};
std::vector<TopWindow> top_windows(const std::string& display);

// Window `id` as it shows on the screen (what covers it included), saved as `name`.png.
std::expected<Picture, std::string> grab_window(const std::string& display, std::uint32_t id, const std::string& name);

}  // namespace shell::testing
