#pragma once
// One HTTP request to an AI provider and the road it travels. Callers take any `Transport`, so
// their logic runs against a recording fake; `HttpClient` is the real one.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/http.hpp"
#include "base/log.hpp"
#include "base/url.hpp"

namespace orlumo_ai::transport {

struct HttpRequest {
  base::url::Url url;
  std::vector<std::pair<std::string, std::string>> headers;  // sent in this order
  std::string body;
  bool post = true;  // false: a GET without a body
};

struct HttpAnswer {
  std::uint16_t status = 0;
  std::string body;  // at most MAX_BODY bytes
};

struct Failed {
  bool unreached = true;  // false only when the request ran out of time
  bool operator==(const Failed&) const = default;
};

using Sent = std::expected<HttpAnswer, Failed>;

constexpr std::size_t MAX_BODY = 8'388'608;

class Transport {
 public:
  virtual ~Transport() = default;
  // Blocking; async command bodies call it through the runtime's blocking pool.
  virtual Sent send(const HttpRequest& request) = 0;
};

class HttpClient final : public Transport {
 public:
  struct CannotBuild {};
  static std::expected<HttpClient, CannotBuild> make();

  Sent send(const HttpRequest& request) override;

  // The total time each request may take; tests shorten it.
  void set_time_limit(std::chrono::milliseconds limit) { limit_ = limit; }

 private:
  explicit HttpClient(base::http::Client client) : client_(std::move(client)) {}
  base::http::Client client_;
  std::chrono::milliseconds limit_{60'000};
};

}  // namespace orlumo_ai::transport

// The headers carry the API key.
template <>
inline constexpr bool base::log::sensitive<orlumo_ai::transport::HttpRequest> = true;
