#pragma once
// For the desktop tests only: how the X server stacks and shapes windows, and a window of the
// test's own that stands in for another program's pop-up menu or the window under a card.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace shell::testing {

// The root's children bottom to top: each a window manager's frame or a window no manager
// took (override-redirect ones among them).
std::vector<std::uint32_t> stacking(const std::string& display);

// The root's child that holds window `id`: itself, or the window manager's frame around it;
// none when there is no such window.
std::optional<std::uint32_t> top_level_of(const std::string& display, std::uint32_t id);

// Whether `upper` (or its frame) stands above `lower` (or its frame) among the root's children.
bool stacked_above(const std::string& display, std::uint32_t upper, std::uint32_t lower);

// Whether window `id` is mapped, and so is every window it lies in up to the root.
bool viewable(const std::string& display, std::uint32_t id);

// Whether window `id` is override-redirect; none when there is no such window.
std::optional<bool> override_redirect(const std::string& display, std::uint32_t id);

// The rectangles of window `id`'s input shape (one over the whole window when it has none of
// its own, none when mouse events pass through it); none when it cannot be read.
std::optional<std::size_t> input_rectangles(const std::string& display, std::uint32_t id);

// Whether the point (window coordinates) lies in window `id`'s bounding shape, which is the
// whole window when it has none of its own; none when it cannot be read.
std::optional<bool> shows_at(const std::string& display, std::uint32_t id, int x, int y);

// An override-redirect window on its own connection, mapped where it is asked: no window manager
// frames, moves or raises it, as none does a pop-up menu. It counts the mouse presses it gets.
class TestWindow {
 public:
  static std::expected<std::unique_ptr<TestWindow>, std::string> open(const std::string& display, int x,
                                                                      int y, int width, int height);
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;
  ~TestWindow();
  std::uint32_t id() const { return id_; }
  // On top of every sibling, as a menu that opens.
  void raise();
  // The presses that have arrived so far.
  int presses();

 private:
  TestWindow(xcb_connection_t* connection, std::uint32_t id) : connection_(connection), id_(id) {}
  xcb_connection_t* connection_;
  std::uint32_t id_;
  int presses_ = 0;
};

}  // namespace shell::testing
