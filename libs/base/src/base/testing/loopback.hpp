#pragma once
// Test-only: the loopback listener the test servers share. Header-only.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace base::testing {

namespace detail {

// A peer that closed first must not end the test process when a last record is written.
inline void ignore_sigpipe() { std::signal(SIGPIPE, SIG_IGN); }

// Every socket a test opens gives up after this long, so a fault cannot hang the run.
inline void bound(int fd) {
  timeval t{.tv_sec = 10, .tv_usec = 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
}

// The host name of a server_name extension: list length, type 0, name length, name.
inline std::optional<std::string> host_name_of(const unsigned char* ext, std::size_t n) {
  if (n < 5 || ext[2] != 0) return std::nullopt;
  const std::size_t len = static_cast<std::size_t>(ext[3]) << 8 | ext[4];
  if (5 + len > n) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(ext + 5), len);
}

// A socket listening on 127.0.0.1 at a port of the system's choice, which goes into `port`.
inline int loopback_listener(std::uint16_t& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof at;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(fd, 16) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
    throw std::runtime_error("no loopback listener");
  }
  port = ntohs(at.sin_port);
  return fd;
}

// The next connection to the listener, or -1 once `stop` is readable.
inline int accept_next(int listener, int stop) {
  while (true) {
    pollfd fds[2] = {{listener, POLLIN, 0}, {stop, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) return -1;
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return fd;
  }
}

}  // namespace detail

}  // namespace base::testing
