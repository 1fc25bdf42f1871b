#include "library_client/watch.hpp"

#include <openssl/err.h>

#include <string>

namespace library_client::watch {

namespace {

class WatchCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "watch"; }
  std::string message(int) const override { return "no byte moved in time"; }
  std::error_condition default_error_condition(int) const noexcept override {
    return std::make_error_condition(std::errc::timed_out);
  }
};

const WatchCategory& watch_category() {
  static const WatchCategory kCategory;
  return kCategory;
}

// A failed SSL call as an I/O failure; the library's own words are dropped.
std::error_code failure_of(int ssl_error) {
  ERR_clear_error();
  if (ssl_error == SSL_ERROR_SYSCALL && errno != 0) return {errno, std::system_category()};
  return std::make_error_code(std::errc::io_error);
}

// What a try that moved nothing waits for, or its failure.
std::expected<Try, std::error_code> blocked(int ssl_error) {
  switch (ssl_error) {
    case SSL_ERROR_WANT_READ:
      return Try{.wants = POLLIN};
    case SSL_ERROR_WANT_WRITE:
      return Try{.wants = POLLOUT};
    case SSL_ERROR_ZERO_RETURN:
      return Try{.end = true};
    default:
      return std::unexpected(failure_of(ssl_error));
  }
}

}  // namespace

base::Seam<base::clock::Clock>& clock_seam() {
  static base::Seam<base::clock::Clock> seam(base::clock::shared_system);
  return seam;
}

std::error_code timed_out() { return {static_cast<int>(std::errc::timed_out), watch_category()}; }

Watched::Watched(Stream stream, net::Duration moving_limit, net::Duration waiting_limit,
                 std::shared_ptr<const std::atomic<bool>> sent)
    : stream_(std::move(stream)),
      clock_(clock_seam().get()),
      moving_limit_(moving_limit),
      waiting_limit_(waiting_limit),
      sent_(std::move(sent)),
      deadline_(after(moving_limit)) {
  SSL_set_mode(stream_.tls.ssl(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  // Whole socket reads instead of one per record header and one per record.
  SSL_set_read_ahead(stream_.tls.ssl(), 1);
  SSL_set_default_read_buffer_len(stream_.tls.ssl(), 128 * 1024);
}

std::expected<Try, std::error_code> Watched::try_read(std::span<std::uint8_t> into) {
  std::size_t n = 0;
  ERR_clear_error();
  errno = 0;
  const int r = SSL_read_ex(stream_.tls.ssl(), into.data(), into.size(), &n);
  if (r == 1) {
    waiting_ = false;
    rearm(moving_limit_);
    return Try{.moved = n};
  }
  return blocked(SSL_get_error(stream_.tls.ssl(), r));
}

std::expected<Try, std::error_code> Watched::try_write(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return Try{};
  std::size_t n = 0;
  ERR_clear_error();
  errno = 0;
  const int r = SSL_write_ex(stream_.tls.ssl(), bytes.data(), bytes.size(), &n);
  if (r == 1) {
    rearm(waiting_ ? waiting_limit_ : moving_limit_);
    return Try{.moved = n};
  }
  const int e = SSL_get_error(stream_.tls.ssl(), r);
  // A write never meets the end: a closed peer is a failure here.
  if (e == SSL_ERROR_ZERO_RETURN) return std::unexpected(std::make_error_code(std::errc::connection_reset));
  return blocked(e);
}

std::expected<short, std::error_code> Watched::wait(short events, net::Instant until) {
  if (!waiting_ && sent_ && sent_->load()) {
    waiting_ = true;
    rearm(waiting_limit_);
  }
  if ((events & POLLIN) != 0 && record_held()) return POLLIN;
  const net::Instant due = std::min(deadline_, framing_deadline_);
  const net::Instant at = now();
  if (at >= due) return std::unexpected(timed_out());
  const net::Instant end = std::min(due, until);
  // The poll runs on the steady clock, for as long as the watchdog's clock has left.
  const int ready = net::wait_for(stream_.fd.get(), events,
                                  end == net::Instant::max() ? end : net::deadline_after(end - at));
  if (ready < 0) return std::unexpected(std::error_code(errno, std::system_category()));
  if (ready == 0 && end == due) return std::unexpected(timed_out());
  return static_cast<short>(ready);
}

std::expected<void, std::error_code> Watched::framing(bool under_way) {
  if (!under_way) {
    framing_deadline_ = net::Instant::max();
  } else if (framing_deadline_ == net::Instant::max()) {
    framing_deadline_ = after(moving_limit_);
  } else if (now() >= framing_deadline_) {
    return std::unexpected(timed_out());
  }
  return {};
}

// Read ahead, the next records may already be in OpenSSL's buffer, where no poll sees them: one
// is looked at, and a whole one (or an end or failure, which the read then reports) is ready.
bool Watched::record_held() {
  SSL* ssl = stream_.tls.ssl();
  if (SSL_pending(ssl) > 0) return true;
  if (SSL_has_pending(ssl) == 0) return false;
  unsigned char byte = 0;
  std::size_t n = 0;
  ERR_clear_error();
  const int r = SSL_peek_ex(ssl, &byte, 1, &n);
  if (r == 1) return true;
  const int e = SSL_get_error(ssl, r);
  ERR_clear_error();
  return e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE;
}

std::expected<std::size_t, std::error_code> Watched::read(std::span<std::uint8_t> into) {
  while (true) {
    auto t = try_read(into);
    if (!t) return std::unexpected(t.error());
    if (t->end) return 0;
    if (t->wants == 0) return t->moved;
    if (auto w = wait(t->wants); !w) return std::unexpected(w.error());
  }
}

std::expected<void, std::error_code> Watched::write_all(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    auto t = try_write(bytes);
    if (!t) return std::unexpected(t.error());
    if (t->wants != 0) {
      if (auto w = wait(t->wants); !w) return std::unexpected(w.error());
      continue;
    }
    if (t->moved == 0) return std::unexpected(std::make_error_code(std::errc::io_error));
    bytes = bytes.subspan(t->moved);
  }
  return {};
}

void Watched::close_politely() {
  ERR_clear_error();
  SSL_shutdown(stream_.tls.ssl());
  ERR_clear_error();
}

}  // namespace library_client::watch
