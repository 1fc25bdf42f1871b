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

constexpr std::size_t kHeadLimit = 64 * 1024;  // an answer head, interim heads each too
constexpr std::size_t kLineLimit = 4096;        // a chunk-size or trailer line
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kWriteChunk = 1024 * 1024;
constexpr std::size_t kGrowBy = 256 * 1024;           // a length-framed body's buffer grows by this
constexpr std::size_t kFollowFrom = 4 * 1024 * 1024;  // from here a body has helper threads

Error unreachable() { return Error{Error::Unreachable{}}; }
Error malformed() { return Error{Error::Malformed{}}; }

bool is_tchar(char c) {
  return base::ascii::is_alnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_tchar); }

// Visible ASCII, tab and bytes above 0x7F; never CR, LF, NUL, another control byte or DEL.
bool is_header_value(std::string_view s) {
  return std::none_of(s.begin(), s.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && b != '\t') || b == 0x7F;
  });
}

// "/" then visible ASCII only: no scheme, no host, nothing a request line cannot carry.
bool is_origin_path(std::string_view s) {
  return !s.empty() && s.front() == '/' && std::all_of(s.begin(), s.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b > 0x20 && b < 0x7F;
  });
}

std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

struct Head {
  std::uint16_t status = 0;
  Headers headers;
};

// A complete head in `text` (the CRLF CRLF excluded); none when it does not read.
std::optional<Head> parse_head(std::string_view text) {
  Head head;
  std::size_t at = text.find("\r\n");
  std::string_view line = text.substr(0, at);
  if (line.size() < 12 || line.substr(0, 7) != "HTTP/1." || (line[7] != '0' && line[7] != '1') ||
      line[8] != ' ' || (line.size() > 12 && line[12] != ' ')) {
    return std::nullopt;
  }
  for (std::size_t i = 9; i < 12; ++i) {
    if (!base::ascii::is_digit(line[i])) return std::nullopt;
    head.status = static_cast<std::uint16_t>(head.status * 10 + (line[i] - '0'));
  }
  while (at != std::string_view::npos) {
    const std::size_t from = at + 2;
    at = text.find("\r\n", from);
    line = text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !is_token(line.substr(0, colon))) return std::nullopt;
    const std::string_view value = trim_ows(line.substr(colon + 1));
    if (!is_header_value(value)) return std::nullopt;
    head.headers.emplace_back(base::ascii::lower(line.substr(0, colon)), std::string(value));
  }
  return head;
}

enum class Framing { none, length, chunked, close };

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
  const std::string wanted = base::ascii::lower(name);
  for (const auto& [n, v] : headers) {
    if (n == wanted) return std::string_view(v);
  }
  return std::nullopt;
}

std::optional<std::uint64_t> declared_length(const Headers& headers) {
  const auto value = header(headers, "content-length");
  if (!value) return std::nullopt;
  for (char c : *value) {
    const auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 || b > 0x7E) && b != '\t') return std::nullopt;
  }
  std::string_view digits = *value;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : digits) {
    if (!base::ascii::is_digit(c)) return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    if (n > (UINT64_MAX - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

// ---- The exchange ----------------------------------------------------------------------------

namespace detail {

class Exchange {
 public:
  Exchange(watch::Watched watched, std::shared_ptr<body::Gate> gate)
      : watched_(std::move(watched)), gate_(std::move(gate)) {}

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
        const net::Instant until = net::deadline_after(hold);
        while (!gate_->opened() && !final_ && net::Clock::now() < until) {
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

  const Head& head() const { return *final_; }
  Framing framing() const { return framing_; }
  std::optional<std::uint64_t> remaining() const {
    return framing_ == Framing::length ? std::optional<std::uint64_t>(remaining_) : std::nullopt;
  }

  // Body bytes of a length-framed answer straight into `into`, up to its size; 0 at the end
  // of the body.
  std::expected<std::size_t, std::error_code> read_into(std::span<std::uint8_t> into) {
    if (remaining_ == 0) {
      finished_ = true;
      return 0;
    }
    const std::size_t most = static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), remaining_));
    std::size_t n = 0;
    if (available() > 0) {
      n = std::min(most, available());
      std::memcpy(into.data(), in_.data() + pos_, n);
      pos_ += n;
    } else {
      auto r = watched_.read(into.first(most));
      if (!r) return std::unexpected(r.error());
      if (*r == 0) return std::unexpected(std::make_error_code(std::errc::connection_aborted));
      n = *r;
    }
    remaining_ -= n;
    return n;
  }

  // The next piece of the body, empty at its end.
  std::expected<std::span<const std::uint8_t>, std::error_code> next() {
    switch (framing_) {
      case Framing::none:
        return finish();
      case Framing::length: {
        if (remaining_ == 0) return finish();
        if (available() == 0) {
          auto n = fill();
          if (!n) return std::unexpected(n.error());
          if (*n == 0) return std::unexpected(std::make_error_code(std::errc::connection_aborted));
        }
        return take(static_cast<std::size_t>(std::min<std::uint64_t>(available(), remaining_)), remaining_);
      }
      case Framing::close: {
        if (available() == 0) {
          auto n = fill();
          if (!n) return std::unexpected(n.error());
          if (*n == 0) return finish();
        }
        std::uint64_t unbounded = UINT64_MAX;
        return take(available(), unbounded);
      }
      case Framing::chunked:
        return next_chunk();
    }
    return finish();
  }

 private:
  static std::span<const std::uint8_t> as_bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
  }

  std::size_t available() const { return in_.size() - pos_; }

  std::span<const std::uint8_t> finish() {
    finished_ = true;
    return {};
  }

  std::span<const std::uint8_t> take(std::size_t n, std::uint64_t& budget) {
    const std::span<const std::uint8_t> piece(in_.data() + pos_, n);
    pos_ += n;
    budget -= n;
    return piece;
  }

  // Reads more into the buffer, waiting as the watchdog allows; 0 at the end of the stream.
  std::expected<std::size_t, std::error_code> fill() {
    if (pos_ == in_.size()) {
      in_.clear();
      pos_ = 0;
    }
    const std::size_t old = in_.size();
    in_.resize(old + kReadChunk);
    auto n = watched_.read(std::span<std::uint8_t>(in_.data() + old, kReadChunk));
    in_.resize(old + (n ? *n : 0));
    return n;
  }

  // One read when the stream has bytes, else one wait until `until`; then the heads read.
  std::expected<void, std::error_code> pump(net::Instant until) {
    std::uint8_t scratch[16 * 1024];
    auto t = watched_.try_read(scratch);
    if (!t) return std::unexpected(t.error());
    if (t->end) return std::unexpected(std::make_error_code(std::errc::connection_aborted));
    if (t->wants != 0) {
      auto w = watched_.wait(t->wants, until);
      if (!w) return std::unexpected(w.error());
      return {};
    }
    in_.insert(in_.end(), scratch, scratch + t->moved);
    return read_heads();
  }

  // Interim heads are taken and dropped (100 opens the gate); the final one ends the search.
  std::expected<void, std::error_code> read_heads() {
    while (!final_) {
      const std::string_view text(reinterpret_cast<const char*>(in_.data() + pos_), available());
      const std::size_t end = text.find("\r\n\r\n");
      if (end == std::string_view::npos) {
        if (available() > kHeadLimit) return std::unexpected(std::make_error_code(std::errc::bad_message));
        return {};
      }
      if (end > kHeadLimit) return std::unexpected(std::make_error_code(std::errc::bad_message));
      auto head = parse_head(text.substr(0, end));
      if (!head) return std::unexpected(std::make_error_code(std::errc::bad_message));
      pos_ += end + 4;
      if (head->status >= 100 && head->status < 200) {
        if (head->status == 100 && gate_) gate_->open();
        continue;
      }
      if (auto r = frame(*head); !r) return r;
      final_ = std::move(*head);
    }
    return {};
  }

  std::expected<void, std::error_code> frame(const Head& head) {
    if (head.status == 204 || head.status == 304) {
      framing_ = Framing::none;
      return {};
    }
    if (const auto coding = header(head.headers, "transfer-encoding")) {
      std::string_view last = *coding;
      if (const std::size_t comma = last.rfind(','); comma != std::string_view::npos) last = last.substr(comma + 1);
      framing_ = base::ascii::lower(trim_ows(last)) == "chunked" ? Framing::chunked : Framing::close;
      return {};
    }
    if (header(head.headers, "content-length")) {
      const auto length = declared_length(head.headers);
      if (!length) return std::unexpected(std::make_error_code(std::errc::bad_message));
      framing_ = Framing::length;
      remaining_ = *length;
      return {};
    }
    framing_ = Framing::close;
    return {};
  }

  // A line of the chunked coding, without its CRLF.
  std::expected<std::string, std::error_code> line() {
    while (true) {
      const std::string_view text(reinterpret_cast<const char*>(in_.data() + pos_), available());
      const std::size_t end = text.find("\r\n");
      if (end != std::string_view::npos) {
        std::string out(text.substr(0, end));
        pos_ += end + 2;
        return out;
      }
      if (available() > kLineLimit) return std::unexpected(std::make_error_code(std::errc::bad_message));
      auto n = fill();
      if (!n) return std::unexpected(n.error());
      if (*n == 0) return std::unexpected(std::make_error_code(std::errc::connection_aborted));
    }
  }

  std::expected<std::span<const std::uint8_t>, std::error_code> next_chunk() {
    const auto bad = std::unexpected(std::make_error_code(std::errc::bad_message));
    while (true) {
      if (done_) return finish();
      if (remaining_ > 0) {
        if (available() == 0) {
          auto n = fill();
          if (!n) return std::unexpected(n.error());
          if (*n == 0) return std::unexpected(std::make_error_code(std::errc::connection_aborted));
        }
        return take(static_cast<std::size_t>(std::min<std::uint64_t>(available(), remaining_)), remaining_);
      }
      if (in_chunk_) {  // the CRLF after a chunk's data
        auto l = line();
        if (!l) return std::unexpected(l.error());
        if (!l->empty()) return bad;
        in_chunk_ = false;
      }
      auto l = line();
      if (!l) return std::unexpected(l.error());
      std::string_view size = *l;
      if (const std::size_t semi = size.find(';'); semi != std::string_view::npos) size = size.substr(0, semi);
      size = trim_ows(size);
      if (size.empty()) return bad;
      std::uint64_t n = 0;
      for (char c : size) {
        if (!base::ascii::is_hex_digit(c) || n > (UINT64_MAX >> 4)) return bad;
        n = n << 4 | static_cast<std::uint64_t>(base::ascii::is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
      }
      if (n == 0) {
        // Trailers are skipped up to the empty line.
        while (true) {
          auto t = line();
          if (!t) return std::unexpected(t.error());
          if (t->empty()) break;
        }
        done_ = true;
        continue;
      }
      remaining_ = n;
      in_chunk_ = true;
    }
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
        std::uint8_t scratch[16 * 1024];
        auto r = watched_.try_read(scratch);
        if (!r) return std::unexpected(r.error());
        if (r->end) return std::unexpected(std::make_error_code(std::errc::connection_aborted));
        in_.insert(in_.end(), scratch, scratch + r->moved);
        if (auto h = read_heads(); !h) return h;
      }
    }
    return {};
  }

  watch::Watched watched_;
  std::shared_ptr<body::Gate> gate_;
  std::vector<std::uint8_t> in_;
  std::size_t pos_ = 0;
  std::optional<Head> final_;
  Framing framing_ = Framing::none;
  std::uint64_t remaining_ = 0;
  bool in_chunk_ = false;
  bool done_ = false;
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
    if (!is_header_value(value)) return std::unexpected(Error{Error::NotPaired{}});
    head.append("authorization: ").append(value).append("\r\n");
  }
  for (const auto& [name, value] : headers) {
    if (!is_token(name) || !is_header_value(value)) return std::unexpected(malformed());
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
    out.reserve(total);
    // A long body's pages are made ready ahead of the reads, and it is hashed behind them,
    // each on a thread of its own.
    std::optional<Prefault> prefault;
    std::optional<digest::Following> following;
    if (total >= kFollowFrom) prefault.emplace(out.data(), total);
    if (hash != nullptr && total >= kFollowFrom) following.emplace(*hash, out.data());
    std::size_t filled = 0;
    while (filled < total) {
      // Grown a piece at a time, so each piece is zeroed in the cache the read then lands in.
      if (filled == out.size()) out.resize(std::min(total, filled + kGrowBy));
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
