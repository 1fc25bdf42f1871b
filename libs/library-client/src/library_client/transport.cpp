#include "library_client/transport.hpp"

#include <netinet/tcp.h>
#include <sys/mman.h>
#include <openssl/err.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "base/ascii.hpp"
#include "library_client/wire.hpp"

namespace library_client::transport {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kWriteChunk = 1024 * 1024;
constexpr std::size_t kGrowBy = 256 * 1024;           // a length-framed body's buffer grows by this
constexpr std::size_t kFollowFrom = 4 * 1024 * 1024;  // from here a body has helper threads

Error unreachable() { return Error{Error::Unreachable{}}; }
Error malformed() { return Error{Error::Malformed{}}; }

using http1::is_field_value;
using http1::is_token;

// "/" then visible ASCII only: no scheme, no host, nothing a request line cannot carry.
bool is_origin_path(std::string_view s) {
  return !s.empty() && s.front() == '/' && std::all_of(s.begin(), s.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b > 0x20 && b < 0x7F;
  });
}

// Makes the pages of a buffer ready on a thread of its own, front to back, so the reads that
// land in it take no page fault each. Only a hint: it never changes a byte, and where the
// system has no such call, or no thread is to be had, the reads fault the pages in themselves.
class Prefault {
 public:
  Prefault(const std::uint8_t* bytes, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto from = (reinterpret_cast<std::uintptr_t>(bytes) + page - 1) & ~(page - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(bytes) + size) & ~(page - 1);
    if (to <= from) return;
    try {
      thread_ = std::thread([this, from, to] {
        for (std::uintptr_t at = from; at < to && !stop_.load(std::memory_order_relaxed); at += kStep)
          (void)madvise(reinterpret_cast<void*>(at), std::min<std::uintptr_t>(kStep, to - at), MADV_POPULATE_WRITE);
      });
    } catch (const std::system_error&) {
    }
#else
    (void)bytes, (void)size;
#endif
  }
  ~Prefault() {
    stop_.store(true, std::memory_order_relaxed);
    if (thread_.joinable()) thread_.join();
  }
  Prefault(const Prefault&) = delete;
  Prefault& operator=(const Prefault&) = delete;

 private:
  static constexpr std::uintptr_t kStep = 4 * 1024 * 1024;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

std::optional<std::string_view> header(const Headers& headers, std::string_view name) {
  return http1::header(headers, name);
}

std::optional<std::uint64_t> declared_length(const Headers& headers) { return http1::declared_length(headers); }

// ---- The exchange ----------------------------------------------------------------------------

namespace detail {

class Exchange {
 public:
  Exchange(watch::Watched watched, std::shared_ptr<body::Gate> gate)
      : watched_(std::move(watched)), gate_(std::move(gate)), in_(kReadChunk) {}

  ~Exchange() {
    if (!finished_) return;
    const net::NoSigpipe guard;
    watched_.close_politely();
  }

  // The head, the body as the gate allows, then the final answer head.
  std::expected<void, std::error_code> run(std::string_view head, const body::OutBody& body, Duration hold) {
    if (auto r = send_listening(as_bytes(head)); !r) return r;
    const auto bytes = body.source.view();
    if (!final_ && !bytes.empty()) {
      if (body.held && gate_ && !gate_->opened()) {
        const net::Instant until = watched_.after(hold);
        while (!gate_->opened() && !final_ && watched_.now() < until) {
          if (auto r = pump(until); !r) return r;
        }
      }
      if (!final_) {
        if (auto r = send_listening(bytes); !r) return r;
        if (!final_) body.sent->store(true);
      }
    }
    while (!final_) {
      if (auto r = pump(net::Instant::max()); !r) return r;
    }
    return {};
  }

  const http1::Head& head() const { return reader_.head(); }
  std::optional<std::uint64_t> remaining() const { return reader_.remaining(); }

  // Body bytes of a length-framed answer straight into `into`, up to its size; 0 at the end
  // of the body.
  std::expected<std::size_t, std::error_code> read_into(std::span<std::uint8_t> into) {
    const std::uint64_t left = reader_.remaining().value_or(0);
    if (left == 0) {
      finished_ = true;
      return 0;
    }
    const std::size_t most = static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), left));
    std::size_t n = 0;
    if (pos_ < end_) {
      n = std::min(most, end_ - pos_);
      std::memcpy(into.data(), in_.data() + pos_, n);
      pos_ += n;
    } else {
      auto r = watched_.read(into.first(most));
      if (!r) return std::unexpected(r.error());
      if (*r == 0) return std::unexpected(std::make_error_code(std::errc::connection_aborted));
      n = *r;
    }
    reader_.took(n);
    return n;
  }

  // The next piece of the body, empty at its end.
  std::expected<std::span<const std::uint8_t>, std::error_code> next() {
    while (true) {
      const auto e = step();
      if (!e) return std::unexpected(e.error());
      switch (e->kind) {
        case http1::Event::Kind::data:
          return e->data;
        case http1::Event::Kind::end:
          finished_ = true;
          return std::span<const std::uint8_t>();
        case http1::Event::Kind::more: {
          auto n = fill();
          if (!n) return std::unexpected(n.error());
          if (*n > 0) break;
          if (reader_.closed().kind != http1::Event::Kind::end) {
            return std::unexpected(std::make_error_code(std::errc::connection_aborted));
          }
          finished_ = true;
          return std::span<const std::uint8_t>();
        }
        default:
          return std::unexpected(std::make_error_code(std::errc::bad_message));
      }
    }
  }

 private:
  static std::span<const std::uint8_t> as_bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
  }

  // The reader over what is buffered, the watchdog told whether framing is under way.
  std::expected<http1::Event, std::error_code> step() {
    std::span<const std::uint8_t> input(in_.data() + pos_, end_ - pos_);
    const http1::Event e = reader_.next(input);
    pos_ = end_ - input.size();
    if (auto r = watched_.framing(reader_.in_framing()); !r) return std::unexpected(r.error());
    return e;
  }

  // Reads more once the reader has taken every buffered byte; 0 at the end of the stream.
  std::expected<std::size_t, std::error_code> fill() {
    auto n = watched_.read(in_);
    pos_ = 0;
    end_ = n ? *n : 0;
    return n;
  }

  // One read when the stream has bytes, else one wait until `until`; then the heads read.
  std::expected<void, std::error_code> pump(net::Instant until) {
    auto t = watched_.try_read(in_);
    if (!t) return std::unexpected(t.error());
    if (t->end) return std::unexpected(std::make_error_code(std::errc::connection_aborted));
    if (t->wants != 0) {
      auto w = watched_.wait(t->wants, until);
      if (!w) return std::unexpected(w.error());
      return {};
    }
    pos_ = 0;
    end_ = t->moved;
    return read_heads();
  }

  // Interim heads are taken and dropped (100 opens the gate); the final one ends the search.
  std::expected<void, std::error_code> read_heads() {
    while (!final_) {
      const auto e = step();
      if (!e) return std::unexpected(e.error());
      switch (e->kind) {
        case http1::Event::Kind::more:
          return {};
        case http1::Event::Kind::interim:
          if (reader_.interim_status() == 100 && gate_) gate_->open();
          break;
        case http1::Event::Kind::head:
          final_ = true;
          break;
        default:
          return std::unexpected(std::make_error_code(std::errc::bad_message));
      }
    }
    return {};
  }

  // Writes `bytes`, reading what the server says meanwhile; stops early at a final answer.
  std::expected<void, std::error_code> send_listening(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty() && !final_) {
      auto t = watched_.try_write(bytes.first(std::min(bytes.size(), kWriteChunk)));
      if (!t) return std::unexpected(t.error());
      if (t->wants == 0) {
        if (t->moved == 0) return std::unexpected(std::make_error_code(std::errc::io_error));
        bytes = bytes.subspan(t->moved);
        continue;
      }
      auto w = watched_.wait(static_cast<short>(t->wants | POLLIN));
      if (!w) return std::unexpected(w.error());
      if ((*w & POLLIN) != 0) {
        auto r = watched_.try_read(in_);
        if (!r) return std::unexpected(r.error());
        if (r->end) return std::unexpected(std::make_error_code(std::errc::connection_aborted));
        pos_ = 0;
        end_ = r->moved;
        if (auto h = read_heads(); !h) return h;
      }
    }
    return {};
  }

  watch::Watched watched_;
  std::shared_ptr<body::Gate> gate_;
  http1::Reader reader_;
  // Bytes read and not yet taken by the reader: in_[pos_, end_).
  std::vector<std::uint8_t> in_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool final_ = false;
  bool finished_ = false;
};

}  // namespace detail

// ---- Answers ---------------------------------------------------------------------------------

Answer::Answer(std::unique_ptr<detail::Exchange> exchange) : exchange_(std::move(exchange)) {}
Answer::Answer(Answer&&) noexcept = default;
Answer& Answer::operator=(Answer&&) noexcept = default;
Answer::~Answer() = default;

std::uint16_t Answer::status() const { return exchange_->head().status; }
const Headers& Answer::headers() const { return exchange_->head().headers; }

// ---- Connecting ------------------------------------------------------------------------------

std::expected<watch::Stream, Error> connect(const address::Address& address, Duration limit,
                                            const tls::Config& config) {
  const net::NoSigpipe guard;
  const net::Instant tcp_deadline = net::deadline_after(limit);
  const auto addresses = net::resolve(address.host, address.port, tcp_deadline);
  if (!addresses) return std::unexpected(unreachable());
  std::optional<net::Fd> fd;
  for (const net::SocketAddress& to : *addresses) {
    fd = net::connect_tcp(to, tcp_deadline);
    if (fd || net::Clock::now() >= tcp_deadline) break;
  }
  if (!fd) return std::unexpected(unreachable());
  const int on = 1;
  (void)setsockopt(fd->get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

  tls::Connection tls = tls::connection(config, address);
  if (SSL_set_fd(tls.ssl(), fd->get()) != 1) return std::unexpected(unreachable());
  const net::Instant tls_deadline = net::deadline_after(limit);
  while (true) {
    ERR_clear_error();
    errno = 0;
    const int r = SSL_connect(tls.ssl());
    if (r == 1) break;
    const tls::HandshakeFailure failure = tls::failure_of(tls, r);
    short events = 0;
    if (failure.ssl_error == SSL_ERROR_WANT_READ) events = POLLIN;
    if (failure.ssl_error == SSL_ERROR_WANT_WRITE) events = POLLOUT;
    if (events == 0) {
      return std::unexpected(tls::is_certificate_failure(failure) ? Error{Error::NotTheServer{}} : unreachable());
    }
    if (net::wait_for(fd->get(), events, tls_deadline) <= 0) return std::unexpected(unreachable());
  }
  return watch::Stream{std::move(*fd), std::move(tls)};
}

// ---- Sending ---------------------------------------------------------------------------------

std::expected<Answer, Error> Transport::send(std::string_view method, std::string_view path, const Headers& headers,
                                             body::OutBody body, std::optional<std::string_view> token) const {
  if (!is_token(method) || !is_origin_path(path)) return std::unexpected(malformed());
  std::string head;
  head.reserve(256);
  head.append(method).append(" ").append(path).append(" HTTP/1.1\r\n");
  head.append("host: ").append(address.text()).append("\r\n");
  head.append("content-length: ").append(std::to_string(body.size())).append("\r\n");
  if (token) {
    const std::string value = "Bearer " + std::string(*token);
    if (!is_field_value(value)) return std::unexpected(Error{Error::NotPaired{}});
    head.append("authorization: ").append(value).append("\r\n");
  }
  for (const auto& [name, value] : headers) {
    if (!is_token(name) || !is_field_value(value)) return std::unexpected(malformed());
    head.append(base::ascii::lower(name)).append(": ").append(value).append("\r\n");
  }
  if (body.held) head.append("expect: 100-continue\r\n");
  head.append("\r\n");

  auto stream = connect(address, connect_limit, tls);
  if (!stream) return std::unexpected(stream.error());
  const net::NoSigpipe guard;
  auto exchange = std::make_unique<detail::Exchange>(
      watch::Watched(std::move(*stream), moving_limit, waiting_limit, body.sent),
      body.held ? body.held->gate : nullptr);
  if (!exchange->run(head, body, hold)) return std::unexpected(unreachable());
  return Answer(std::move(exchange));
}

// ---- Reading ---------------------------------------------------------------------------------

std::expected<std::vector<std::uint8_t>, Error> read_capped(Answer& answer, std::uint64_t cap, digest::Sha256* hash) {
  const auto declared = declared_length(answer.headers());
  if (declared && *declared > cap) return std::unexpected(Error{Error::TooLarge{}});
  const net::NoSigpipe guard;
  detail::Exchange& exchange = *answer.exchange_;
  std::vector<std::uint8_t> out;
  if (const auto remaining = exchange.remaining()) {
    // A length within the cap: read in place, with no copy between.
    const auto total = static_cast<std::size_t>(*remaining);
    // A long body's pages are made ready ahead of the reads, and it is hashed behind them,
    // each on a thread of its own.
    std::optional<Prefault> prefault;
    std::optional<digest::Following> following;
    std::size_t filled = 0;
    while (filled < total) {
      if (filled == out.capacity()) {
        // The buffer doubles with what came, never with what was only announced; the helpers
        // move with it.
        if (following) following->finish();
        following.reset();
        prefault.reset();
        out.reserve(std::min(total, std::max(kGrowBy, 2 * filled)));
        if (total >= kFollowFrom) {
          prefault.emplace(out.data() + filled, out.capacity() - filled);
          if (hash != nullptr) following.emplace(*hash, out.data(), filled);
        }
      }
      // Grown a piece at a time, so each piece is zeroed in the cache the read then lands in.
      if (filled == out.size()) out.resize(std::min(out.capacity(), filled + kGrowBy));
      auto n = exchange.read_into(std::span<std::uint8_t>(out).subspan(filled));
      if (!n || *n == 0) return std::unexpected(unreachable());
      if (following) {
        following->landed(filled + *n);
      } else if (hash != nullptr) {
        hash->update(std::span<const std::uint8_t>(out.data() + filled, *n));
      }
      filled += *n;
    }
    if (!exchange.read_into({})) return std::unexpected(unreachable());  // marks the body read
    if (following) following->finish();
    return out;
  }
  while (true) {
    auto piece = exchange.next();
    if (!piece) return std::unexpected(unreachable());
    if (piece->empty()) return out;
    if (piece->size() > cap - out.size()) return std::unexpected(Error{Error::TooLarge{}});
    if (out.size() + piece->size() > out.capacity()) {
      // Doubling, but never past the cap.
      const std::uint64_t wanted = std::max<std::uint64_t>(2 * out.capacity(), out.size() + piece->size());
      out.reserve(static_cast<std::size_t>(std::min(cap, wanted)));
    }
    if (hash != nullptr) hash->update(*piece);
    out.insert(out.end(), piece->begin(), piece->end());
  }
}

Error refusal(Answer answer) {
  const Error status{Error::Status{answer.status()}};
  auto body = read_capped(answer, 4096);
  if (!body) return status;
  auto parsed = wire::read<wire::ErrorBody>(std::string_view(reinterpret_cast<const char*>(body->data()), body->size()));
  if (!parsed || !wire::is_error_code(parsed->code)) return status;
  return Error{Error::Refused{parsed->code}};
}

}  // namespace library_client::transport
