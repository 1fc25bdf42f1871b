#include "webdriver.hpp"

#include <curl/curl.h>
#include <gio/gio.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>
#include <fstream>
#include <sstream>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include <fmt/format.h>

extern char** environ;

namespace shell::testing {

// ---- Child ----

std::expected<Child, std::string> Child::spawn(const std::vector<std::string>& argv, int keep_fd) {
  (void)keep_fd;  // inherited: it is opened without close-on-exec
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
  if (rc != 0) return std::unexpected(fmt::format("{} did not start: {}", argv[0], std::strerror(rc)));
  return Child(pid);
}

Child::Child(Child&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}

Child::~Child() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
}

int Child::wait() {
  int status = 0;
  if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) return -1;
  pid_ = -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}

bool Child::signal(int sig) const { return pid_ > 0 && kill(pid_, sig) == 0; }

// ---- HTTP to the driver ----

namespace {

size_t collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

int free_port() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(s);
  return port;
}

// A new folder only this user reaches, under the temporary folder. Made anew for each desktop: a
// display number comes back once its server has ended, so a name of the process and the
// display would hand a later desktop the folders of an earlier one.
std::expected<std::string, std::string> new_private_dir(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr)
    return std::unexpected(fmt::format("no folder {}: {}", pattern, std::strerror(errno)));
  return pattern;
}

std::string private_subdir(const std::string& home, const char* name) {
  const auto dir = std::filesystem::path(home) / name;
  std::filesystem::create_directories(dir);
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
  return dir.string();
}

// The process that owns `name` on the session bus, asked without starting anything; 0 when
// no one does.
pid_t owner_of(GDBusConnection* bus, const char* name) {
  GVariant* answer = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                                 g_variant_new("(s)", name), G_VARIANT_TYPE("(u)"),
                                                 G_DBUS_CALL_FLAGS_NO_AUTO_START, 10000, nullptr, nullptr);
  if (answer == nullptr) return 0;
  guint32 pid = 0;
  g_variant_get(answer, "(u)", &pid);
  g_variant_unref(answer);
  return static_cast<pid_t>(pid);
}

std::string decode_base64(const std::string& text) {
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int v = c >= 'A' && c <= 'Z'   ? c - 'A'
            : c >= 'a' && c <= 'z' ? c - 'a' + 26
            : c >= '0' && c <= '9' ? c - '0' + 52
            : c == '+'             ? 62
            : c == '/'             ? 63
                                   : -1;
    if (v < 0) continue;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    if ((count += 6) >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xff));
    }
  }
  return out;
}

// Alive and not yet a zombie.
bool running(pid_t pid) {
  std::ifstream stat(fmt::format("/proc/{}/stat", pid));
  std::string line;
  if (!std::getline(stat, line)) return false;
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// The children of `parent` that run `binary`.
std::vector<pid_t> children_running(pid_t parent, const std::string& binary) {
  std::vector<pid_t> found;
  std::error_code error;
  const auto wanted = std::filesystem::weakly_canonical(binary, error);
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid != parent) continue;
    std::error_code unread;
    if (std::filesystem::read_symlink(entry.path() / "exe", unread) == wanted) found.push_back(std::stoi(name));
  }
  return found;
}

// This process's environment now.
std::map<std::string, std::string> environment_now() {
  std::map<std::string, std::string> out;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (const auto at = text.find('='); at != std::string_view::npos && at > 0)
      out.emplace(std::string(text.substr(0, at)), std::string(text.substr(at + 1)));
  }
  return out;
}

}  // namespace

std::expected<Json, std::string> Desktop::call(const std::string& method, const std::string& path, const Json* body) {
  CURL* curl = curl_easy_init();
  if (!curl) return std::unexpected("no curl");
  std::string url = fmt::format("http://127.0.0.1:{}{}", port_, path);
  std::string answer;
  std::string sent = body ? body->dump() : std::string();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 90L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  if (body) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, sent.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(sent.size()));
  }
  CURLcode rc = curl_easy_perform(curl);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (rc != CURLE_OK) return std::unexpected(fmt::format("{} {}: {}", method, path, curl_easy_strerror(rc)));
  Json parsed = Json::parse(answer, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::unexpected("not JSON: " + answer);
  Json value = parsed.value("value", Json());
  if (value.is_object() && value.contains("error"))
    return std::unexpected(fmt::format("{}: {}", value["error"].get<std::string>(), value.value("message", "")));
  return value;
}

// ---- Xvfb ----

std::string first_line(int fd) {
  std::string line;
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, 20000) == 1) {
    char c;
    if (read(fd, &c, 1) != 1 || c == '\n') break;
    line += c;
  }
  close(fd);
  return line;
}

std::expected<VirtualDisplay, std::string> start_xvfb(const std::string& screen) {
  // Xvfb writes the display it took to the descriptor it is given.
  int fds[2];
  if (pipe(fds) != 0) return std::unexpected("no pipe");
  auto xvfb = Child::spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten",
                            "tcp", "-noreset"},
                           fds[1]);
  close(fds[1]);
  if (!xvfb) {
    close(fds[0]);
    return std::unexpected(xvfb.error());
  }
  const std::string number = first_line(fds[0]);
  if (number.empty()) return std::unexpected("Xvfb gave no display");
  return VirtualDisplay{std::move(*xvfb), ":" + number};
}

// ---- Desktop ----

Desktop::OwnFolder::~OwnFolder() {
  if (path.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

Desktop::Desktop(OwnFolder home, Child xvfb, std::string display)
    : home_(std::move(home)), xvfb_(std::move(xvfb)), display_(std::move(display)) {}

std::expected<Desktop*, std::string> Desktop::shared(const Options& options) {
  struct Kept {
    Options options;
    std::unique_ptr<Desktop> desktop;
    std::string failed;
  };
  static std::mutex mutex;
  static std::vector<Kept> kept;
  std::lock_guard lock(mutex);
  auto it = std::ranges::find(kept, options, &Kept::options);
  if (it == kept.end()) {
    auto made = open(options);
    kept.push_back({options, made ? std::move(*made) : nullptr, made ? std::string() : made.error()});
    it = kept.end() - 1;
  }
  if (!it->desktop) return std::unexpected(it->failed);
  it->desktop->make_current();
  return it->desktop.get();
}

void Desktop::make_current() const {
  for (const auto& [name, value] : own_environment_)
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
}

std::expected<std::unique_ptr<Desktop>, std::string> Desktop::open(const Options& options) {
  curl_global_init(CURL_GLOBAL_DEFAULT);

  auto xvfb = start_xvfb(options.screen);
  if (!xvfb) return std::unexpected(xvfb.error());
  const std::string display = xvfb->display;

  std::vector<std::pair<std::string, std::optional<std::string>>> own;
  const auto set = [&](const char* name, std::optional<std::string> value) {
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
    own.emplace_back(name, std::move(value));
  };
  set("DISPLAY", display);
  set("WAYLAND_DISPLAY", std::nullopt);
  set("GDK_BACKEND", "x11");
  // A container often cannot make the web process's sandbox; these processes are tests only.
  set("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1");
  set("NO_AT_BRIDGE", options.accessibility ? std::nullopt : std::optional<std::string>("1"));
  set("GTK_USE_PORTAL", "0");
  // Each desktop its own folders.
  auto home = new_private_dir(fmt::format("shell-desktop-{}", getpid()));
  if (!home) return std::unexpected(home.error());
  auto made = std::unique_ptr<Desktop>(new Desktop(OwnFolder(*home), std::move(xvfb->server), display));
  set("XDG_RUNTIME_DIR", private_subdir(*home, "runtime"));
  set("XDG_DATA_HOME", private_subdir(*home, "data"));
  set("XDG_CONFIG_HOME", private_subdir(*home, "config"));
  set("XDG_CACHE_HOME", private_subdir(*home, "cache"));
  set("XDG_STATE_HOME", private_subdir(*home, "state"));
  made->own_environment_ = std::move(own);

  if (options.window_manager) {
    auto started = start_window_manager();
    if (!started) return std::unexpected("no window manager: " + started.error());
    made->manager_.emplace(std::move(*started));
  }

  // The service answers once it listens. A port another program took between the choice and
  // the driver's start ends the driver (and the answer is then that program's): another port.
  made->driver_environment_ = environment_now();
  for (int attempt = 1;; ++attempt) {
    made->port_ = free_port();
    auto driver = Child::spawn({"WebKitWebDriver", fmt::format("--port={}", made->port_)});
    if (!driver) return std::unexpected(driver.error());
    made->driver_.emplace(std::move(*driver));
    const pid_t pid = made->driver_->pid();
    bool ready = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (running(pid) && std::chrono::steady_clock::now() < until) {
      auto status = made->call("GET", "/status", nullptr);
      if (status && status->value("ready", false)) {
        ready = running(pid);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (ready) return made;
    if (running(pid) || attempt == 3) return std::unexpected("WebKitWebDriver did not answer");
    made->driver_.reset();
  }
}

void Desktop::end_display() {
  if (xvfb_.signal(SIGTERM)) (void)xvfb_.wait();
}

std::expected<std::unique_ptr<Session>, std::string> Desktop::session(const std::string& binary,
                                                                     const std::vector<std::string>& args) {
  // The driver starts the program in the environment it was started with: what this process
  // changed since goes to the program through env(1), which then runs it in its own place.
  std::vector<std::string> changes;
  const auto now = environment_now();
  for (const auto& [name, value] : driver_environment_)
    if (!now.contains(name)) changes.insert(changes.end(), {"-u", name});
  for (const auto& [name, value] : now)
    if (auto was = driver_environment_.find(name); was == driver_environment_.end() || was->second != value)
      changes.push_back(name + "=" + value);
  std::string launched = binary;
  std::vector<std::string> launched_args = args;
  if (!changes.empty()) {
    launched = "/usr/bin/env";
    launched_args = std::move(changes);
    launched_args.push_back(binary);
    launched_args.insert(launched_args.end(), args.begin(), args.end());
  }
  Json caps = {{"capabilities",
                {{"alwaysMatch",
                  {{"webkitgtk:browserOptions", {{"binary", launched}, {"args", launched_args}}}}}}}};
  auto made = call("POST", "/session", &caps);
  if (!made) return std::unexpected(made.error());
  return std::make_unique<Session>(*this, made->value("sessionId", ""), children_running(driver_->pid(), binary));
}

// ---- OwnFolders ----

OwnFolders::OwnFolders(const Desktop& desktop) {
  constexpr std::array<std::pair<const char*, const char*>, 5> kFolders = {{{"XDG_RUNTIME_DIR", "runtime"},
                                                                           {"XDG_DATA_HOME", "data"},
                                                                           {"XDG_CONFIG_HOME", "config"},
                                                                           {"XDG_CACHE_HOME", "cache"},
                                                                           {"XDG_STATE_HOME", "state"}}};
  std::string pattern = (std::filesystem::path(desktop.folder()) / "test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error(fmt::format("no folder {}: {}", pattern, std::strerror(errno)));
  path_ = pattern;
  const auto keep = [&](const char* name) {
    const char* value = std::getenv(name);
    kept_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  };
  keep("DISPLAY");
  setenv("DISPLAY", desktop.display().c_str(), 1);
  for (const auto& [name, folder] : kFolders) {
    keep(name);
    setenv(name, private_subdir(path_, folder).c_str(), 1);
  }
  data_ = std::getenv("XDG_DATA_HOME");
}

OwnFolders::~OwnFolders() {
  for (const auto& [name, value] : kept_)
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// ---- Session ----

Session::~Session() {
  (void)desktop_.call("DELETE", "/session/" + id_, nullptr);
  const auto ended = [&] { return std::ranges::none_of(browsers_, [](pid_t pid) { return running(pid); }); };
  if (within(std::chrono::seconds(20), ended)) return;
  // A program still ending would take the next session's launch as a second instance's.
  for (pid_t pid : browsers_)
    if (running(pid)) kill(pid, SIGKILL);
  (void)within(std::chrono::seconds(5), ended);
}

std::expected<Json, std::string> Session::execute(const std::string& script, const Json& args) {
  Json body = {{"script", script}, {"args", args}};
  return desktop_.call("POST", fmt::format("/session/{}/execute/sync", id_), &body);
}

std::expected<Json, std::string> Session::execute_async(const std::string& script, const Json& args) {
  Json body = {{"script", script}, {"args", args}};
  return desktop_.call("POST", fmt::format("/session/{}/execute/async", id_), &body);
}

std::expected<void, std::string> Session::navigate(const std::string& url) {
  Json body = {{"url", url}};
  auto done = desktop_.call("POST", fmt::format("/session/{}/url", id_), &body);
  if (!done) return std::unexpected(done.error());
  return {};
}

std::expected<void, std::string> Session::click(const std::string& css) {
  Json find = {{"using", "css selector"}, {"value", css}};
  auto found = desktop_.call("POST", fmt::format("/session/{}/element", id_), &find);
  if (!found) return std::unexpected(found.error());
  // The W3C name of an element reference.
  const std::string key = "element-6066-11e4-a52e-4f735466cecf";
  if (!found->is_object() || !found->contains(key)) return std::unexpected("no element " + css);
  Json none = Json::object();
  auto clicked = desktop_.call(
      "POST", fmt::format("/session/{}/element/{}/click", id_, (*found)[key].get<std::string>()), &none);
  if (!clicked) return std::unexpected(clicked.error());
  return {};
}

std::expected<void, std::string> Session::restore_window() {
  Json nothing = Json::object();
  auto done = desktop_.call("POST", fmt::format("/session/{}/window/rect", id_), &nothing);
  if (!done) return std::unexpected(done.error());
  return {};
}

std::expected<std::vector<std::string>, std::string> Session::window_handles() {
  auto handles = desktop_.call("GET", fmt::format("/session/{}/window/handles", id_), nullptr);
  if (!handles) return std::unexpected(handles.error());
  if (!handles->is_array()) return std::unexpected("the window handles are no list");
  std::vector<std::string> out;
  for (const Json& h : *handles)
    if (h.is_string()) out.push_back(h.get<std::string>());
  return out;
}

std::expected<std::string, std::string> Session::window_handle() {
  auto handle = desktop_.call("GET", fmt::format("/session/{}/window", id_), nullptr);
  if (!handle) return std::unexpected(handle.error());
  if (!handle->is_string()) return std::unexpected("the window handle is no text");
  return handle->get<std::string>();
}

std::expected<void, std::string> Session::switch_to_window(const std::string& handle) {
  Json body = {{"handle", handle}};
  auto done = desktop_.call("POST", fmt::format("/session/{}/window", id_), &body);
  if (!done) return std::unexpected(done.error());
  return {};
}

bool Session::switch_to_page(const std::string& path) {
  auto handles = window_handles();
  if (!handles) return false;
  for (const std::string& h : *handles) {
    if (!switch_to_window(h)) continue;
    auto where = execute("return location.pathname");
    if (where && *where == Json(path)) return true;
  }
  return false;
}

std::expected<std::string, std::string> Session::screenshot_png() {
  auto shot = desktop_.call("GET", fmt::format("/session/{}/screenshot", id_), nullptr);
  if (!shot) return std::unexpected(shot.error());
  if (!shot->is_string()) return std::unexpected("the screenshot is no text");
  return decode_base64(shot->get<std::string>());
}

double patience() {
  static const double factor = [] {
    const char* text = std::getenv("ORLUMO_TEST_PATIENCE");
    char* end = nullptr;
    const double read = text ? std::strtod(text, &end) : 1.0;
    return text && end != text && read >= 1.0 && read <= 100.0 ? read : 1.0;
  }();
  return factor;
}

bool within(std::chrono::milliseconds limit, const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::milliseconds>(limit * patience());
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

std::expected<Child, std::string> start_window_manager() {
  const char* data = std::getenv("XDG_DATA_HOME");
  const auto started = std::filesystem::path(data ? data : "/tmp") / fmt::format("openbox-started-{}", getpid());
  auto manager = Child::spawn({"openbox", "--sm-disable", "--startup", fmt::format("touch {}", started.string())});
  if (!manager) return std::unexpected(manager.error());
  if (!within(std::chrono::seconds(20), [&] { return std::filesystem::exists(started); }))
    return std::unexpected("openbox did not start");
  return manager;
}

std::expected<Child, std::string> start_accessibility_bus() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return std::unexpected("no session bus");
  const pid_t before = owner_of(bus, "org.a11y.Bus");
  if (before != 0) {
    g_object_unref(bus);
    return std::unexpected(
        fmt::format("another accessibility bus launcher ({}) is on this session bus", before));
  }
  auto launcher = Child::spawn({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"});
  if (!launcher) {
    g_object_unref(bus);
    return std::unexpected(launcher.error());
  }
  pid_t owner = 0;
  const pid_t ours = launcher->pid();
  within(std::chrono::seconds(20),
         [&] { return (owner = owner_of(bus, "org.a11y.Bus")) != 0 || !running(ours); });
  g_object_unref(bus);
  if (owner != ours)
    return std::unexpected(
        owner == 0 ? std::string("the accessibility bus launcher did not take its name")
                   : fmt::format("the accessibility bus name went to {}, not the launcher", owner));
  return launcher;
}

void in_own_session(int argc, char** argv) {
  // Inside the session the variable names the session's runtime folder, which goes with the
  // program.
  if (const char* runtime = std::getenv("ORLUMO_IN_TEST_SESSION")) {
    static const std::filesystem::path kept = runtime;
    if (kept.is_absolute()) {
      std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(kept, ignored);
      });
    }
    return;
  }
  // What the session bus starts on demand (the accessibility bus launcher, when a program asks
  // for it before any test started one) keeps its sockets in the runtime folder the bus was
  // started with: one of this program's own, never the folder of a test program beside it.
  const char* before = std::getenv("XDG_RUNTIME_DIR");
  const std::optional<std::string> kept_runtime = before ? std::optional<std::string>(before) : std::nullopt;
  auto runtime = new_private_dir(fmt::format("shell-session-{}", getpid()));
  setenv("ORLUMO_IN_TEST_SESSION", runtime ? runtime->c_str() : "-", 1);
  if (runtime) setenv("XDG_RUNTIME_DIR", runtime->c_str(), 1);
  std::vector<char*> args{const_cast<char*>("dbus-run-session"), const_cast<char*>("--")};
  for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  execvp(args[0], args.data());
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  if (runtime) {
    std::error_code ignored;
    std::filesystem::remove_all(*runtime, ignored);
    if (kept_runtime)
      setenv("XDG_RUNTIME_DIR", kept_runtime->c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
  }
}

std::string settle(const std::string& promise) {
  return fmt::format(
      "const done = arguments[arguments.length - 1];"
      "Promise.resolve().then(() => ({})).then((v) => done({{ ok: v === undefined ? null : v }}),"
      " (e) => done({{ rejected: typeof e === 'string' ? e : String(e && e.message || e) }}));",
      promise);
}

}  // namespace shell::testing
