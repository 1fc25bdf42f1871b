#pragma once
// The crash-report client: it fills the fields every event carries, runs the filter before
// sending, and hands what is left to its transport as an envelope.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/clock.hpp"
#include "base/json.hpp"

namespace recorder_core::report {

// The parts of the report address the client uses.
struct Address {
  std::string public_key;  // 32 hex digits
  std::string host;        // with ":port" when one is given
  std::string project;     // decimal digits
  bool operator==(const Address&) const = default;
};

// One event on its way out.
struct Envelope {
  std::string event_id;
  std::string sent_at;  // RFC 3339, UTC
  base::json::Value event;
};

// Where envelopes go: send, flush and shut down, each time-out bounded.
class Transport {
 public:
  virtual ~Transport() = default;
  virtual void send(Envelope envelope) = 0;
  virtual bool flush(std::chrono::milliseconds time_out) = 0;
  virtual bool shut_down(std::chrono::milliseconds time_out) { return flush(time_out); }
};

// The client's own do-nothing transport.
class NoTransport final : public Transport {
 public:
  void send(Envelope) override {}
  bool flush(std::chrono::milliseconds) override { return true; }
};

struct Options;
using TransportMaker = std::function<std::unique_ptr<Transport>(const Options&)>;
using Filter = std::function<std::optional<base::json::Value>(base::json::Value event)>;

struct Options {
  std::optional<Address> address;
  std::string release;
  std::string environment = "production";
  std::size_t max_breadcrumbs = 0;
  std::function<bool(const base::json::Value& breadcrumb)> before_breadcrumb = [](const auto&) { return false; };
  Filter before_send;
  TransportMaker transport;
};

// The client's name and version, as "sdk" and in the authentication header.
inline constexpr std::string_view kClientName = "orlumo-report";

class Client {
 public:
  explicit Client(Options options, std::shared_ptr<base::clock::Clock> clock = base::clock::shared_system());
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Fills event_id, timestamp, platform, release, environment and sdk where the event has
  // none, runs the filter and sends what it leaves. Any thread.
  void capture(base::json::Value event);
  bool flush(std::chrono::milliseconds time_out);
  // Whether envelopes can leave at all (the client has a report address).
  bool can_send() const { return options_.address.has_value(); }
  const Options& options() const { return options_; }

 private:
  Options options_;
  std::shared_ptr<base::clock::Clock> clock_;
  std::unique_ptr<Transport> transport_;
};

// RFC 3339 in UTC with milliseconds: "2026-05-04T03:02:01.123Z".
std::string rfc3339(std::int64_t wall_ms);

}  // namespace recorder_core::report
