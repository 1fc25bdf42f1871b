#pragma once
// Managed enrolment: with a server named by the policy, this computer joins it by itself, with
// the policy's enrolment code or by asking and waiting for the admin, trying numbered names when
// its own is taken and again every 300 s while the server cannot be reached. One task at a time,
// on the blocking pool; its progress is the state the Settings page shows.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "base/clock.hpp"
#include "base/json.hpp"
#include "base/names.hpp"
#include "recorder_core/commands/dispatch.hpp"
#include "shell/app.hpp"
#include "travoline_orlumo/server_join.hpp"

namespace travoline_orlumo::server {

struct ManagedJoin {
  enum class Kind { joining, waiting, unreachable, nameTaken, turnedAway, ranOut, failed };
  Kind kind = Kind::joining;
  std::string serverName;  // for waiting
  std::string code;        // for waiting: "123 456"
  bool operator==(const ManagedJoin&) const = default;
  // {"kind"} and, for waiting, "serverName" and "code".
  base::json::Ordered to_json() const;
};
constexpr auto names_of(ManagedJoin::Kind) {
  using K = ManagedJoin::Kind;
  return base::names<K>({{K::joining, "joining"},
                         {K::waiting, "waiting"},
                         {K::unreachable, "unreachable"},
                         {K::nameTaken, "nameTaken"},
                         {K::turnedAway, "turnedAway"},
                         {K::ranOut, "ranOut"},
                         {K::failed, "failed"}});
}
inline std::string_view code(ManagedJoin::Kind k) { return base::code_of(k); }

struct ManagedSlot {
  std::mutex mutex;
  std::optional<ManagedJoin> state;
};
ManagedSlot& MANAGED();
// True while an enrolment task runs.
std::atomic<bool>& MANAGED_RUNNING();

// Replaces the state, then tells every window with "library://server".
void set_managed(const shell::App& app, std::optional<ManagedJoin> state);
std::optional<ManagedJoin> managed_state();

// The forced address and the state; none without either.
struct ManagedJoinView {
  std::string address;
  ManagedJoin state;
  base::json::Ordered to_json() const;
};
std::optional<ManagedJoinView> managed_join();

inline constexpr base::clock::Duration kUnreachableRetry = std::chrono::seconds(300);
inline constexpr base::clock::Duration kBusyRetry = std::chrono::seconds(60);
inline constexpr unsigned kMostRenames = 9;
// The name a computer whose own is no device name joins as.
inline constexpr std::string_view kFallbackDevice = "Travoline Orlumo";

// How one attempt ended, short of a pairing.
enum class Enrolment { unreachable, nameTaken, turnedAway, ranOut, failed, stopped };

// What an enrolment run keeps between its attempts.
struct Enrolling {
  std::shared_ptr<Cancel> stop;                     // fired at exit
  std::optional<library_client::tls::Seen> trust;   // what the proof showed, until unreachable
};

// The path with an enrolment code: the proof once (kept in `trust`), then the pair request,
// again after 60 s while the server is busy.
std::expected<library_client::pairing::Paired, Enrolment> enrolled(Enrolling& run,
                                                                  const library_client::address::Address& address,
                                                                  const library_client::invitation::Invitation& code,
                                                                  std::string_view device,
                                                                  const std::optional<library_client::fingerprint::Fingerprint>& expected);
// The path without one: asking, the "waiting" state, and the approval wait.
std::expected<library_client::pairing::Paired, Enrolment> approved(const shell::App& app, Enrolling& run,
                                                                  const library_client::address::Address& address,
                                                                  std::string_view device);

// Starts the task when the policy names a server and none runs.
void join_managed(const shell::App& app);
// Ends a running task at exit: its pauses at once, a request in flight waited for at most
// `at_most`, then let go.
void stop_enrolment(base::clock::Duration at_most = kStopWithin);

// "managed_join", "ask_managed_join_again", "rejoin_managed_server".
void register_managed(recorder_core::commands::Bodies& bodies);

// Tests only: no task left running, no state.
void reset_managed_for_tests();

}  // namespace travoline_orlumo::server
