#pragma once
// For the desktop tests only: one virtual display and one WebDriver service per test binary,
// sessions that start a program under automation, and scripts run in its page.
#include <sys/types.h>

#include <chrono>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace shell::testing {

using Json = nlohmann::json;

// A started program, ended (SIGTERM, then waited for) when dropped.
class Child {
 public:
  static std::expected<Child, std::string> spawn(const std::vector<std::string>& argv, int keep_fd = -1);
  Child(Child&& other) noexcept;
  Child& operator=(Child&&) = delete;
  ~Child();
  pid_t pid() const { return pid_; }
  // Waits for the program to end; its exit code, or 128 + the signal that ended it.
  int wait();
  bool signal(int sig) const;

 private:
  explicit Child(pid_t pid) : pid_(pid) {}
  pid_t pid_ = -1;
};

// What a child writes to `fd` up to its first line feed (20 s at most), then closes `fd`.
std::string first_line(int fd);

// Xvfb on a display number it picks itself (written to a pipe), ended when dropped.
struct VirtualDisplay {
  Child server;
  std::string display;  // ":N"
};
// `screen` is Xvfb's "WxHxD"; an error says why it could not start (the tests skip then).
std::expected<VirtualDisplay, std::string> start_xvfb(const std::string& screen = "1280x800x24");

class Session;

// Xvfb and WebKitWebDriver, started once; every child of the test inherits the display and
// the settings the web process needs in a container, and folders of this desktop's own
// (runtime, data, config, cache, state), removed with it.
class Desktop {
 public:
  struct Options {
    std::string screen = "1280x800x24";  // Xvfb's "WxHxD"
    bool accessibility = false;          // whether the started programs join the accessibility bus
    bool window_manager = false;         // openbox on the display, up before the driver starts
    bool operator==(const Options&) const = default;
  };
  // The one of this test binary with these options, started on first use and ended with the
  // program; an error says why it could not start (the tests skip then, and so do later ones that
  // ask for it). It sets its environment (display, data folders) in this process again each time
  // it is asked for, so a test sees the desktop it asked for last.
  static std::expected<Desktop*, std::string> shared(const Options& options);
  static std::expected<Desktop*, std::string> shared() { return shared(Options{}); }
  static std::expected<Desktop*, std::string> get() { return shared(); }
  // A desktop of its own, ended when dropped; the environment it sets (display, data folders)
  // is what the driver and the programs it starts see.
  static std::expected<std::unique_ptr<Desktop>, std::string> open(const Options& options);

  // A session whose browser is `binary` with `args`. The program sees this process's environment
  // as it is when the session starts, as though the driver had started then: what a test sets
  // here (its own folders, a file for the program to read) reaches the program.
  std::expected<std::unique_ptr<Session>, std::string> session(const std::string& binary,
                                                              const std::vector<std::string>& args);
  const std::string& display() const { return display_; }
  // The desktop's own folder, removed with it.
  const std::string& folder() const { return home_.path; }
  // Ends the virtual display under whatever still runs on it.
  void end_display();
  // An HTTP call to the driver: the answer's JSON "value", or its error text.
  std::expected<Json, std::string> call(const std::string& method, const std::string& path, const Json* body);

 private:
  // A folder removed, with all it holds, when dropped.
  struct OwnFolder {
    std::string path;
    explicit OwnFolder(std::string p) : path(std::move(p)) {}
    OwnFolder(OwnFolder&& other) noexcept : path(std::exchange(other.path, {})) {}
    OwnFolder& operator=(OwnFolder&&) = delete;
    ~OwnFolder();
  };
  Desktop(OwnFolder home, Child xvfb, std::string display);
  // Sets in this process what open() set there for this desktop.
  void make_current() const;
  OwnFolder home_;  // removed once everything below has ended
  // What open() set (or, without a value, took away) in this process's environment, and the
  // whole environment the driver started with.
  std::vector<std::pair<std::string, std::optional<std::string>>> own_environment_;
  std::map<std::string, std::string> driver_environment_;
  Child xvfb_;
  std::optional<Child> driver_;
  std::optional<Child> manager_;  // ended first
  std::string display_;
  int port_ = 0;
};

// A test's own folders on a shared desktop (runtime, data, config, cache, state), made anew under
// the desktop's folder and set, with the desktop's display, in this process while it lives, so
// that the programs its sessions start run as first instances in a library of their own; what was
// set before comes back after, and the folders go.
class OwnFolders {
 public:
  explicit OwnFolders(const Desktop& desktop);
  OwnFolders(const OwnFolders&) = delete;
  OwnFolders& operator=(const OwnFolders&) = delete;
  ~OwnFolders();
  const std::string& data() const { return data_; }  // XDG_DATA_HOME

 private:
  std::string path_;
  std::string data_;
  std::vector<std::pair<std::string, std::optional<std::string>>> kept_;
};

class Session {
 public:
  Session(Desktop& desktop, std::string id, std::vector<pid_t> browsers = {})
      : desktop_(desktop), id_(std::move(id)), browsers_(std::move(browsers)) {}
  // Ends the session and waits (20 s at most) for its program to be gone, so the next session's
  // program is never taken for a second launch of this one.
  ~Session();
  // Runs `script` as a function body with `args`; its return value, or the error text.
  std::expected<Json, std::string> execute(const std::string& script, const Json& args = Json::array());
  // The same for a script that calls its last argument with the answer.
  std::expected<Json, std::string> execute_async(const std::string& script, const Json& args = Json::array());
  std::expected<void, std::string> navigate(const std::string& url);
  // A user's click, as the window system delivers it, on the first element `css` selects.
  std::expected<void, std::string> click(const std::string& css);
  // The page as WebDriver draws it: PNG bytes (`screenshot` in pictures.hpp saves them).
  std::expected<std::string, std::string> screenshot_png();
  // The processes running the session's program.
  const std::vector<pid_t>& programs() const { return browsers_; }
  // The program's views WebDriver drives (every view is under automation), the one commands go
  // to now, and switching commands to another.
  std::expected<std::vector<std::string>, std::string> window_handles();
  std::expected<std::string, std::string> window_handle();
  std::expected<void, std::string> switch_to_window(const std::string& handle);
  // Sends commands to the view showing the page at `path` ("/home.html"); whether one does.
  bool switch_to_page(const std::string& path);
  // Shows the driven window where it is, as WebDriver's "Set Window Rect" with nothing set
  // restores it: a window the program has not shown yet shows.
  std::expected<void, std::string> restore_window();

 private:
  Desktop& desktop_;
  std::string id_;
  std::vector<pid_t> browsers_;  // the driver's children running the session's program
};

// Openbox on the desktop's display, up once it has started (20 s at most); ended when dropped.
std::expected<Child, std::string> start_window_manager();

// The accessibility bus launcher for the display, up once it owns its name on the session bus
// (20 s at most); ended when dropped. Nothing may ask for the bus before: the session bus would
// start a launcher of its own from the system's service file, in the bus's environment (no
// display), and the two would race for the name.
std::expected<Child, std::string> start_accessibility_bus();

// Asks `done` every 50 ms until it answers true; false when `limit` passed first. The limit is
// for a quiet machine: ORLUMO_TEST_PATIENCE (a factor, 1 when unset) stretches it where the
// desktop runs slower, as under CI's two cores.
double patience();
bool within(std::chrono::milliseconds limit, const std::function<bool()>& done);

// Starts the program again under dbus-run-session unless it runs in one already; when that
// cannot start it goes on without a session bus (the tests then skip).
void in_own_session(int argc, char** argv);

// A script body for execute_async: runs `promise` (an expression) and answers
// {"ok": value} or {"rejected": reason}.
std::string settle(const std::string& promise);

}  // namespace shell::testing
