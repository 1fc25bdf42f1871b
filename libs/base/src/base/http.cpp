#include "base/http.hpp"

#include <algorithm>
#include <charconv>
#include <memory>

#include <curl/curl.h>

namespace base::http {
namespace {

struct Taken {
  const Request* request;
  std::string body;
  bool over_cap = false;
  bool stopped = false;
  std::size_t seen = 0;
  Head head;
  bool head_heard = false;
};

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A body kept whole grows to its stated length once, not by doubling through copies of it; never
// past the cap, whatever the head says.
void reserve_for(Taken& taken) {
  if (taken.request->on_piece) return;
  const auto length = taken.head.header("content-length");
  if (!length) return;
  std::size_t stated = 0;
  const auto [end, error] = std::from_chars(length->data(), length->data() + length->size(), stated);
  if (error != std::errc() || end != length->data() + length->size()) return;
  // An answer past the cap that is refused, not cut, is never kept.
  if (stated > taken.request->body_cap && !taken.request->cut_at_cap) return;
  taken.body.reserve(std::min(stated, taken.request->body_cap));
}

// One line of a head: a status line starts a new head (after "100 Continue" or the like),
// the empty line ends it; a final head is handed to `on_head` there.
std::size_t take_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& taken = *static_cast<Taken*>(user);
  const std::size_t n = size * count;
  const std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    taken.head = Head{};
    const std::size_t space = line.find(' ');
    if (space != std::string_view::npos) {
      unsigned status = 0;
      for (std::size_t i = space + 1; i < line.size() && i < space + 4 && line[i] >= '0' && line[i] <= '9'; ++i)
        status = status * 10 + static_cast<unsigned>(line[i] - '0');
      taken.head.status = static_cast<std::uint16_t>(status);
    }
    return n;
  }
  if (trimmed(line).empty()) {
    if (taken.head.status >= 200 && !taken.head_heard) {
      taken.head_heard = true;
      if (taken.request->on_head && !taken.request->on_head(taken.head)) {
        taken.stopped = true;
        return 0;
      }
      reserve_for(taken);
    }
    return n;
  }
  const std::size_t colon = line.find(':');
  if (colon != std::string_view::npos)
    taken.head.headers.emplace_back(lower(trimmed(line.substr(0, colon))), std::string(trimmed(line.substr(colon + 1))));
  return n;
}

std::size_t take_piece(char* data, std::size_t size, std::size_t count, void* user) {
  auto& taken = *static_cast<Taken*>(user);
  const std::size_t n = size * count;
  taken.seen += n;
  if (taken.seen > taken.request->body_cap) {
    if (taken.request->cut_at_cap && !taken.request->on_piece) {
      taken.body.append(data, n - (taken.seen - taken.request->body_cap));
    }
    taken.over_cap = true;
    return n == 0 ? 1 : 0;  // a short count ends the transfer
  }
  if (taken.request->on_piece) {
    if (!taken.request->on_piece(std::string_view(data, n))) {
      taken.stopped = true;
      return n == 0 ? 1 : 0;
    }
    return n;
  }
  taken.body.append(data, n);
  return n;
}

struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
  bool add(const std::string& line) {
    curl_slist* next = curl_slist_append(list, line.c_str());
    if (next == nullptr) return false;
    list = next;
    return true;
  }
};

}  // namespace

std::optional<std::string> Head::header(std::string_view name) const {
  const std::string wanted = lower(name);
  for (const auto& [key, value] : headers)
    if (key == wanted) return value;
  return std::nullopt;
}

std::expected<Client, Client::CannotBuild> Client::make(Settings settings) {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!ready) return std::unexpected(CannotBuild{});
  return Client(std::move(settings));
}

Sent Client::send(const Request& request) const {
  const bool plain = request.plain_http && request.url.starts_with("http://");
  if (!request.url.starts_with("https://") && !plain) return std::unexpected(Failure::notHttps);
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
  if (!easy) return std::unexpected(Failure::unreached);
  CURL* h = easy.get();
  HeaderList headers;
  bool built = true;
  for (const auto& [name, value] : request.headers) built = built && headers.add(name + ": " + value);
  // Left out: curl adds these on its own otherwise.
  built = built && headers.add("Accept:") && headers.add("Expect:");
  if (!built) return std::unexpected(Failure::unreached);
  Taken taken{&request};
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, plain ? "http,https" : "https");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, request.time_limit.count())));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.list);
  // Large answers arrive in fewer, larger reads, as the curl command takes them.
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 100L * 1024);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, take_piece);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &taken);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, take_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &taken);
  if (request.stall_limit.count() > 0) {
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(std::max<long long>(1, (request.stall_limit.count() + 999) / 1000)));
  }
  if (!settings_.ca_file.empty()) {
    curl_easy_setopt(h, CURLOPT_CAINFO, settings_.ca_file.c_str());
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  }
  if (request.method == Method::post) {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  } else {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  }
  const CURLcode done = curl_easy_perform(h);
  if (taken.over_cap && !request.cut_at_cap) return std::unexpected(Failure::tooLarge);
  if (taken.stopped) return std::unexpected(Failure::stopped);
  if (done == CURLE_OPERATION_TIMEDOUT) return std::unexpected(Failure::timedOut);
  if (done != CURLE_OK && !(done == CURLE_WRITE_ERROR && taken.over_cap)) return std::unexpected(Failure::unreached);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  return Answer{static_cast<std::uint16_t>(status), std::move(taken.body)};
}

}  // namespace base::http
