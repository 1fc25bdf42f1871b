#include "library_client/net.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

namespace library_client::net {

Instant deadline_after(Duration d, Instant now) {
  if (d <= Duration::zero()) return now;
  if (d >= Instant::max() - now) return Instant::max();
  return now + std::chrono::duration_cast<Clock::duration>(d);
}

int poll_timeout(Instant deadline) {
  if (deadline == Instant::max()) return -1;
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

IpAddress IpAddress::v4_of(std::array<std::uint8_t, 4> b) {
  IpAddress ip;
  std::memcpy(ip.bytes.data(), b.data(), 4);
  return ip;
}

std::optional<IpAddress> IpAddress::parse(std::string_view text) {
  const std::string s(text);
  IpAddress ip;
  if (inet_pton(AF_INET, s.c_str(), ip.bytes.data()) == 1) return ip;
  ip.v6 = true;
  if (inet_pton(AF_INET6, s.c_str(), ip.bytes.data()) == 1) return ip;
  return std::nullopt;
}

std::optional<IpAddress> IpAddress::of(const sockaddr* at) {
  if (at == nullptr) return std::nullopt;
  IpAddress ip;
  if (at->sa_family == AF_INET) {
    std::memcpy(ip.bytes.data(), &reinterpret_cast<const sockaddr_in*>(at)->sin_addr, 4);
    return ip;
  }
  if (at->sa_family == AF_INET6) {
    ip.v6 = true;
    std::memcpy(ip.bytes.data(), &reinterpret_cast<const sockaddr_in6*>(at)->sin6_addr, 16);
    return ip;
  }
  return std::nullopt;
}

std::string IpAddress::text() const {
  char out[INET6_ADDRSTRLEN] = {};
  inet_ntop(v6 ? AF_INET6 : AF_INET, bytes.data(), out, sizeof out);
  return out;
}

SocketAddress socket_address(const IpAddress& ip, std::uint16_t port) {
  SocketAddress a;
  if (ip.v6) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&a.storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(port);
    std::memcpy(&in6->sin6_addr, ip.bytes.data(), 16);
    a.length = sizeof(sockaddr_in6);
  } else {
    auto* in4 = reinterpret_cast<sockaddr_in*>(&a.storage);
    in4->sin_family = AF_INET;
    in4->sin_port = htons(port);
    std::memcpy(&in4->sin_addr, ip.bytes.data(), 4);
    a.length = sizeof(sockaddr_in);
  }
  return a;
}

NoSigpipe::NoSigpipe() {
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &block, &old_);
  blocked_before_ = sigismember(&old_, SIGPIPE) == 1;
}

NoSigpipe::~NoSigpipe() {
  if (blocked_before_) return;
  sigset_t pending;
  sigemptyset(&pending);
  if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
    // Raised by our own write: taken before the mask goes back, so it is never delivered.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    const timespec now{0, 0};
    while (sigtimedwait(&pipe, nullptr, &now) == -1 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

int wait_for(int fd, short events, Instant deadline) {
  while (true) {
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, poll_timeout(deadline));
    if (n > 0) return p.revents;
    if (n == 0) {
      if (Clock::now() >= deadline) return 0;
      continue;  // a timeout capped at INT_MAX ms
    }
    if (errno != EINTR) return -1;
  }
}

std::optional<Fd> connect_tcp(const SocketAddress& to, Instant deadline) {
  Fd fd(::socket(to.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) return std::nullopt;
  if (::connect(fd.get(), to.get(), to.length) == 0) return fd;
  if (errno != EINPROGRESS && errno != EINTR) return std::nullopt;
  const int ready = wait_for(fd.get(), POLLOUT, deadline);
  if (ready <= 0) return std::nullopt;
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return std::nullopt;
  return fd;
}

namespace {

// One asynchronous lookup. Its notification thread holds it until the lookup ends, so a
// waiter that gives up first frees nothing the resolver still writes.
struct Lookup {
  std::string host;
  std::string service;
  addrinfo hints{};
  gaicb request{};
  ~Lookup() {
    if (request.ar_result != nullptr) freeaddrinfo(request.ar_result);
  }
};

void lookup_done(sigval value) { delete static_cast<std::shared_ptr<Lookup>*>(value.sival_ptr); }

}  // namespace

std::optional<std::vector<SocketAddress>> resolve(const std::string& host, std::uint16_t port, Instant deadline) {
  if (const auto ip = IpAddress::parse(host)) return std::vector<SocketAddress>{socket_address(*ip, port)};
  auto lookup = std::make_shared<Lookup>();
  lookup->host = host;
  lookup->service = std::to_string(port);
  lookup->hints.ai_socktype = SOCK_STREAM;
  lookup->hints.ai_flags = AI_NUMERICSERV;
  lookup->request.ar_name = lookup->host.c_str();
  lookup->request.ar_service = lookup->service.c_str();
  lookup->request.ar_request = &lookup->hints;
  auto* held = new std::shared_ptr<Lookup>(lookup);
  sigevent notify{};
  notify.sigev_notify = SIGEV_THREAD;
  notify.sigev_notify_function = lookup_done;
  notify.sigev_value.sival_ptr = held;
  gaicb* list[1] = {&lookup->request};
  if (getaddrinfo_a(GAI_NOWAIT, list, 1, &notify) != 0) {
    delete held;
    return std::nullopt;
  }
  while (gai_error(&lookup->request) == EAI_INPROGRESS) {
    if (deadline != Instant::max() && Clock::now() >= deadline) {
      // A lookup cancelled before it ran is never notified: its hold is dropped here.
      if (gai_cancel(&lookup->request) == EAI_CANCELED) delete held;
      return std::nullopt;
    }
    timespec wait{};
    const auto left = deadline == Instant::max() ? std::chrono::nanoseconds(std::chrono::seconds(1))
                                                 : std::chrono::nanoseconds(deadline - Clock::now());
    const auto capped = std::min(left, std::chrono::nanoseconds(std::chrono::seconds(1)));
    if (capped > std::chrono::nanoseconds::zero()) {
      wait.tv_sec = static_cast<time_t>(capped.count() / 1'000'000'000);
      wait.tv_nsec = static_cast<long>(capped.count() % 1'000'000'000);
    }
    const gaicb* waiting[1] = {&lookup->request};
    gai_suspend(waiting, 1, &wait);
  }
  if (gai_error(&lookup->request) != 0) return std::nullopt;
  std::vector<SocketAddress> out;
  for (const addrinfo* a = lookup->request.ar_result; a != nullptr; a = a->ai_next) {
    if ((a->ai_family != AF_INET && a->ai_family != AF_INET6) || a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    SocketAddress s;
    std::memcpy(&s.storage, a->ai_addr, a->ai_addrlen);
    s.length = a->ai_addrlen;
    out.push_back(s);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace library_client::net
