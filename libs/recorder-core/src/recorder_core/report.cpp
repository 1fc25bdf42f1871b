#include "recorder_core/report.hpp"

#include <mutex>

#include "base/ids.hpp"
#include "base/unicode.hpp"
#include "base/url.hpp"
#include "recorder_core/identity.hpp"
#include "recorder_core/preferences/preferences.hpp"
#include "recorder_core/report/native.hpp"
#include "recorder_core/report/native/platform/crash_logs.hpp"
#include "recorder_core/report/panic.hpp"
#include "recorder_core/report/scrub.hpp"
#include "recorder_core/report/send.hpp"
#include "recorder_core/startup.hpp"

#ifndef ORLUMO_CRASH_REPORT_ADDRESS
#define ORLUMO_CRASH_REPORT_ADDRESS ""
#endif

namespace recorder_core::report {

namespace {

struct Started {
  std::mutex mutex;
  std::unique_ptr<Client> client;
  int starts = 0;
};

Started& started() {
  static Started s;
  return s;
}

bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

base::Seam<std::string>& address_seam() {
  static base::Seam<std::string> seam([] { return std::make_shared<std::string>(ORLUMO_CRASH_REPORT_ADDRESS); });
  return seam;
}

std::optional<Address> parse_address(std::string_view text) {
  auto url = base::url::parse(text);
  if (!url || url->scheme != "https" || !url->password.empty() || !url->host || url->host->empty() ||
      url->query || url->fragment) {
    return std::nullopt;
  }
  if (url->username.size() != 32 || !base::ids::is_id(url->username, true)) return std::nullopt;
  if (url->path.size() != 1 || !all_digits(url->path[0])) return std::nullopt;
  std::string host = url->hostname();
  if (url->port) host += ":" + std::to_string(*url->port);
  return Address{url->username, std::move(host), url->path[0]};
}

Options options(const Address& address) {
  Options o;
  o.address = address;
  o.release = identity::identity().release;
  o.before_send = scrub;
  o.transport = SendFactory;
  return o;
}

namespace {

// Starts the client for the address unless one runs; the caller has checked ALLOWED.
void start_client(std::string_view text) {
  const auto address = parse_address(base::unicode::trim(text));
  if (!address) return;
  auto& s = started();
  std::lock_guard lock(s.mutex);
  if (s.client) return;
  s.client = std::make_unique<Client>(options(*address));
  ++s.starts;
  CLIENT.store(s.client.get());
  catch_fatal_errors();
}

}  // namespace

void start(bool allowed, std::string_view address) {
  ALLOWED.store(allowed);
  if (allowed) start_client(address);
}

int client_starts() {
  auto& s = started();
  std::lock_guard lock(s.mutex);
  return s.starts;
}

std::expected<void, Refused> set_crash_reports(const shell::App& app, bool on) {
  auto saved = preferences::change_kept(app, [on](preferences::Preferences& p) { p.reportsOff = !on; });
  if (!saved) return std::unexpected(Refused::notWritten);
  ALLOWED.store(on);
  // Turned off, a running client stays: its gate drops every envelope from now on.
  if (on) start_client(*address_seam().get());
  return {};
}

base::json::Value usage_event(std::string_view which, const Extras& extras) {
  base::json::Value extra = base::json::Value::object();
  for (const auto& [name, value] : extras) extra[std::string(name)] = value;
  return {{"level", "info"}, {"message", which}, {"extra", std::move(extra)}};
}

void usage(std::string_view which, const Extras& extras) {
  if (!ALLOWED.load()) return;
  if (Client* client = CLIENT.load()) client->capture(usage_event(which, extras));
}

Client& start_for_tests(Options options) {
  auto& s = started();
  std::lock_guard lock(s.mutex);
  s.client = std::make_unique<Client>(std::move(options));
  ++s.starts;
  CLIENT.store(s.client.get());
  return *s.client;
}

void reset_for_tests() {
  auto& s = started();
  std::lock_guard lock(s.mutex);
  put_back_fatal_errors_for_tests();
  CLIENT.store(nullptr);
  s.client.reset();
  s.starts = 0;
  ALLOWED.store(false);
}

}  // namespace recorder_core::report

namespace recorder_core::startup {

Callees::Report Callees::Report::standard() {
  return {
      .crash_address = [] { return *report::address_seam().get(); },
      .write_crash_logs =
          [](std::string_view identifier) {
            report::native::platform::crash_logs()->install(identifier, identity::identity().version);
          },
      .since_last_launch = report::native::report_since_last_launch,
  };
}

}  // namespace recorder_core::startup
