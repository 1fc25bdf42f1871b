#include "recorder_core/report/client.hpp"

#include <ctime>
#include <utility>

#include <fmt/format.h>

#include "base/ids.hpp"
#include "recorder_core/version.hpp"

namespace recorder_core::report {

std::string rfc3339(std::int64_t wall_ms) {
  const std::time_t seconds = static_cast<std::time_t>(wall_ms / 1000);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                     utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(wall_ms % 1000));
}

Client::Client(Options options, std::shared_ptr<base::clock::Clock> clock)
    : options_(std::move(options)), clock_(std::move(clock)) {
  transport_ = options_.transport ? options_.transport(options_) : nullptr;
  if (!transport_) transport_ = std::make_unique<NoTransport>();
}

void Client::capture(base::json::Value event) {
  if (!event.is_object()) return;
  const auto fill = [&](const char* key, base::json::Value value) {
    if (!event.contains(key)) event[key] = std::move(value);
  };
  fill("event_id", base::ids::random_id());
  fill("timestamp", rfc3339(clock_->wall_ms()));
  fill("platform", "native");
  fill("release", options_.release);
  fill("environment", options_.environment);
  fill("sdk", {{"name", kClientName}, {"version", APP_VERSION}});
  // Breadcrumbs are never kept.
  event.erase("breadcrumbs");
  std::optional<base::json::Value> left = options_.before_send ? options_.before_send(std::move(event))
                                                               : std::optional<base::json::Value>(std::move(event));
  if (!left) return;
  std::string id = left->contains("event_id") && (*left)["event_id"].is_string()
                       ? (*left)["event_id"].get<std::string>()
                       : base::ids::random_id();
  transport_->send(Envelope{std::move(id), rfc3339(clock_->wall_ms()), std::move(*left)});
}

bool Client::flush(std::chrono::milliseconds time_out) { return transport_->flush(time_out); }

}  // namespace recorder_core::report
