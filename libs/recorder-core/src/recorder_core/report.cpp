#include "recorder_core/report.hpp"

#include <fmt/format.h>

#include <mutex>

#include "base/log.hpp"

#include "base/unicode.hpp"
#include "recorder_core/identity.hpp"
#include "recorder_core/preferences/preferences.hpp"
#include "recorder_core/report/native.hpp"
#include "recorder_core/startup.hpp"

#ifndef ORLUMO_CRASH_REPORT_ADDRESS
#define ORLUMO_CRASH_REPORT_ADDRESS ""
#endif

namespace recorder_core::report {

namespace {

struct Holder {
  std::mutex mutex;
  std::unique_ptr<Client> client;
  int starts = 0;
};

Holder& holder() {
  static Holder h;
  return h;
}

}  // namespace

std::atomic<bool>& allowed() {
  static std::atomic<bool> flag{false};
  return flag;
}

std::string_view crash_address() { return ORLUMO_CRASH_REPORT_ADDRESS; }

bool parses(std::string_view address) {
  for (std::string_view scheme : {"https://", "http://"}) {
    if (address.starts_with(scheme)) {
      auto rest = address.substr(scheme.size());
      auto host = rest.substr(0, rest.find_first_of("/?#"));
      if (auto at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
      return !host.empty() && host.find_first_of(" \t") == std::string_view::npos;
    }
  }
  return false;
}

Options options(std::string_view address) {
  return Options{std::string(address), identity::identity().release};
}

bool start_client(std::string_view address, const ClientMaker& make) {
  auto trimmed = base::unicode::trim(address);
  auto& h = holder();
  std::lock_guard lock(h.mutex);
  if (h.client) return true;
  if (trimmed.empty() || !parses(trimmed) || !make) return false;
  h.client = make(options(trimmed));
  if (h.client) ++h.starts;
  return h.client != nullptr;
}

Client* client() {
  auto& h = holder();
  std::lock_guard lock(h.mutex);
  return h.client.get();
}

std::unique_ptr<Client> quiet_client(const Options&) { return std::make_unique<Client>(); }

int client_starts() {
  auto& h = holder();
  std::lock_guard lock(h.mutex);
  return h.starts;
}

base::Seam<Transport>& transport_seam() {
  static base::Seam<Transport> seam([] { return std::make_shared<Transport>(); });
  return seam;
}

std::expected<void, Refused> set_crash_reports(const shell::App& app, bool on) {
  auto saved = preferences::change_kept(app, [on](preferences::Preferences& p) { p.reportsOff = !on; });
  if (!saved) return std::unexpected(Refused::notWritten);
  (void)allowed().exchange(on);
  if (!on) return {};  // the client keeps running; the cleared flag drops every report
  const auto transport = transport_seam().get();
  (void)start_client(transport->address(), [&transport](const Options& o) { return transport->client(o); });
  return {};
}

void reset_for_tests() {
  auto& h = holder();
  std::lock_guard lock(h.mutex);
  h.client.reset();
  h.starts = 0;
  allowed() = false;
}

void usage(std::string_view event, const std::vector<std::pair<std::string_view, std::uint64_t>>& fields) {
  std::string listed;
  for (const auto& [name, value] : fields) listed += fmt::format(" {}={}", name, value);
  base::log::debug("report::usage {}{}", event, listed);
}

}  // namespace recorder_core::report

namespace recorder_core::startup {

Callees::Report Callees::Report::standard() {
  return {
      .crash_address = [] { return report::transport_seam().get()->address(); },
      .make_client = [](const report::Options& o) { return report::transport_seam().get()->client(o); },
      .since_last_launch = report::native::report_since_last_launch,
  };
}

}  // namespace recorder_core::startup
