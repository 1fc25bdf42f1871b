#pragma once
// Test-only: a library server in memory on a loopback port, speaking the wire messages over
// TLS 1.3 with a certificate made at test time. It keeps devices and their tokens, guides (the
// archive bytes, their SHA-256 as the tag, title and steps as the archive reader finds them),
// invitations used once and join requests an admin approves or turns away; and it can misbehave
// for the next requests of a method and path. Each connection has a thread of its own, and each
// request is logged with its headers and the device it came from. Header-only, so no library
// links it.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/testing/certificates.hpp"
#include "base/testing/https_server.hpp"
#include "base/testing/loopback.hpp"
#include "library_client/address.hpp"
#include "library_client/digest.hpp"
#include "library_client/fingerprint.hpp"
#include "library_client/invitation.hpp"
#include "library_client/wire.hpp"
#include "pqz/read.hpp"

namespace library_client::testing {

class LibraryServer {
 public:
  using Headers = std::vector<std::pair<std::string, std::string>>;  // names in lower case

  struct Logged {
    std::string method;
    std::string path;
    Headers headers;
    std::optional<std::string> device;  // the name of the device whose token came
  };

  struct Guide {
    wire::GuideId id;
    wire::Etag etag;
    std::string title;
    std::uint32_t steps = 0;
    std::string updated_at;
    std::vector<std::uint8_t> bytes;
  };

  struct Join {
    std::string device_name;
    std::string commitment;
    wire::Bytes32 server_nonce{};
    std::optional<wire::Bytes32> client_nonce;  // once a wait revealed it
    enum class State { waiting, approved, denied } state = State::waiting;
  };

  // Held requests: `arrived` once one came, then it waits until `release`.
  class Latch {
   public:
    // Blocks the test until `n` requests are held (bounded by the sockets' own time-outs).
    bool wait_arrived(std::size_t n = 1, std::chrono::seconds at_most = std::chrono::seconds(10)) {
      std::unique_lock lock(mutex_);
      return cv_.wait_for(lock, at_most, [&] { return arrived_ >= n; });
    }
    void release() {
      std::lock_guard lock(mutex_);
      released_ = true;
      cv_.notify_all();
    }
    // On the connection's thread.
    void hold_here() {
      std::unique_lock lock(mutex_);
      ++arrived_;
      cv_.notify_all();
      cv_.wait_for(lock, std::chrono::seconds(10), [&] { return released_; });
    }

   private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::size_t arrived_ = 0;
    bool released_ = false;
  };

  explicit LibraryServer(base::testing::Identity identity = base::testing::self_signed(),
                         std::string name = "Test Library")
      : name_(std::move(name)) {
    base::testing::detail::ignore_sigpipe();
    use(identity);
    listener_ = base::testing::detail::loopback_listener(port_);
    if (pipe2(stop_, O_CLOEXEC) != 0) throw std::runtime_error("no stop pipe");
    accepting_ = std::thread([this] { accept_all(); });
  }

  ~LibraryServer() {
    (void)!write(stop_[1], "x", 1);
    accepting_.join();
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      threads.swap(connections_);
      for (auto& [key, latch] : latches_) latch->release();
    }
    for (std::thread& t : threads) t.join();
    close(listener_);
    close(stop_[0]);
    close(stop_[1]);
  }
  LibraryServer(const LibraryServer&) = delete;
  LibraryServer& operator=(const LibraryServer&) = delete;

  std::uint16_t port() const { return port_; }
  address::Address address() const { return *address::Address::make("127.0.0.1", port_); }
  const std::string& name() const { return name_; }
  // The fingerprint of the certificate it shows now.
  fingerprint::Fingerprint fingerprint() const {
    std::lock_guard lock(mutex_);
    return fingerprint_;
  }

  // Another key, or a test authority's leaf, for the connections from now on.
  void use(const base::testing::Identity& identity) {
    std::shared_ptr<SSL_CTX> ctx(SSL_CTX_new(TLS_server_method()), &SSL_CTX_free);
    if (!ctx || SSL_CTX_use_certificate(ctx.get(), identity.cert.get()) != 1 ||
        SSL_CTX_use_PrivateKey(ctx.get(), identity.key.get()) != 1) {
      throw std::runtime_error("no library server identity");
    }
    SSL_CTX_set_min_proto_version(ctx.get(), TLS1_3_VERSION);
    auto fp = fingerprint::Fingerprint::of_certificate(identity.der());
    if (!fp) throw std::runtime_error("no fingerprint");
    std::lock_guard lock(mutex_);
    ctx_ = std::move(ctx);
    fingerprint_ = *fp;
  }

  // ---- Devices

  // A paired device of that name; its token.
  std::string add_device(std::string device_name) {
    std::lock_guard lock(mutex_);
    return add_device_locked(std::move(device_name));
  }
  void revoke(std::string_view token) {
    std::lock_guard lock(mutex_);
    devices_.erase(std::string(token));
  }
  std::vector<std::string> device_names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [token, name] : devices_) out.push_back(name);
    std::sort(out.begin(), out.end());
    return out;
  }

  // ---- Guides, as another device changes them

  // Files the archive's first guide, as a new guide or a new version of it; its tag. Throws
  // on an archive the reader refuses.
  wire::Etag put_guide(const std::vector<std::uint8_t>& archive) {
    auto guide = guide_of(archive);
    if (!guide) throw std::runtime_error("not an archive the server takes");
    std::lock_guard lock(mutex_);
    const wire::Etag tag = guide->etag;
    guides_[guide->id.text()] = std::move(*guide);
    return tag;
  }
  // Any bytes as the guide's archive, tagged by their SHA-256: what a broken or newer server holds.
  wire::Etag put_raw(const wire::GuideId& id, const std::vector<std::uint8_t>& bytes) {
    digest::Sha256 hash;
    hash.update(bytes);
    const wire::Etag tag = wire::Etag::of_digest(hash.finish());
    std::lock_guard lock(mutex_);
    guides_[id.text()] = Guide{id, tag, "", 0, "2026-01-01T00:00:00Z", bytes};
    return tag;
  }
  void remove_guide(const wire::GuideId& id) {
    std::lock_guard lock(mutex_);
    guides_.erase(id.text());
  }
  std::vector<Guide> guides() const {
    std::lock_guard lock(mutex_);
    std::vector<Guide> out;
    for (const auto& [id, g] : guides_) out.push_back(g);
    return out;
  }

  // ---- Invitations and join requests

  // A fresh invitation code, good for one pairing.
  invitation::Invitation invite() {
    std::lock_guard lock(mutex_);
    return invite_locked();
  }
  // Join requests by id, in the order they came.
  std::vector<std::string> join_requests() const {
    std::lock_guard lock(mutex_);
    return join_order_;
  }
  void approve(const std::string& request) { set_join(request, Join::State::approved); }
  void deny(const std::string& request) { set_join(request, Join::State::denied); }
  // The request as if it had run out: the device's next wait finds nothing.
  void forget(const std::string& request) {
    std::lock_guard lock(mutex_);
    joins_.erase(request);
  }
  // The six digits the admin page shows, once the device's wait revealed its nonce.
  std::optional<std::string> join_code(const std::string& request) const {
    std::lock_guard lock(mutex_);
    auto it = joins_.find(request);
    if (it == joins_.end() || !it->second.client_nonce) return std::nullopt;
    return wire::join_code(fingerprint_, *it->second.client_nonce, it->second.server_nonce);
  }

  // ---- Faults, for the next `n` requests of the method and path

  // The connection closed before the head is read, or after `after_body` body bytes.
  void drop(std::string method, std::string path, std::size_t n = 1, std::optional<std::size_t> after_body = {}) {
    add_fault(std::move(method), std::move(path), n, {.kind = Kind::drop, .bytes = after_body});
  }
  // Nothing sent, the connection held until the client goes; or after `after_answer` bytes
  // of the answer.
  void stall(std::string method, std::string path, std::size_t n = 1,
             std::optional<std::size_t> after_answer = {}) {
    add_fault(std::move(method), std::move(path), n, {.kind = Kind::stall, .bytes = after_answer});
  }
  // The answer a byte at a time, `every` apart.
  void drip(std::string method, std::string path, std::chrono::milliseconds every, std::size_t n = 1) {
    add_fault(std::move(method), std::move(path), n, {.kind = Kind::drip, .every = every});
  }
  // This status and body in place of the real answer, after the body was read.
  void answer(std::string method, std::string path, int status, std::string body, std::size_t n = 1) {
    add_fault(std::move(method), std::move(path), n, {.kind = Kind::answer, .status = status, .body = std::move(body)});
  }
  void answer(std::string method, std::string path, int status, const wire::ErrorBody& error, std::size_t n = 1) {
    answer(std::move(method), std::move(path), status, *wire::written(error), n);
  }
  // This status before the body is read (no "100 Continue"), then the connection closed.
  void early(std::string method, std::string path, int status, std::size_t n = 1) {
    add_fault(std::move(method), std::move(path), n, {.kind = Kind::early, .status = status});
  }
  // Held once its head is read, until the latch is released; the test waits on it.
  std::shared_ptr<Latch> hold(std::string method, std::string path, std::size_t n = 1) {
    auto latch = std::make_shared<Latch>();
    {
      std::lock_guard lock(mutex_);
      latches_.emplace_back(method + " " + path, latch);
    }
    add_fault(std::move(method), std::move(path), n, {.kind = Kind::hold, .latch = latch});
    return latch;
  }
  // Where in a request's life `at` runs its action: the head read, the request served (an
  // upload stored) but nothing sent, half the answer sent, or all of it.
  enum class Point { arrived, served, half_sent, sent };
  void at(std::string method, std::string path, Point point, std::function<void(LibraryServer&)> action,
          std::size_t n = 1) {
    add_fault(std::move(method), std::move(path), n, {.kind = Kind::at, .action = std::move(action), .point = point});
  }
  // The real answer with this "etag" header in place of its own.
  void retag(std::string method, std::string path, std::string etag_header, std::size_t n = 1) {
    add_fault(std::move(method), std::move(path), n, {.kind = Kind::retag, .body = std::move(etag_header)});
  }
  // Runs `action` (another device's edit) just before the request is served.
  void before(std::string method, std::string path, std::function<void(LibraryServer&)> action, std::size_t n = 1) {
    add_fault(std::move(method), std::move(path), n, {.kind = Kind::before, .action = std::move(action)});
  }

  // ---- What came

  std::vector<Logged> log() const {
    std::lock_guard lock(mutex_);
    return log_;
  }
  // Called with each request as it is logged, on the connection's thread.
  void observe(std::function<void(const Logged&)> observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
  }
  // The requests logged so far; blocks until at least `n` came or `at_most` passed.
  bool wait_logged(std::size_t n, std::chrono::seconds at_most = std::chrono::seconds(10)) const {
    std::unique_lock lock(mutex_);
    return logged_cv_.wait_for(lock, at_most, [&] { return log_.size() >= n; });
  }

 private:
  enum class Kind { drop, stall, drip, answer, early, hold, before, retag, at };
  struct Fault {
    Kind kind = Kind::drop;
    std::optional<std::size_t> bytes;
    std::chrono::milliseconds every{0};
    int status = 0;
    std::string body;
    std::shared_ptr<Latch> latch;
    std::function<void(LibraryServer&)> action;
    Point point = Point::arrived;
  };
  struct Armed {
    std::string method;
    std::string path;
    std::size_t left = 0;
    Fault fault;
  };
  struct Reply {
    int status = 200;
    Headers headers;
    std::string body;
  };
  struct Request {
    std::string method;
    std::string path;
    Headers headers;
    std::string body;
  };

  static std::string header_of(const Headers& headers, std::string_view name) {
    for (const auto& [n, v] : headers)
      if (n == name) return v;
    return {};
  }

  static std::string random_hex(std::size_t bytes) {
    std::vector<std::uint8_t> b(bytes);
    if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) throw std::runtime_error("no random bytes");
    return wire::hex(b);
  }

  std::string add_device_locked(std::string device_name) {
    std::string token = random_hex(32);
    devices_[token] = std::move(device_name);
    return token;
  }

  invitation::Invitation invite_locked() {
    static constexpr std::string_view kAlphabet = "ABCDEFGHJKMNPQRSTVWXYZ23456789";
    std::vector<std::uint8_t> b(12);
    if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) throw std::runtime_error("no random bytes");
    std::string code;
    for (std::uint8_t x : b) code.push_back(kAlphabet[x % kAlphabet.size()]);
    auto parsed = invitation::Invitation::parse(code);
    if (!parsed) throw std::runtime_error("an invitation code the client does not read: " + code);
    invitations_.push_back(*parsed);
    return *parsed;
  }

  void set_join(const std::string& request, Join::State state) {
    std::lock_guard lock(mutex_);
    if (auto it = joins_.find(request); it != joins_.end()) it->second.state = state;
  }

  void add_fault(std::string method, std::string path, std::size_t n, Fault fault) {
    std::lock_guard lock(mutex_);
    faults_.push_back({std::move(method), std::move(path), n, std::move(fault)});
  }

  std::optional<Fault> take_fault(std::string_view method, std::string_view path) {
    std::lock_guard lock(mutex_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
      if (it->method != method || it->path != path) continue;
      Fault f = it->fault;
      if (--it->left == 0) faults_.erase(it);
      return f;
    }
    return std::nullopt;
  }

  static std::optional<Guide> guide_of(const std::vector<std::uint8_t>& archive) {
    pqz::read::MemorySource source{std::span<const std::uint8_t>(archive)};
    auto package = pqz::read::read(source);
    if (!package || package->guides.empty()) return std::nullopt;
    const pqz::doc::Guide& g = package->guides.front().guide;
    auto id = wire::GuideId::parse(g.id);
    if (!id) return std::nullopt;
    digest::Sha256 hash;
    hash.update(archive);
    return Guide{*id, wire::Etag::of_digest(hash.finish()), g.title, static_cast<std::uint32_t>(g.steps.size()),
                 "2026-01-01T00:00:00Z", archive};
  }

  static wire::GuideSummary summary_of(const Guide& g) {
    return wire::GuideSummary{g.id, g.title, g.steps, g.updated_at, g.etag, std::nullopt};
  }

  static Reply refused(int status, std::string code) {
    return Reply{status, {{"content-type", "application/json"}}, *wire::written(wire::ErrorBody{std::move(code), std::nullopt})};
  }
  template <class Message>
  static Reply json(int status, const Message& m) {
    return Reply{status, {{"content-type", "application/json"}}, *wire::written(m)};
  }

  // The quoted tag of an if-match, or none.
  static std::optional<std::string> quoted(const std::string& value) {
    if (value.size() != 66 || value.front() != '"' || value.back() != '"') return std::nullopt;
    return value.substr(1, 64);
  }

  // Under the lock: the answer to one request.
  Reply serve(const Request& r, const std::optional<std::string>& device) {
    const bool paired = device.has_value();
    constexpr std::string_view kGuides = "/v1/guides";
    if (r.path == kGuides && r.method == "GET") {
      if (!paired) return refused(401, "not-paired");
      wire::GuideList list;
      for (const auto& [id, g] : guides_) list.guides.push_back(summary_of(g));
      return json(200, list);
    }
    if (r.path.starts_with("/v1/guides/")) {
      if (!paired) return refused(401, "not-paired");
      auto id = wire::GuideId::parse(std::string_view(r.path).substr(kGuides.size() + 1));
      if (!id) return refused(404, "not-found");
      auto held = guides_.find(id->text());
      if (r.method == "GET") {
        if (held == guides_.end()) return refused(404, "not-found");
        return Reply{200,
                     {{"content-type", std::string(wire::pqz_media_type())}, {"etag", held->second.etag.header()}},
                     std::string(held->second.bytes.begin(), held->second.bytes.end())};
      }
      if (r.method == "PUT") {
        const std::string if_match = header_of(r.headers, "if-match");
        const std::string if_none = header_of(r.headers, "if-none-match");
        if (if_none == "*") {
          if (held != guides_.end()) return refused(412, "changed");
        } else if (auto tag = quoted(if_match)) {
          if (held == guides_.end() || held->second.etag.text() != *tag) return refused(412, "changed");
        } else {
          return refused(428, "precondition-required");
        }
        auto guide = guide_of(std::vector<std::uint8_t>(r.body.begin(), r.body.end()));
        if (!guide || guide->id != *id) return refused(400, "bad-archive");
        const bool created = held == guides_.end();
        const wire::GuideSummary out = summary_of(*guide);
        guides_[id->text()] = std::move(*guide);
        return json(created ? 201 : 200, out);
      }
      if (r.method == "DELETE") {
        if (held == guides_.end()) return refused(404, "not-found");
        auto tag = quoted(header_of(r.headers, "if-match"));
        if (!tag || held->second.etag.text() != *tag) return refused(412, "changed");
        guides_.erase(held);
        return Reply{204, {}, {}};
      }
      return refused(405, "method");
    }
    if (r.path == "/v1/invitations" && r.method == "POST") {
      if (!paired) return refused(401, "not-paired");
      return json(201, wire::InvitationResponse{invite_locked().text(), 86'400});
    }
    if (r.path == "/v1/device" && r.method == "DELETE") {
      if (!paired) return refused(401, "not-paired");
      devices_.erase(token_of(r));
      return Reply{204, {}, {}};
    }
    if (r.path == "/v1/invitations/proof" && r.method == "POST") {
      auto asked = wire::read<wire::InvitationProofRequest>(r.body);
      if (!asked) return refused(400, "bad-request");
      auto lookup = wire::bytes_32(asked->lookup);
      auto nonce = wire::bytes_32(asked->nonce);
      if (!lookup || !nonce) return refused(400, "bad-request");
      for (const invitation::Invitation& i : invitations_) {
        if (i.lookup() != *lookup) continue;
        // Over its own fingerprint: a device that saw another certificate finds no match.
        return json(200, wire::InvitationProof{wire::hex(i.proof(fingerprint_, *nonce))});
      }
      return refused(403, "pairing-code");
    }
    if (r.path == "/v1/pair" && r.method == "POST") {
      auto asked = wire::read<wire::PairRequest>(r.body);
      if (!asked) return refused(400, "bad-request");
      auto it = std::find_if(invitations_.begin(), invitations_.end(),
                             [&](const invitation::Invitation& i) { return i.text() == asked->code; });
      if (it == invitations_.end()) return refused(403, "pairing-code");
      if (auto name_refused = check_name(asked->deviceName)) return *name_refused;
      invitations_.erase(it);  // used once
      return json(201, wire::PairResponse{add_device_locked(asked->deviceName), name_});
    }
    if (r.path == "/v1/join" && r.method == "POST") {
      auto asked = wire::read<wire::JoinRequest>(r.body);
      if (!asked || !wire::bytes_32(asked->commitment)) return refused(400, "bad-request");
      if (auto name_refused = check_name(asked->deviceName)) return *name_refused;
      const std::string id = random_hex(16);
      Join join{asked->deviceName, asked->commitment};
      if (RAND_bytes(join.server_nonce.data(), static_cast<int>(join.server_nonce.size())) != 1) {
        return refused(500, "no-random");
      }
      const std::string server_nonce = wire::hex(join.server_nonce);
      joins_[id] = std::move(join);
      join_order_.push_back(id);
      return json(202, wire::JoinStarted{id, name_, server_nonce});
    }
    if (r.path.starts_with("/v1/join/") && r.method == "POST") {
      auto it = joins_.find(r.path.substr(9));
      if (it == joins_.end()) return refused(404, "not-found");
      auto waited = wire::read<wire::JoinWait>(r.body);
      if (!waited) return refused(400, "bad-request");
      auto nonce = wire::bytes_32(waited->nonce);
      // The nonce must be the one committed to when the device asked.
      if (!nonce || wire::commitment_of(*nonce) != it->second.commitment) return refused(400, "commitment");
      it->second.client_nonce = *nonce;
      switch (it->second.state) {
        case Join::State::waiting:
          return Reply{202, {{"content-type", "application/json"}}, R"({"state":"waiting"})"};
        case Join::State::denied:
          return refused(403, "join-denied");
        case Join::State::approved: {
          const std::string name = it->second.device_name;
          const std::string token = add_device_locked(name);
          joins_.erase(it);
          base::json::Ordered out = base::json::Ordered::object();
          out["state"] = "letIn";
          out["token"] = token;
          out["deviceName"] = name;
          return Reply{200, {{"content-type", "application/json"}}, out.dump()};
        }
      }
    }
    return refused(404, "not-found");
  }

  std::optional<Reply> check_name(const std::string& name) const {
    if (!wire::is_device_name(name)) return refused(400, "device-name");
    for (const auto& [token, held] : devices_)
      if (held == name) return refused(409, "device-name-taken");
    return std::nullopt;
  }

  static std::string token_of(const Request& r) {
    const std::string value = header_of(r.headers, "authorization");
    constexpr std::string_view kBearer = "Bearer ";
    if (!value.starts_with(kBearer)) return {};
    return value.substr(kBearer.size());
  }

  static std::string reason_of(int status) {
    switch (status) {
      case 200: return "OK";
      case 201: return "Created";
      case 202: return "Accepted";
      case 204: return "No Content";
      case 401: return "Unauthorized";
      case 404: return "Not Found";
      case 412: return "Precondition Failed";
      case 429: return "Too Many Requests";
      default: return "Status";
    }
  }

  static std::string written_reply(const Reply& reply) {
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason_of(reply.status) + "\r\n";
    for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
    if (reply.status != 204) out += "content-length: " + std::to_string(reply.body.size()) + "\r\n";
    out += "connection: close\r\n\r\n";
    return out + reply.body;
  }

  static std::optional<Request> parsed_head(const std::string& head) {
    Request r;
    const std::size_t line_end = head.find("\r\n");
    const std::string line = head.substr(0, line_end);
    const std::size_t a = line.find(' ');
    const std::size_t b = line.find(' ', a + 1);
    if (a == std::string::npos || b == std::string::npos) return std::nullopt;
    r.method = line.substr(0, a);
    r.path = line.substr(a + 1, b - a - 1);
    std::size_t at = line_end + 2;
    while (at < head.size()) {
      const std::size_t end = head.find("\r\n", at);
      if (end == std::string::npos || end == at) break;
      const std::string field = head.substr(at, end - at);
      const std::size_t colon = field.find(':');
      if (colon != std::string::npos) {
        std::string value = field.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        r.headers.emplace_back(base::ascii::lower(field.substr(0, colon)), value);
      }
      at = end + 2;
    }
    return r;
  }

  void accept_all() {
    while (true) {
      const int fd = base::testing::detail::accept_next(listener_, stop_[0]);
      if (fd < 0) return;
      std::lock_guard lock(mutex_);
      connections_.emplace_back([this, fd, ctx = ctx_] { connection(fd, ctx); });
    }
  }

  void connection(int fd, std::shared_ptr<SSL_CTX> ctx) {
    base::testing::detail::bound(fd);
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    SSL* ssl = SSL_new(ctx.get());
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
      base::testing::Peer peer(ssl, fd, stop_[0], [](std::string_view) {});
      try {
        if (exchange(peer)) SSL_shutdown(ssl);
      } catch (const base::testing::PeerGone&) {
      }
    }
    SSL_free(ssl);
    ERR_clear_error();
    close(fd);
  }

  // One request and its answer; false when the connection is to be cut without a close.
  bool exchange(base::testing::Peer& peer) {
    const std::string head = peer.read_head();
    auto request = parsed_head(head);
    if (!request) return false;
    std::optional<Fault> fault = take_fault(request->method, request->path);
    std::optional<std::string> device;
    {
      std::lock_guard lock(mutex_);
      auto it = devices_.find(token_of(*request));
      if (it != devices_.end()) device = it->second;
      log_.push_back({request->method, request->path, request->headers, device});
      if (observer_) observer_(log_.back());
      logged_cv_.notify_all();
    }
    const std::size_t length = base::testing::Peer::length_of(head);
    const auto at_point = [&](Point p) {
      if (fault && fault->kind == Kind::at && fault->point == p) fault->action(*this);
    };
    at_point(Point::arrived);
    if (fault && fault->kind == Kind::drop && !fault->bytes) return false;
    if (fault && fault->kind == Kind::hold) fault->latch->hold_here();
    if (fault && fault->kind == Kind::early) {
      peer.send(written_reply(refused(fault->status, "early")));
      return true;
    }
    if (base::testing::Peer::expects_continue(head)) peer.send("HTTP/1.1 100 Continue\r\n\r\n");
    if (fault && fault->kind == Kind::drop) {
      (void)peer.read_bytes(std::min(*fault->bytes, length));
      return false;
    }
    request->body = peer.read_bytes(length);
    if (fault && fault->kind == Kind::before) fault->action(*this);
    Reply reply;
    if (fault && fault->kind == Kind::answer) {
      reply = Reply{fault->status, {{"content-type", "application/json"}}, fault->body};
    } else {
      std::lock_guard lock(mutex_);
      reply = serve(*request, device);
    }
    if (fault && fault->kind == Kind::retag)
      for (auto& [name, value] : reply.headers)
        if (name == "etag") value = fault->body;
    at_point(Point::served);
    const std::string bytes = written_reply(reply);
    if (fault && fault->kind == Kind::stall) {
      peer.send(bytes.substr(0, std::min(fault->bytes.value_or(0), bytes.size())));
      peer.wait_closed();
      return false;
    }
    if (fault && fault->kind == Kind::drip) {
      for (char c : bytes) {
        peer.send(std::string_view(&c, 1));
        peer.pause(fault->every);
      }
      return true;
    }
    if (fault && fault->kind == Kind::at && fault->point == Point::half_sent) {
      peer.send(bytes.substr(0, bytes.size() / 2));
      at_point(Point::half_sent);
      peer.send(bytes.substr(bytes.size() / 2));
      return true;
    }
    peer.send(bytes);
    at_point(Point::sent);
    return true;
  }

  std::string name_;
  mutable std::mutex mutex_;
  mutable std::condition_variable logged_cv_;
  std::shared_ptr<SSL_CTX> ctx_;
  fingerprint::Fingerprint fingerprint_{fingerprint::Fingerprint::Bytes{}};
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::thread accepting_;
  std::vector<std::thread> connections_;
  std::function<void(const Logged&)> observer_;
  std::map<std::string, std::string> devices_;  // token to name
  std::map<std::string, Guide> guides_;
  std::vector<invitation::Invitation> invitations_;
  std::map<std::string, Join> joins_;
  std::vector<std::string> join_order_;
  std::vector<Armed> faults_;
  std::vector<std::pair<std::string, std::shared_ptr<Latch>>> latches_;
  std::vector<Logged> log_;
};

}  // namespace library_client::testing
