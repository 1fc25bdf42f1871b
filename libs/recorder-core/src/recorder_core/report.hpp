#pragma once
// Crash reporting: whether reports may be sent, and the one crash-report client.
#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/names.hpp"
#include "base/seam.hpp"
#include "shell/app.hpp"

namespace recorder_core::report {

// Whether crash and usage reports may be sent; any thread, no lock.
std::atomic<bool>& allowed();

struct Options {
  std::string address;
  std::string release;  // the identity's release
};

// The crash-report client behind its transport.
class Client {
 public:
  virtual ~Client() = default;
};

using ClientMaker = std::function<std::unique_ptr<Client>(const Options&)>;

// The crash-report address built into the program; empty unless the build sets one.
std::string_view crash_address();
// Whether a trimmed address reads as a report address (an http or https URL with a host).
bool parses(std::string_view address);
Options options(std::string_view address);
// Starts the client once for the address (trimmed); an empty or unreadable address starts
// nothing. True when a client runs afterwards.
bool start_client(std::string_view address, const ClientMaker& make);
Client* client();

// The client when no transport is built in: it sends nothing.
std::unique_ptr<Client> quiet_client(const Options& options);

// Clients made in this run (at most one).
int client_starts();

// Where crash reports go: the address built into the program and the client made for it.
// Tests put their own.
class Transport {
 public:
  virtual ~Transport() = default;
  virtual std::string address() const { return std::string(crash_address()); }
  virtual std::unique_ptr<Client> client(const Options& options) const { return quiet_client(options); }
};
base::Seam<Transport>& transport_seam();

enum class Refused { notWritten };
constexpr auto names_of(Refused) { return base::names<Refused>({{Refused::notWritten, "notWritten"}}); }
inline std::string_view code(Refused r) { return base::code_of(r); }
// Saves the choice first; only then sets ALLOWED and, when on, starts the client once.
std::expected<void, Refused> set_crash_reports(const shell::App& app, bool on);

// Sends the usage report of the event with its fields, while the user allows reports.
// Stand-in until usage reports land: the event and its fields are only logged.
void usage(std::string_view event, const std::vector<std::pair<std::string_view, std::uint64_t>>& fields);

// Tests only: no client, none made, reports not allowed.
void reset_for_tests();

}  // namespace recorder_core::report
