#pragma once
// The stall watchdog around one TLS stream: every wait of the exchange ends at a deadline that
// each moved byte pushes on. The moving limit holds until the request body has gone; after
// that a blocked wait switches to the waiting limit, and a read that brings bytes back to the
// moving one. A head, a chunk line or the trailers, once begun, must also end within one
// moving limit in all, however the bytes trickle.
#include <poll.h>

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <system_error>

#include "base/clock.hpp"
#include "base/seam.hpp"
#include "library_client/net.hpp"
#include "library_client/tls.hpp"

namespace library_client::watch {

// An open TLS connection over its non-blocking TCP socket.
struct Stream {
  net::Fd fd;
  tls::Connection tls;
};

// The clock the watchdog's deadlines are kept on; tests put a virtual one in its place.
base::Seam<base::clock::Clock>& clock_seam();

// The watchdog's failure: of the timed-out kind, "no byte moved in time".
std::error_code timed_out();

// What one try at the stream came to: bytes moved, the end of the stream, or the poll events
// it waits for before a new try.
struct Try {
  std::size_t moved = 0;
  bool end = false;
  short wants = 0;  // POLLIN or POLLOUT when blocked
};

class Watched {
 public:
  Watched(Stream stream, net::Duration moving_limit, net::Duration waiting_limit,
          std::shared_ptr<const std::atomic<bool>> sent);

  // One attempt each, never blocking.
  std::expected<Try, std::error_code> try_read(std::span<std::uint8_t> into);
  std::expected<Try, std::error_code> try_write(std::span<const std::uint8_t> bytes);

  // The blocked case: into the waiting limit once the body went, the time-out past the
  // deadline, else a wait for `events` until the deadline or `until`, whichever is first.
  // The revents, 0 when `until` came first. A record OpenSSL holds already is ready at once.
  std::expected<short, std::error_code> wait(short events, net::Instant until = net::Instant::max());

  // Whether a piece of framing is under way: the first call that says so starts its deadline,
  // one moving limit away, and a later one past it is the time-out; one that says not ends it.
  std::expected<void, std::error_code> framing(bool under_way);

  // On the watchdog's clock.
  net::Instant now() const { return clock_->now(); }
  net::Instant after(net::Duration d) const { return net::deadline_after(d, now()); }

  // Blocking reads and writes over the tries.
  std::expected<std::size_t, std::error_code> read(std::span<std::uint8_t> into);  // 0 at the end
  std::expected<void, std::error_code> write_all(std::span<const std::uint8_t> bytes);

  // A close notification, tried once, then the socket closes with the object.
  void close_politely();

  bool waiting() const { return waiting_; }

 private:
  void rearm(net::Duration limit) { deadline_ = after(limit); }
  bool record_held();

  Stream stream_;
  std::shared_ptr<base::clock::Clock> clock_;
  net::Duration moving_limit_;
  net::Duration waiting_limit_;
  std::shared_ptr<const std::atomic<bool>> sent_;
  bool waiting_ = false;
  net::Instant deadline_;
  net::Instant framing_deadline_ = net::Instant::max();
};

}  // namespace library_client::watch
