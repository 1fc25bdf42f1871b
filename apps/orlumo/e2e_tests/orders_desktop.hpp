#pragma once
// For the end-to-end tests and benchmark: one whole desktop per case (Xvfb at 1920×1080 with
// openbox, the accessibility bus, the "Orders" window) and the real program on it, its home
// panel driven through WebDriver and its data folder in a scratch place.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "webdriver.hpp"

namespace travoline_orlumo::e2e {

using shell::testing::Json;

struct Place {
  int x = 0, y = 0, width = 0, height = 0;
  int cx() const { return x + width / 2; }
  int cy() const { return y + height / 2; }
  bool holds(double px, double py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

// Why a desktop is not there: a program it needs is missing (the tests skip then), or it failed.
struct Unstarted {
  bool missing = false;
  std::string why;
};

class OrdersDesktop {
 public:
  static std::expected<std::unique_ptr<OrdersDesktop>, Unstarted> start();
  ~OrdersDesktop();

  // Runs `promise` (a script expression) in the home panel: {"ok": value} or {"rejected": why}.
  Json page(const std::string& promise);
  // A script expression's value in the driven page; null when it failed.
  Json value(const std::string& expression);
  // Waits for the page's expression to be true; whether it came in time.
  bool until(const std::string& expression, std::chrono::milliseconds deadline = std::chrono::seconds(10));
  // A user's click on the first element `css` selects in the driven page; whether it went.
  bool click(const std::string& css);
  // Calls a command as the home panel does; its answer, or {"rejected": why}.
  Json invoke(const std::string& command, const Json& args = Json::object());
  // Waits for the program's n-th "session://step" event; the events so far.
  std::vector<Json> steps_seen(std::size_t n, std::chrono::seconds deadline = std::chrono::seconds(40));

  // Where the Orders window put its controls; "export" once the File menu was opened.
  Place at(const std::string& control) const { return places_.at(control); }
  // Waits for the Orders window to say its menu opened, and where "Export…" sits.
  bool menu_opened();
  std::int32_t orders_pid() const { return pid_; }
  std::uint32_t orders_window() const { return window_; }

  // RGB pixels of the screen now, 1920×1080.
  std::vector<std::uint8_t> grab() const;

  // The X display everything runs on.
  const std::string& display() const;
  // The program's data folder.
  const std::filesystem::path& data() const { return data_; }
  // The program's stderr (its log).
  std::filesystem::path log() const { return log_; }

  // Ends the program (its automation session) and waits until it let go of the folder.
  bool end_program(const std::filesystem::path& recording);
  // Ends the display under everything that runs on it.
  void end_display();
  // Sends the program SIGTERM and waits until it is gone and let go of the folder.
  bool terminate_program(const std::filesystem::path& recording);
  // Starts the program again on the same data folder, driving the window `label`.
  bool start_program(const std::string& label);

 private:
  OrdersDesktop() = default;
  std::expected<void, Unstarted> bring_up();
  // Reads what the Orders window says up to the line `marker`, 20 s at most; whether it came.
  bool heard(const std::string& marker);
  std::unique_ptr<shell::testing::Desktop> desktop_;
  std::optional<shell::testing::Child> manager_, launcher_, orders_;
  std::unique_ptr<shell::testing::Session> session_;
  int orders_out_ = -1;
  std::string said_;
  std::map<std::string, Place> places_;
  std::int32_t pid_ = 0;
  std::uint32_t window_ = 0;
  std::filesystem::path data_, log_;
};

// A case on a whole desktop of its own, started before the case; it skips where a program the
// desktop needs is missing. The tests' main (e2e_main.cpp) runs them on a session bus of their own.
class DesktopCase : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = OrdersDesktop::start();
    if (!started && started.error().missing) GTEST_SKIP() << started.error().why;
    ASSERT_TRUE(started.has_value()) << started.error().why;
    desktop = std::move(*started);
  }
  std::unique_ptr<OrdersDesktop> desktop;
};

// A file's bytes; empty when it cannot be read.
std::string bytes_of(const std::filesystem::path& path);

// Runs a program to its end; its exit code.
int run(const std::vector<std::string>& argv);
inline int xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv);
}

inline constexpr int kScreenWidth = 1920;
inline constexpr int kScreenHeight = 1080;

}  // namespace travoline_orlumo::e2e
