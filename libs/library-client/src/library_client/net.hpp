#pragma once
// Plain sockets as the client uses them: every wait a poll bounded by a deadline on the steady
// clock, so no call blocks past the time it was given.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <array>
#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace library_client::net {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;
using Duration = std::chrono::nanoseconds;

// `now` plus `d`; a sum past the clock's range never expires.
Instant deadline_after(Duration d, Instant now = Clock::now());
// The poll timeout until `deadline`, in whole milliseconds rounded up; -1 for never.
int poll_timeout(Instant deadline);

// An owned file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept;
  ~Fd();
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// An IPv4 or IPv6 address. Orders IPv4 first, each family by its numeric value.
struct IpAddress {
  bool v6 = false;
  std::array<std::uint8_t, 16> bytes{};  // IPv4 in the first four

  static IpAddress v4_of(std::array<std::uint8_t, 4> b);
  static std::optional<IpAddress> parse(std::string_view text);  // a literal, no zone
  // From a socket address of either family; none for another family.
  static std::optional<IpAddress> of(const sockaddr* at);
  std::array<std::uint8_t, 4> v4() const { return {bytes[0], bytes[1], bytes[2], bytes[3]}; }
  std::string text() const;  // IPv6 without brackets

  auto operator<=>(const IpAddress&) const = default;
};

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};
SocketAddress socket_address(const IpAddress& ip, std::uint16_t port);

// While alive, a write to a socket the peer closed fails with EPIPE on this thread instead of
// raising SIGPIPE, which would end the process; the process's own handling is left alone.
// Held around each blocking exchange, not each call, to keep its system calls few.
class NoSigpipe {
 public:
  NoSigpipe();
  ~NoSigpipe();
  NoSigpipe(const NoSigpipe&) = delete;
  NoSigpipe& operator=(const NoSigpipe&) = delete;

 private:
  sigset_t old_{};
  bool blocked_before_ = false;  // then a pending SIGPIPE is not ours to take
};

// Waits until `fd` is ready for `events` or `deadline` passes. The revents, 0 on time-out, or
// -1 on a poll failure.
int wait_for(int fd, short events, Instant deadline);

// A non-blocking TCP connection to `to`, open before `deadline`; none when refused, failed
// or late.
std::optional<Fd> connect_tcp(const SocketAddress& to, Instant deadline);

// The addresses of `host` for `port`, resolved before `deadline`; none when the lookup fails
// or is late. An IP literal is taken as it is.
std::optional<std::vector<SocketAddress>> resolve(const std::string& host, std::uint16_t port, Instant deadline);

}  // namespace library_client::net
