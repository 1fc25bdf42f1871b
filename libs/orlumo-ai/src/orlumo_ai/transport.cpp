#include "orlumo_ai/transport.hpp"

#include <algorithm>
#include <utility>

#include <curl/curl.h>

namespace orlumo_ai::transport {
namespace {

CURL* easy(void* handle) { return static_cast<CURL*>(handle); }

struct Sink {
  std::string body;
  bool cut = false;
};

std::size_t keep(char* data, std::size_t size, std::size_t count, void* user) {
  auto& sink = *static_cast<Sink*>(user);
  std::size_t n = size * count;
  std::size_t room = MAX_BODY - sink.body.size();
  sink.body.append(data, std::min(n, room));
  if (sink.body.size() < MAX_BODY) return n;
  // Full: a short count makes curl stop reading; the cut is marked so it is not a failure.
  sink.cut = true;
  return n == 0 ? 1 : 0;
}

struct Headers {
  curl_slist* list = nullptr;
  ~Headers() { curl_slist_free_all(list); }
  bool add(const std::string& line) {
    curl_slist* next = curl_slist_append(list, line.c_str());
    if (!next) return false;
    list = next;
    return true;
  }
};

}  // namespace

bool unreached(int curl_code) { return curl_code != CURLE_OPERATION_TIMEDOUT; }

std::expected<HttpClient, HttpClient::CannotBuild> HttpClient::make() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!ready) return std::unexpected(CannotBuild{});
  CURL* handle = curl_easy_init();
  if (!handle) return std::unexpected(CannotBuild{});
  return HttpClient(handle);
}

HttpClient::HttpClient(HttpClient&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)), limit_(other.limit_) {}
HttpClient& HttpClient::operator=(HttpClient&& other) noexcept {
  std::swap(handle_, other.handle_);
  limit_ = other.limit_;
  return *this;
}
HttpClient::~HttpClient() {
  if (handle_) curl_easy_cleanup(easy(handle_));
}

Sent HttpClient::send(const HttpRequest& request) {
  CURL* h = easy(handle_);
  curl_easy_reset(h);
  Sink sink;
  Headers headers;
  bool built = true;
  for (const auto& [name, value] : request.headers) built = built && headers.add(name + ": " + value);
  // Switched off: curl adds these on its own otherwise.
  built = built && headers.add("Accept:") && headers.add("Expect:");
  if (!built) return std::unexpected(Failed{true});
  const std::string url = request.url.href();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limit_.count()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.list);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, keep);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  if (request.post) {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  } else {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  }
  CURLcode done = curl_easy_perform(h);
  if (done != CURLE_OK && !(done == CURLE_WRITE_ERROR && sink.cut))
    return std::unexpected(Failed{unreached(done)});
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  return HttpAnswer{static_cast<std::uint16_t>(status), std::move(sink.body)};
}

}  // namespace orlumo_ai::transport
