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

// How the Orders window starts: where, how large, in which GTK theme, and with its "Save draft"
// button or without it.
struct OrdersLook {
  std::optional<Place> frame;
  std::string theme;
  bool save = true;
};

// The desktop entry that names the Orders window's class, so its steps carry the entry's id.
inline constexpr const char* kOrdersEntry = "orlumo-orders";

// What a desktop has besides the usual.
struct DesktopOptions {
  // Orders has a desktop entry before the program starts.
  bool entry = false;
};

class OrdersDesktop {
 public:
  using Options = DesktopOptions;
  static std::expected<std::unique_ptr<OrdersDesktop>, Unstarted> start(const Options& options = {});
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
  // Waits (20 s at most) for the Orders window to say `line` ("saved", "exported", "customer
  // <text>"); whether it did. What it said up to there is read.
  bool told(const std::string& line);
  std::int32_t orders_pid() const { return pid_; }
  std::uint32_t orders_window() const { return window_; }
  // Ends the Orders window and starts it again as `look` says; whether it reported its controls.
  bool restart_orders(const OrdersLook& look);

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
  // Starts the program again on the same data folder, driving the window `label` ("home", or
  // several as "home,run-card": the first is driven).
  bool start_program(const std::string& label);
  // Sends the commands above to the program's view showing `path` ("/run-card.html"), once it
  // has one (10 s at most); whether it does.
  bool drive(const std::string& path);
  // The session of the program now; null when none runs.
  shell::testing::Session* session() const { return session_.get(); }

 private:
  OrdersDesktop() = default;
  std::expected<void, Unstarted> bring_up(const Options& options);
  // Starts the Orders window and reads where it put its controls; why not, when it failed.
  std::optional<std::string> open_orders(const OrdersLook& look);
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
    auto started = OrdersDesktop::start(options);
    if (!started && started.error().missing) GTEST_SKIP() << started.error().why;
    ASSERT_TRUE(started.has_value()) << started.error().why;
    desktop = std::move(*started);
  }
  // What a case's desktop has; a case sets it in its constructor.
  OrdersDesktop::Options options;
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

// The program's accent colour (0xRRGGBB), as the screen shows its outlines, rings and halos.
inline constexpr std::uint32_t kAccent = 0x2BB3A0;

inline constexpr int kScreenWidth = 1920;
inline constexpr int kScreenHeight = 1080;

}  // namespace travoline_orlumo::e2e
