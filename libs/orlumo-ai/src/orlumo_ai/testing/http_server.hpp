#pragma once
// Test-only: a plain HTTP/1.1 server on 127.0.0.1 that answers each connection with the next
// scripted reply and keeps what each request sent. A reply of nullopt stalls until the client
// hangs up; with `repeat`, the last reply answers every later connection too.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace orlumo_ai::testing {

inline int loopback_listener(std::uint16_t& port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd, 16) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    throw std::runtime_error("no loopback listener");
  port = ntohs(address.sin_port);
  return fd;
}

// A port on 127.0.0.1 where nothing listens.
inline std::uint16_t closed_port() {
  std::uint16_t port = 0;
  close(loopback_listener(port));
  return port;
}

class HttpServer {
 public:
  explicit HttpServer(std::vector<std::optional<std::string>> replies, bool repeat = false)
      : replies_(replies.begin(), replies.end()), repeat_(repeat) {
    listener_ = loopback_listener(port_);
    thread_ = std::thread([this] { serve(); });
  }
  ~HttpServer() {
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
  }

  std::string url(std::string_view path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }
  std::uint16_t port() const { return port_; }
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  // Status line, headers and the body with its length.
  static std::string reply(std::string_view status, std::string_view body, std::string_view extra = "") {
    return "HTTP/1.1 " + std::string(status) + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
           std::string(extra) + "Connection: close\r\n\r\n" + std::string(body);
  }

 private:
  void serve() {
    while (true) {
      int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      std::string got = read_request(fd);
      std::optional<std::string> answer;
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(got);
        if (repeat_ && replies_.size() == 1) {
          answer = replies_.front();
        } else if (!replies_.empty()) {
          answer = std::move(replies_.front());
          replies_.pop_front();
        }
      }
      if (answer) {
        for (std::size_t at = 0; at < answer->size();) {
          ssize_t n = ::send(fd, answer->data() + at, answer->size() - at, MSG_NOSIGNAL);
          if (n <= 0) break;
          at += static_cast<std::size_t>(n);
        }
      } else {
        char byte;
        while (recv(fd, &byte, 1, 0) > 0) {
        }
      }
      close(fd);
    }
  }

  static std::string read_request(int fd) {
    std::string got;
    char buffer[4096];
    std::size_t want = std::string::npos;
    while (want == std::string::npos || got.size() < want) {
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
      auto end = got.find("\r\n\r\n");
      if (want == std::string::npos && end != std::string::npos) {
        std::size_t length = 0;
        auto at = got.find("Content-Length: ");
        if (at != std::string::npos && at < end) length = std::stoul(got.substr(at + 16));
        want = end + 4 + length;
      }
    }
    return got;
  }

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::mutex mutex_;
  std::deque<std::optional<std::string>> replies_;
  bool repeat_ = false;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace orlumo_ai::testing
