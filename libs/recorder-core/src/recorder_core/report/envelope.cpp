#include "recorder_core/report/envelope.hpp"

#include <fmt/format.h>

namespace recorder_core::report::envelope {

std::string address_of(const Address& address) {
  return fmt::format("https://{}/api/{}/envelope/", address.host, address.project);
}

std::string auth_of(const Address& address, std::string_view client_version) {
  return fmt::format("CrashReport key={}, client={}/{}", address.public_key, kClientName, client_version);
}

std::expected<std::string, base::json::WriteError> bytes(const Envelope& envelope) {
  auto header = base::json::write(base::json::Value{{"event_id", envelope.event_id}, {"sent_at", envelope.sent_at}});
  if (!header) return std::unexpected(header.error());
  auto event = base::json::write(envelope.event);
  if (!event) return std::unexpected(event.error());
  auto item = base::json::write(base::json::Value{{"length", event->size()}, {"type", "event"}});
  if (!item) return std::unexpected(item.error());
  return *header + "\n" + *item + "\n" + *event;
}

}  // namespace recorder_core::report::envelope
