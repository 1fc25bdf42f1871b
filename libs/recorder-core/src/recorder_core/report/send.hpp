#pragma once
// The client's transport: a gate that drops envelopes while reports are not allowed, around a
// sender that posts each one on the async runtime and counts the posts in flight.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/clock.hpp"
#include "base/http.hpp"
#include "base/seam.hpp"
#include "recorder_core/report/client.hpp"

namespace recorder_core::report {

// Posts in flight, shared by a sender and its tasks.
struct InFlight {
  std::mutex mutex;
  std::condition_variable_any done;
  std::size_t count = 0;
};

class Send {
 public:
  Send(std::string address, std::string auth, std::optional<base::http::Client> http,
       std::chrono::milliseconds time_limit = std::chrono::seconds(10),
       std::shared_ptr<base::clock::Clock> clock = base::clock::shared_system());
  void send(const Envelope& envelope);
  // Waits while posts are in flight, up to `time_out`; true when none is left.
  bool flush(std::chrono::milliseconds time_out);

 private:
  std::string address_;
  std::string auth_;  // sensitive: never logged
  std::shared_ptr<const base::http::Client> http_;
  std::chrono::milliseconds time_limit_;
  std::shared_ptr<base::clock::Clock> clock_;
  std::shared_ptr<InFlight> in_flight_ = std::make_shared<InFlight>();
};

class Gate final : public Transport {
 public:
  explicit Gate(Send send) : send_(std::move(send)) {}
  void send(Envelope envelope) override;
  bool flush(std::chrono::milliseconds time_out) override { return send_.flush(time_out); }
  bool shut_down(std::chrono::milliseconds time_out) override { return send_.flush(time_out); }

 private:
  Send send_;
};

// What the sender's HTTP client trusts, how long a post may take and the clock of its flush:
// the system's roots and 10 s; tests put a test authority and a shorter limit.
struct SendSettings {
  base::http::Settings http;
  std::chrono::milliseconds time_limit = std::chrono::seconds(10);
  std::shared_ptr<base::clock::Clock> clock = base::clock::shared_system();
};
base::Seam<SendSettings>& send_settings_seam();

// A gate around a sender for the options' address; the do-nothing transport without one.
std::unique_ptr<Transport> SendFactory(const Options& options);

// The end of a post: whatever came back is let go unread.
void heard(base::http::Sent sent);

}  // namespace recorder_core::report
