#pragma once
// Crash reporting: whether reports may be sent, and the one crash-report client.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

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

void reset_for_tests();

}  // namespace recorder_core::report
