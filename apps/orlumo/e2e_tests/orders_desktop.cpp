#include "orders_desktop.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "recorder_core/capture/element/platform/atspi.hpp"
#include "recorder_core/session/store/internal/posix.hpp"

extern char** environ;

namespace travoline_orlumo::e2e {

namespace {

using namespace std::chrono_literals;
using shell::testing::Child;
namespace atspi = recorder_core::capture::element::platform;

template <class F>
bool within(std::chrono::milliseconds deadline, F ready) {
  auto until = std::chrono::steady_clock::now() + deadline;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (access((std::filesystem::path(dir) / program).c_str(), X_OK) == 0) return true;
  return access(program.c_str(), X_OK) == 0;
}

// A plain desktop colour instead of the server's default weave, as a real desktop has.
void paint_root(const std::string& display) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  if (!xcb_connection_has_error(c)) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const std::uint32_t colour = 0x3a5f7a;
    xcb_change_window_attributes(c, screen->root, XCB_CW_BACK_PIXEL, &colour);
    xcb_clear_area(c, 0, screen->root, 0, 0, 0, 0);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  }
  xcb_disconnect(c);
}

// Whether a process runs (a zombie waiting for its parent does not).
bool alive(pid_t pid) {
  std::ifstream stat(fmt::format("/proc/{}/stat", pid));
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// A string as a script literal.
std::string literal(const std::string& text) { return Json(text).dump(); }

}  // namespace

std::string bytes_of(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

int run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::expected<std::unique_ptr<OrdersDesktop>, Unstarted> OrdersDesktop::start(const Options& options) {
  for (const char* program : {"Xvfb", "openbox", "xdotool", "WebKitWebDriver", "/usr/libexec/at-spi-bus-launcher"})
    if (!on_path(program)) return std::unexpected(Unstarted{true, fmt::format("{} is not installed", program)});
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr)
    return std::unexpected(Unstarted{true, "no session bus (dbus-run-session did not start)"});
  std::unique_ptr<OrdersDesktop> made(new OrdersDesktop());
  if (auto up = made->bring_up(options); !up) return std::unexpected(up.error());
  return made;
}

std::expected<void, Unstarted> OrdersDesktop::bring_up(const Options& options) {
  auto fail = [](std::string why) { return std::unexpected(Unstarted{false, std::move(why)}); };
  // The program's log: the driver's stderr, which the program it starts inherits.
  log_ = std::filesystem::temp_directory_path() / fmt::format("orlumo-e2e-{}-{}.log", getpid(), std::rand());
  const int log_fd = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int kept_err = dup(2);
  if (log_fd >= 0) dup2(log_fd, 2);
  auto desktop = shell::testing::Desktop::open({.screen = "1920x1080x24", .accessibility = true});
  dup2(kept_err, 2);
  close(kept_err);
  if (log_fd >= 0) close(log_fd);
  if (!desktop) return std::unexpected(Unstarted{true, "the desktop cannot start here: " + desktop.error()});
  desktop_ = std::move(*desktop);
  unsetenv("AT_SPI_BUS_ADDRESS");

  const std::filesystem::path data_home = std::getenv("XDG_DATA_HOME");
  data_ = data_home / "com.travoline.orlumo";
  std::filesystem::create_directories(data_);
  // Key chords make steps of their own.
  std::ofstream(data_ / "preferences.json") << R"({"shortcutSteps":true})";
  if (options.entry) {
    // Where GIO looks first; read when the program first lists the desktop's apps.
    std::filesystem::create_directories(data_home / "applications");
    std::ofstream(data_home / "applications" / (std::string(kOrdersEntry) + ".desktop"))
        << "[Desktop Entry]\nType=Application\nName=Orders\nExec=" << ORLUMO_ORDERS_WINDOW
        << "\nStartupWMClass=OrlumoOrders\n";
  }

  const auto started = data_home / "openbox-started";
  auto manager = Child::spawn({"openbox", "--sm-disable", "--startup", fmt::format("touch {}", started.string())});
  if (!manager) return fail(manager.error());
  manager_.emplace(std::move(*manager));
  if (!within(20s, [&] { return std::filesystem::exists(started); })) return fail("openbox did not start");

  paint_root(desktop_->display());

  auto launcher = shell::testing::start_accessibility_bus();
  if (!launcher) return fail(launcher.error());
  launcher_.emplace(std::move(*launcher));
  if (!within(15s, [] { return atspi::accessibility_enabled().has_value(); }))
    return fail("the accessibility bus did not answer");
  atspi::enable_accessibility(true);

  if (auto why = open_orders({})) return fail(*why);

  auto session = desktop_->session(ORLUMO_BINARY, {"--automation=home"});
  if (!session) return fail("the program did not start under automation: " + session.error());
  session_ = std::move(*session);
  // Every step event from here on, kept in the page.
  auto listening = page(
      "(globalThis.__e2e = { steps: [] },"
      " globalThis.__TRAVOLINE_IPC__.listen('session://step', (e) =>"
      " globalThis.__e2e.steps.push({ at: Date.now(), payload: e.payload })).then(() => true))");
  if (listening != Json{{"ok", true}}) return fail("the page did not listen: " + listening.dump());
  return {};
}

std::optional<std::string> OrdersDesktop::open_orders(const OrdersLook& look) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  // The theme goes to the window alone, through env(1), which runs it in its own place.
  std::vector<std::string> argv;
  if (!look.theme.empty()) argv = {"/usr/bin/env", "GTK_THEME=" + look.theme};
  argv.insert(argv.end(), {ORLUMO_ORDERS_WINDOW, std::to_string(fds[1])});
  if (look.frame) {
    argv.push_back(fmt::format("--at={},{}", look.frame->x, look.frame->y));
    argv.push_back(fmt::format("--size={}x{}", look.frame->width, look.frame->height));
  }
  if (!look.save) argv.push_back("--without-save");
  auto orders = Child::spawn(argv, fds[1]);
  close(fds[1]);
  if (!orders) {
    close(fds[0]);
    return orders.error();
  }
  orders_.emplace(std::move(*orders));
  orders_out_ = fds[0];
  said_.clear();
  places_.clear();
  pid_ = 0;
  window_ = 0;
  if (!heard("ready")) return "the Orders window did not report its controls";
  std::istringstream lines(said_.substr(0, said_.find("ready\n")));
  std::string what;
  while (lines >> what) {
    if (what == "pid") {
      lines >> pid_;
    } else if (what == "window") {
      lines >> window_;
    } else {
      Place place;
      lines >> place.x >> place.y >> place.width >> place.height;
      places_[what] = place;
    }
  }
  said_.erase(0, said_.find("ready\n") + 6);
  if (pid_ == 0 || places_.size() != (look.save ? 5u : 4u)) return "the Orders window did not report its controls";
  return std::nullopt;
}

bool OrdersDesktop::restart_orders(const OrdersLook& look) {
  orders_.reset();
  if (orders_out_ >= 0) close(orders_out_);
  orders_out_ = -1;
  if (auto why = open_orders(look)) {
    ADD_FAILURE() << *why;
    return false;
  }
  return true;
}

OrdersDesktop::~OrdersDesktop() {
  session_.reset();
  if (orders_out_ >= 0) close(orders_out_);
  orders_.reset();
  launcher_.reset();
  manager_.reset();
  desktop_.reset();
  // The program's log stays behind only for a test that failed.
  std::error_code ignored;
  if (!::testing::Test::HasFailure()) std::filesystem::remove(log_, ignored);
}

Json OrdersDesktop::page(const std::string& promise) {
  if (!session_) return {{"rejected", "no program"}};
  auto answer = session_->execute_async(shell::testing::settle(promise));
  if (!answer) return {{"rejected", answer.error()}};
  return *answer;
}

Json OrdersDesktop::value(const std::string& expression) {
  auto answer = page("Promise.resolve(" + expression + ")");
  return answer.contains("ok") ? answer["ok"] : Json();
}

bool OrdersDesktop::until(const std::string& expression, std::chrono::milliseconds deadline) {
  return within(deadline, [&] { return value("!!(" + expression + ")") == Json(true); });
}

bool OrdersDesktop::click(const std::string& css) { return session_ && session_->click(css).has_value(); }

Json OrdersDesktop::invoke(const std::string& command, const Json& args) {
  auto answer = page(fmt::format("globalThis.__TRAVOLINE_IPC__.invoke({}, {})", literal(command), args.dump()));
  if (answer.contains("ok")) return answer["ok"];
  return answer;
}

std::vector<Json> OrdersDesktop::steps_seen(std::size_t n, std::chrono::seconds deadline) {
  // The page waits, so each wait is one call; the driver's own timeout is longer.
  auto answer = page(fmt::format(
      "new Promise((done) => {{ const until = Date.now() + {};"
      " const look = () => (globalThis.__e2e.steps.length >= {} || Date.now() > until)"
      " ? done(globalThis.__e2e.steps) : setTimeout(look, 20); look(); }})",
      std::chrono::milliseconds(deadline).count(), n));
  std::vector<Json> seen;
  if (answer.contains("ok"))
    for (auto& e : answer["ok"]) seen.push_back(e);
  return seen;
}

bool OrdersDesktop::heard(const std::string& marker) {
  pollfd p{orders_out_, POLLIN, 0};
  while (said_.find(marker + "\n") == std::string::npos && poll(&p, 1, 20000) == 1) {
    char buf[512];
    auto n = ::read(orders_out_, buf, sizeof buf);
    if (n <= 0) break;
    said_.append(buf, static_cast<std::size_t>(n));
  }
  return said_.find(marker + "\n") != std::string::npos;
}

bool OrdersDesktop::menu_opened() {
  if (!heard("menu")) return false;
  // The last place told before it; what the window said before goes, so it may open again.
  const auto end = said_.find("menu\n");
  const auto at = said_.rfind("export ", end);
  if (at == std::string::npos) return false;
  std::istringstream lines(said_.substr(at + 7, end - at - 7));
  Place place;
  if (!(lines >> place.x >> place.y >> place.width >> place.height)) return false;
  places_["export"] = place;
  said_.erase(0, end + 5);
  return true;
}

bool OrdersDesktop::told(const std::string& line) {
  if (!heard(line)) return false;
  said_.erase(0, said_.find(line + "\n") + line.size() + 1);
  return true;
}

std::vector<std::uint8_t> OrdersDesktop::grab() const {
  std::vector<std::uint8_t> rgb;
  xcb_connection_t* c = xcb_connect(desktop_->display().c_str(), nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return rgb;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  auto* image = xcb_get_image_reply(
      c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, kScreenWidth, kScreenHeight, ~0u), nullptr);
  if (image && xcb_get_image_data_length(image) >= kScreenWidth * kScreenHeight * 4) {
    const std::uint8_t* bgrx = xcb_get_image_data(image);
    rgb.resize(std::size_t(kScreenWidth) * kScreenHeight * 3);
    for (std::size_t i = 0; i < std::size_t(kScreenWidth) * kScreenHeight; ++i) {
      rgb[i * 3] = bgrx[i * 4 + 2];
      rgb[i * 3 + 1] = bgrx[i * 4 + 1];
      rgb[i * 3 + 2] = bgrx[i * 4];
    }
  }
  std::free(image);
  xcb_disconnect(c);
  return rgb;
}

bool OrdersDesktop::end_program(const std::filesystem::path& recording) {
  session_.reset();
  return within(30s, [&] { return !recorder_core::session::store::posix::is_held(recording / ".lock"); });
}

bool OrdersDesktop::terminate_program(const std::filesystem::path& recording) {
  if (!session_) return false;
  const std::vector<pid_t> programs = session_->programs();
  for (pid_t pid : programs) ::kill(pid, SIGTERM);
  const bool ended = within(30s, [&] {
    return std::ranges::none_of(programs, alive);
  });
  session_.reset();
  return ended && !programs.empty() &&
         within(30s, [&] { return !recorder_core::session::store::posix::is_held(recording / ".lock"); });
}

bool OrdersDesktop::start_program(const std::string& label) {
  session_.reset();
  auto session = desktop_->session(ORLUMO_BINARY, {"--automation=" + label});
  if (!session) return false;
  session_ = std::move(*session);
  return true;
}

bool OrdersDesktop::drive(const std::string& path) {
  return session_ && shell::testing::within(10s, [&] { return session_->switch_to_page(path); });
}

const std::string& OrdersDesktop::display() const { return desktop_->display(); }

void OrdersDesktop::end_display() { desktop_->end_display(); }

}  // namespace travoline_orlumo::e2e
