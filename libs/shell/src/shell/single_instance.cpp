#include "shell/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "base/expected.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "shell/backend.hpp"
#include "shell/opened.hpp"

namespace shell::single_instance {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMostMessageBytes = 1 << 20;
// Launches talking to the listener at once; more are turned away at the door.
constexpr std::size_t kMostClients = 64;
// The running process's answer to a launch it took.
constexpr char kTaken = '+';
// Its answer while it is closing: the launch waits for it to go and takes its place.
constexpr char kGoing = '-';

std::optional<sockaddr_un> address_of(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string& s = path.native();
  if (s.size() >= sizeof(addr.sun_path)) return std::nullopt;
  std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
  return addr;
}

int millis_left(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

// Waits until `fd` is ready for `events`; false at the deadline.
bool wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    int n = ::poll(&p, 1, millis_left(deadline));
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

bool same_user(int fd) {
  ucred peer{};
  socklen_t len = sizeof(peer);
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && peer.uid == ::getuid();
}

// The message a later launch sends: its arguments and working folder.
std::optional<std::string> message_of(const App& app) {
  base::json::Value m = base::json::Value::object();
  m["args"] = app.arguments();
  m["cwd"] = app.backend().working_dir();
  auto text = base::json::write(m);
  if (!text) return std::nullopt;
  return *text;
}

BuildError refused(std::string message) { return BuildError{BuildError::Kind::failed, std::move(message)}; }

// ---- The running process ----

struct Client {
  int fd = -1;
  std::string bytes;
  Clock::time_point deadline;
};

enum class Taken { yes, unreadable, going };

// A whole message from a launch: its arguments go to the main thread.
Taken take(const std::string& bytes, const WeakApp& weak, const Callback& callback) {
  auto message = base::json::parse(bytes);
  if (!message || !message->is_object()) return Taken::unreadable;
  auto a = message->find("args");
  auto c = message->find("cwd");
  if (a == message->end() || !a->is_array() || c == message->end() || !c->is_string()) return Taken::unreadable;
  std::vector<std::string> args;
  for (auto& v : *a) {
    if (!v.is_string()) return Taken::unreadable;
    args.push_back(v.get<std::string>());
  }
  std::string cwd = c->get<std::string>();
  auto app = weak.lock();
  if (!app) return Taken::going;
  // A loop that no longer takes work is ending.
  const bool posted = app->post([callback, args = std::move(args), cwd = std::move(cwd)](App& app) {
    if (callback) callback(app, args, cwd);
    auto rest = args;
    if (!rest.empty()) rest.erase(rest.begin());
    auto urls = opened::urls_from_arguments(rest, cwd, app.context().link_scheme);
    if (!urls.empty()) app.backend().deliver_run_event(RunEvent{RunEvent::Kind::opened, std::move(urls), 0});
  });
  return posted ? Taken::yes : Taken::going;
}

// Reads what a client has sent so far; true when the client is done with (answered or dropped).
bool serve(Client& client, const WeakApp& weak, const Callback& callback) {
  char buffer[4096];
  for (;;) {
    ssize_t n = ::recv(client.fd, buffer, sizeof(buffer), MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
    if (n == 0) {
      // An unreadable message gets no answer.
      const Taken taken = take(client.bytes, weak, callback);
      if (taken != Taken::unreadable) {
        (void)::send(client.fd, taken == Taken::yes ? &kTaken : &kGoing, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
      }
      return true;
    }
    client.bytes.append(buffer, static_cast<std::size_t>(n));
    if (client.bytes.size() > kMostMessageBytes) return true;
  }
}

// Serves every launch side by side, each within its own deadline, until woken.
void listen_loop(int fd, int wake, WeakApp weak, Callback callback, Clock::duration per_client) {
  std::vector<Client> clients;
  for (;;) {
    std::vector<pollfd> fds{{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    auto soonest = Clock::time_point::max();
    for (const auto& c : clients) {
      fds.push_back({c.fd, POLLIN, 0});
      soonest = std::min(soonest, c.deadline);
    }
    const int timeout = clients.empty() ? -1 : millis_left(soonest);
    int n = ::poll(fds.data(), fds.size(), timeout);
    if (n < 0 && errno != EINTR) break;
    if (fds[1].revents & POLLIN) break;
    for (std::size_t i = 0; i < clients.size(); ++i) {
      if (n > 0 && (fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR))) {
        if (serve(clients[i], weak, callback)) clients[i].deadline = Clock::time_point::min();
      }
    }
    const auto now = Clock::now();
    std::erase_if(clients, [&](const Client& c) {
      if (c.deadline > now) return false;
      ::close(c.fd);
      return true;
    });
    if (n > 0 && (fds[0].revents & POLLIN)) {
      for (;;) {
        int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) break;
        // Only the same user's launches count.
        if (clients.size() >= kMostClients || !same_user(client)) {
          ::close(client);
          continue;
        }
        clients.push_back(Client{client, {}, Clock::now() + per_client});
      }
    }
  }
  // Launches still talking are told this process is going, so they take its place.
  for (const auto& c : clients) {
    if (c.deadline != Clock::time_point::min()) (void)::send(c.fd, &kGoing, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    ::close(c.fd);
  }
}

struct Listener {
  int fd = -1;
  int wake[2] = {-1, -1};
  std::filesystem::path path;
  std::thread thread;

  ~Listener() { stop(); }

  // Never waits on a launch: the loop ends at the wake-up, whatever its clients do. The name
  // goes first: once the socket is closed a later launch may bind its own under the same name.
  void stop() {
    if (fd < 0) return;
    ::unlink(path.c_str());
    char c = 0;
    (void)!::write(wake[1], &c, 1);
    if (thread.joinable()) {
      if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
      else
        thread.join();
    }
    ::close(fd);
    ::close(wake[0]);
    ::close(wake[1]);
    fd = -1;
  }
};

// ---- A later launch ----

enum class Found { nothing, stale, running, going };

// What stands at the socket's name, looked at without following a link; a refusal for
// anything that is not a socket of this user.
std::expected<std::pair<Found, int>, BuildError> look(const std::filesystem::path& path) {
  int at = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (at < 0) {
    if (errno == ENOENT) return std::pair{Found::nothing, -1};
    return std::unexpected(refused("the instance socket cannot be looked at: " + path.string() + ": " +
                                   std::strerror(errno)));
  }
  struct stat st {};
  const bool looked = ::fstat(at, &st) == 0;
  // With O_PATH and O_NOFOLLOW a link is opened itself rather than refused.
  if (looked && S_ISLNK(st.st_mode)) {
    ::close(at);
    return std::unexpected(refused("a link stands where the instance socket goes: " + path.string()));
  }
  if (!looked || !S_ISSOCK(st.st_mode)) {
    ::close(at);
    return std::unexpected(refused("something that is not the instance socket stands at " + path.string()));
  }
  if (st.st_uid != ::getuid()) {
    ::close(at);
    return std::unexpected(refused("the instance socket belongs to another user: " + path.string()));
  }
  return std::pair{Found::running, at};
}

// Hands this launch to the process listening on the socket opened as `at` (through
// /proc/self/fd, so the name is never resolved twice). Stale when nobody listens; going when
// the process is closing.
std::expected<Found, BuildError> deliver(int at, const App& app, Clock::time_point deadline) {
  const std::string through = "/proc/self/fd/" + std::to_string(at);
  auto addr = address_of(through);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0 || !addr) {
    if (fd >= 0) ::close(fd);
    return std::unexpected(refused(std::string("no socket for the instance check: ") + std::strerror(errno)));
  }
  auto fail = [fd](std::string why) {
    ::close(fd);
    return std::unexpected(refused(std::move(why)));
  };
  for (;;) {
    if (::connect(fd, reinterpret_cast<sockaddr*>(&*addr), sizeof(*addr)) == 0) break;
    if (errno == EINTR) continue;
    if (errno == ECONNREFUSED) {
      ::close(fd);
      return Found::stale;
    }
    // A full backlog: try again until the deadline.
    if ((errno == EAGAIN || errno == EINPROGRESS) && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    return fail("the running instance did not answer in time");
  }
  // Arguments and the working folder go only to this user's own process.
  if (!same_user(fd)) return fail("the instance socket is served by another user");
  auto message = message_of(app);
  if (!message) return fail("this launch's arguments cannot be written");
  std::string_view rest = *message;
  while (!rest.empty()) {
    ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_for(fd, POLLOUT, deadline)) continue;
    if (n < 0 && (errno == ECONNRESET || errno == EPIPE)) {
      ::close(fd);
      return Found::going;
    }
    if (n <= 0) return fail("the running instance did not take this launch in time");
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  ::shutdown(fd, SHUT_WR);
  char answer = 0;
  for (;;) {
    if (!wait_for(fd, POLLIN, deadline)) return fail("the running instance did not take this launch in time");
    ssize_t n = ::recv(fd, &answer, 1, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n == 1 && answer == kTaken) break;
    // Closed before it took this launch: a listener that ends resets what it never accepted.
    if ((n == 1 && answer == kGoing) || (n < 0 && errno == ECONNRESET)) {
      ::close(fd);
      return Found::going;
    }
    return fail("the running instance did not take this launch");
  }
  ::close(fd);
  return Found::running;
}

// The lock held while a launch looks at the socket and, when nobody listens, binds it. Tried
// without blocking until the deadline: a launch stuck while deciding never keeps the later
// ones waiting for good.
class Deciding {
 public:
  static std::expected<Deciding, BuildError> take(const std::filesystem::path& path, const Deadlines& deadlines) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      return std::unexpected(refused("the instance lock cannot be opened: " + path.string() + ": " +
                                     std::strerror(errno)));
    }
    auto& clock = *deadlines.clock;
    const auto deadline = base::clock::Deadline::after(clock, deadlines.lock);
    for (;;) {
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return Deciding(fd);
      const int error = errno;
      if (error == EINTR) continue;
      if (error != EWOULDBLOCK || deadline.passed(clock)) {
        ::close(fd);
        std::string why = error == EWOULDBLOCK ? "the instance lock is held by another launch: " + path.string()
                                               : "the instance lock cannot be taken: " + path.string() + ": " +
                                                     std::strerror(error);
        base::log::warning("single instance: {}", why);
        return std::unexpected(refused(std::move(why)));
      }
      clock.sleep_for(std::min<base::clock::Duration>(std::chrono::milliseconds(20), deadline.left(clock)));
    }
  }
  Deciding(Deciding&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Deciding& operator=(Deciding&&) = delete;
  ~Deciding() {
    if (fd_ >= 0) ::close(fd_);  // closing lets the lock go
  }

 private:
  explicit Deciding(int fd) : fd_(fd) {}
  int fd_;
};

// A stable name for a data folder, the same in every process: 64-bit FNV-1a in hex.
std::string folder_hash(const std::filesystem::path& folder) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : folder.native()) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  char text[17];
  std::snprintf(text, sizeof(text), "%016" PRIx64, h);
  return text;
}

// A folder only this user can reach: a real folder (not a link), owned by the user, with no
// access for group or others.
bool private_folder(const std::filesystem::path& folder) {
  struct stat st {};
  return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
         (st.st_mode & 077) == 0;
}

}  // namespace

std::expected<std::optional<std::filesystem::path>, std::string> socket_path(const App& app,
                                                                             const paths::Getenv& getenv) {
  auto dir = app.data_dir();
  if (!dir) return std::nullopt;
  auto path = *dir / "instance.sock";
  if (address_of(path)) return path;
  // Too long for a socket address: a short name for this folder where only this user looks.
  const std::string name = (app.context().identifier.empty() ? "instance" : app.context().identifier) + "-" +
                           folder_hash(dir->lexically_normal()) + ".sock";
  paths::Getenv env = getenv ? getenv : paths::Getenv([](const char* n) { return std::getenv(n); });
  if (const char* runtime = env("XDG_RUNTIME_DIR"); runtime && *runtime) {
    std::filesystem::path folder(runtime);
    if (folder.is_absolute() && private_folder(folder) && address_of(folder / name)) return folder / name;
  }
  const std::filesystem::path folder = "/tmp/" + (app.context().identifier.empty() ? std::string("shell")
                                                                                   : app.context().identifier) +
                                       "-" + std::to_string(::getuid());
  if (!address_of(folder / name)) return std::unexpected("no socket address fits the data folder " + dir->string());
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected("the private folder for the instance socket cannot be made: " + folder.string() + ": " +
                           std::strerror(errno));
  }
  if (!private_folder(folder)) {
    return std::unexpected("the folder for the instance socket is not private to this user: " + folder.string());
  }
  return folder / name;
}

Plugin plugin(Callback callback, Deadlines deadlines) {
  auto listener = std::make_shared<Listener>();
  auto on_build = [listener, callback, deadlines](App& app) -> std::expected<void, BuildError> {
    auto where = socket_path(app);
    if (!where) {
      base::log::warning("single instance: {}", where.error());
      return std::unexpected(refused(where.error()));
    }
    if (!*where) return {};
    const std::filesystem::path* path = &**where;
    const auto data = *app.data_dir();
    std::error_code ec;
    std::filesystem::create_directories(data, ec);
    // One launch at a time decides whether a socket is stale and takes its place.
    BASE_TAKE(deciding, Deciding::take(data / "instance.lock", deadlines));

    const auto deadline = Clock::now() + deadlines.launch;
    for (;;) {
      BASE_TAKE(found, look(*path));
      auto [what, at] = found;
      if (what != Found::running) break;
      auto delivered = deliver(at, app, deadline);
      ::close(at);
      if (!delivered) return std::unexpected(delivered.error());
      if (*delivered == Found::running) {
        return std::unexpected(BuildError{BuildError::Kind::delivered_to_running, "already running"});
      }
      if (*delivered == Found::going) {
        // It removes its socket as it goes; look again until it has.
        if (Clock::now() >= deadline) return std::unexpected(refused("the running instance did not close in time"));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        continue;
      }
      // Nobody listens: the socket is an earlier run's. Removed only while it still is one.
      BASE_TAKE(again, look(*path));
      if (again.second >= 0) ::close(again.second);
      if (again.first == Found::running && ::unlink(path->c_str()) != 0 && errno != ENOENT) {
        return std::unexpected(refused("a stale instance socket cannot be removed: " + path->string() + ": " +
                                       std::strerror(errno)));
      }
      break;
    }

    auto addr = *address_of(*path);
    // Non-blocking: the loop takes every waiting launch at once and never stalls in accept.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        ::listen(fd, SOMAXCONN) != 0 || ::pipe2(listener->wake, O_CLOEXEC) != 0) {
      // Never a second process answering for the user: stop and say why.
      std::string why = "cannot listen at " + path->string() + ": " + std::strerror(errno);
      base::log::warning("single instance: {}", why);
      if (fd >= 0) ::close(fd);
      return std::unexpected(refused(why));
    }
    ::chmod(path->c_str(), 0600);
    listener->fd = fd;
    listener->path = *path;
    listener->thread = std::thread(listen_loop, fd, listener->wake[0], app.weak(), callback, deadlines.per_client);
    return {};
  };
  auto on_run_event = [listener](App&, const RunEvent& event) {
    if (event.kind == RunEvent::Kind::exit) listener->stop();
  };
  return Plugin{"single-instance", std::nullopt, on_build, on_run_event};
}

}  // namespace shell::single_instance
