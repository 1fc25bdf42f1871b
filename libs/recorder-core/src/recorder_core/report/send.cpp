#include "recorder_core/report/send.hpp"

#include <utility>

#include "base/tasks.hpp"
#include "recorder_core/report.hpp"
#include "recorder_core/report/envelope.hpp"
#include "recorder_core/version.hpp"

namespace recorder_core::report {

Send::Send(std::string address, std::string auth, std::optional<base::http::Client> http,
           std::chrono::milliseconds time_limit, std::shared_ptr<base::clock::Clock> clock)
    : address_(std::move(address)),
      auth_(std::move(auth)),
      http_(http ? std::make_shared<const base::http::Client>(std::move(*http)) : nullptr),
      time_limit_(time_limit),
      clock_(std::move(clock)) {}

void Send::send(const Envelope& envelope) {
  if (!http_) return;
  auto body = envelope::bytes(envelope);
  if (!body) return;
  base::http::Request request{
      .method = base::http::Method::post,
      .url = address_,
      .headers = {{std::string(envelope::kAuthHeader), auth_}, {"content-type", std::string(envelope::kContentType)}},
      .body = std::move(*body),
      .time_limit = time_limit_,
      .body_cap = 64 * 1024,
  };
  {
    std::lock_guard lock(in_flight_->mutex);
    ++in_flight_->count;
  }
  (void)base::tasks::runtime()->spawn(
      [http = http_, in_flight = in_flight_, request = std::move(request)] {
        heard(http->send(request));
        std::lock_guard lock(in_flight->mutex);
        if (in_flight->count > 0) --in_flight->count;
        in_flight->done.notify_all();
      });
}

bool Send::flush(std::chrono::milliseconds time_out) {
  const auto deadline = clock_->now() + time_out;
  std::unique_lock lock(in_flight_->mutex);
  while (in_flight_->count > 0) {
    if (!clock_->wait_until(lock, in_flight_->done, deadline) && in_flight_->count > 0) return false;
  }
  return true;
}

void Gate::send(Envelope envelope) {
  if (!ALLOWED.load()) return;
  send_.send(envelope);
}

base::Seam<SendSettings>& send_settings_seam() {
  static base::Seam<SendSettings> seam([] { return std::make_shared<SendSettings>(); });
  return seam;
}

std::unique_ptr<Transport> SendFactory(const Options& options) {
  if (!options.address) return std::make_unique<NoTransport>();
  const auto settings = send_settings_seam().get();
  auto http = base::http::Client::make(settings->http);
  return std::make_unique<Gate>(Send(envelope::address_of(*options.address),
                                     envelope::auth_of(*options.address, APP_VERSION),
                                     http ? std::optional(std::move(*http)) : std::nullopt, settings->time_limit,
                                     settings->clock));
}

void heard(base::http::Sent sent) { (void)sent; }

}  // namespace recorder_core::report
