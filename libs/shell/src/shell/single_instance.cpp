#include "shell/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "base/json.hpp"
#include "base/log.hpp"
#include "shell/backend.hpp"
#include "shell/opened.hpp"

namespace shell::single_instance {

namespace {

constexpr std::size_t kMostMessageBytes = 1 << 20;

std::optional<sockaddr_un> address_of(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string& s = path.native();
  if (s.size() >= sizeof(addr.sun_path)) return std::nullopt;
  std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
  return addr;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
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

struct Listener {
  int fd = -1;
  int wake[2] = {-1, -1};
  std::filesystem::path path;
  std::thread thread;

  ~Listener() { stop(); }

  void stop() {
    if (fd < 0) return;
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
    ::unlink(path.c_str());
    fd = -1;
  }
};

void handle(int client, const WeakApp& weak, const Callback& callback) {
  ucred peer{};
  socklen_t len = sizeof(peer);
  // Only the same user's launches count.
  if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != ::getuid()) return;
  std::string bytes;
  char buffer[4096];
  while (bytes.size() <= kMostMessageBytes) {
    ssize_t n = ::recv(client, buffer, sizeof(buffer), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  if (bytes.size() > kMostMessageBytes) return;
  auto message = base::json::parse(bytes);
  if (!message || !message->is_object()) return;
  std::vector<std::string> args;
  std::string cwd;
  auto a = message->find("args");
  auto c = message->find("cwd");
  if (a == message->end() || !a->is_array() || c == message->end() || !c->is_string()) return;
  for (auto& v : *a) {
    if (!v.is_string()) return;
    args.push_back(v.get<std::string>());
  }
  cwd = c->get<std::string>();
  auto app = weak.lock();
  if (!app) return;
  app->post([callback, args = std::move(args), cwd = std::move(cwd)](App& app) {
    if (callback) callback(app, args, cwd);
    auto rest = args;
    if (!rest.empty()) rest.erase(rest.begin());
    auto urls = opened::urls_from_arguments(rest, cwd, app.context().link_scheme);
    if (!urls.empty()) app.backend().deliver_run_event(RunEvent{RunEvent::Kind::opened, std::move(urls), 0});
  });
}

void listen_loop(int fd, int wake, WeakApp weak, Callback callback) {
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    int n = ::poll(fds, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (fds[1].revents & POLLIN)) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    handle(client, weak, callback);
    ::close(client);
  }
}

}  // namespace

std::optional<std::filesystem::path> socket_path(const App& app) {
  auto dir = app.data_dir();
  if (!dir) return std::nullopt;
  auto path = *dir / "instance.sock";
  if (!address_of(path)) return std::nullopt;
  return path;
}

Plugin plugin(Callback callback) {
  auto listener = std::make_shared<Listener>();
  auto on_build = [listener, callback](App& app) -> std::expected<void, BuildError> {
    auto path = socket_path(app);
    if (!path) return {};
    auto addr = *address_of(*path);
    std::error_code ec;
    std::filesystem::create_directories(path->parent_path(), ec);

    int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (client >= 0 && ::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
      auto message = message_of(app);
      bool sent = message && write_all(client, *message);
      ::close(client);
      if (sent) return std::unexpected(BuildError{BuildError::Kind::delivered_to_running, "already running"});
      return {};
    }
    if (client >= 0) ::close(client);

    // Nobody listens: a socket left by an earlier run is stale.
    struct stat st {};
    if (::lstat(path->c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path->c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, 8) != 0 ||
        ::pipe2(listener->wake, O_CLOEXEC) != 0) {
      base::log::warning("single instance: cannot listen at {}: {}", path->c_str(), std::strerror(errno));
      ::close(fd);
      return {};
    }
    ::chmod(path->c_str(), 0600);
    listener->fd = fd;
    listener->path = *path;
    listener->thread = std::thread(listen_loop, fd, listener->wake[0], app.weak(), callback);
    return {};
  };
  auto on_run_event = [listener](App&, const RunEvent& event) {
    if (event.kind == RunEvent::Kind::exit) listener->stop();
  };
  return Plugin{"single-instance", std::nullopt, on_build, on_run_event};
}

}  // namespace shell::single_instance
