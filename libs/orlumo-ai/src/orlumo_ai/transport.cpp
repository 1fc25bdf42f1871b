#include "orlumo_ai/transport.hpp"

#include <utility>

namespace orlumo_ai::transport {

std::expected<HttpClient, HttpClient::CannotBuild> HttpClient::make() {
  auto client = base::http::Client::make();
  if (!client) return std::unexpected(CannotBuild{});
  return HttpClient(std::move(*client));
}

Sent HttpClient::send(const HttpRequest& request) {
  base::http::Request r{
      .method = request.post ? base::http::Method::post : base::http::Method::get,
      .url = request.url.href(),
      .headers = request.headers,
      .body = request.post ? request.body : std::string(),
      .time_limit = limit_,
      .body_cap = MAX_BODY,
      // Past the cap an answer is cut, not refused: the caller reads what came.
      .cut_at_cap = true,
      // A provider on this computer or the local network may speak plain http.
      .plain_http = true,
  };
  auto sent = client_.send(r);
  // Only a time-out counts as reached.
  if (!sent) return std::unexpected(Failed{sent.error() != base::http::Failure::timedOut});
  return HttpAnswer{sent->status, std::move(sent->body)};
}

}  // namespace orlumo_ai::transport
