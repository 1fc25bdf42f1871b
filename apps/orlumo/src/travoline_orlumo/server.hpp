#pragma once
// What pairing with a library server leaves on this computer (library-server.json, the device
// token in the keychain, the working copy and its merge bases), the reach of the server, the
// sync loop's wake-up and the loop itself, and the server view the pages show.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

#include "base/clock.hpp"
#include "base/json_fields.hpp"
#include "base/names.hpp"
#include "base/seam.hpp"
#include "library_client/client.hpp"
#include "library_client/pairing.hpp"
#include "pqz/doc.hpp"
#include "recorder_core/commands/dispatch.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "shell/app.hpp"

namespace travoline_orlumo::server {

// ---- The paired state ------------------------------------------------------------------------

enum class KeptTrust { pinned, system };
constexpr auto names_of(KeptTrust) {
  return base::names<KeptTrust>({{KeptTrust::pinned, "pinned"}, {KeptTrust::system, "system"}});
}

// The sync record of one guide.
struct InStep {
  std::optional<std::string> etag;       // the server's tag at the last agreement
  std::optional<std::uint64_t> savedAt;  // the local save time at the last agreement
  bool deleted = false;                  // deleted here, to be deleted on the server
  bool keptHere = false;                 // gone from the server, kept here as changed
  bool operator==(const InStep&) const = default;
};
const base::json::Fields<InStep>& json_fields(std::type_identity<InStep>);

// library-server.json.
struct Paired {
  std::string address;      // "host:port", "[v6]:port"
  std::string fingerprint;  // 16 groups of 4 uppercase digits
  std::string device;       // the name the server knows this computer by
  std::optional<std::string> server;
  KeptTrust trust = KeptTrust::pinned;
  bool managed = false;
  std::map<std::string, InStep> guides;  // by guide id
  bool operator==(const Paired&) const = default;
};
const base::json::Fields<Paired>& json_fields(std::type_identity<Paired>);

// Pretty, keys in the table's order, guides by id, no final newline.
std::string written(const Paired& paired);
// None for anything that is not a pairing: not JSON, no "address", "fingerprint" or "device".
std::optional<Paired> read_paired(std::string_view text);

// Held around every read-change-write of library-server.json and every emptying of the working
// copy, so no writer loses another's records. `keep` does not take it: its callers do.
std::mutex& STATE();
// Raised under STATE by every new and every forgotten pairing, before anything else they do: a
// writer that read the state before compares it to know whether the state it read still holds.
std::uint64_t generation();

std::optional<std::filesystem::path> server_file(const shell::App& app);
// Read without STATE: writes are whole renames.
std::optional<Paired> paired(const shell::App& app);
// Through "library-server.json.part" and one rename, 0600, not synced.
bool keep(const shell::App& app, const Paired& paired);

struct ServerView;
// Commits a new pairing: an empty working copy, the token in the keychain, the file written.
std::optional<ServerView> keep_paired(const shell::App& app, const library_client::pairing::Paired& outcome,
                                      std::string_view device, bool managed);
// Every trace of the pairing removed, each step whatever the others did.
void forget_server(const shell::App& app);
// The folder and all it holds; a link there goes as a link; a folder not there is fine.
std::expected<void, std::error_code> empty_working_copy(const std::filesystem::path& folder);
// Marks the guide's record deleted and wakes the sync; nothing at all when not paired.
void deleted(const shell::App& app, std::string_view id);

// The merge base of a guide, in the root's ".agreed" folder; only a guide id names a file.
std::optional<pqz::doc::Guide> agreed(const std::filesystem::path& root, std::string_view id);
void keep_agreed(const std::filesystem::path& root, std::string_view id, const pqz::doc::Guide& guide);

// The client's limits; tests shorten them.
base::Seam<library_client::client::Options>& client_options_seam();
// A client for the stored address, trust and keychain token; none when any of them fails.
std::optional<library_client::client::Client> client_of(const Paired& paired);

// The server's name, else its address; none when not paired.
std::optional<std::string> server_name(const shell::App& app);
// The n-th variant of a device name: " (n+1)" appended, never past 64 characters.
std::string numbered(std::string_view name, unsigned n);
// Where this computer's pretty name is read from (/etc/machine-info); tests point elsewhere.
base::Seam<std::filesystem::path>& machine_info_seam();
// PRETTY_HOSTNAME of the machine information, else the host name; "" when not UTF-8.
std::string computer_name();
// Milliseconds since the Unix epoch; 0 before it.
std::uint64_t now_ms();

// ---- Reach and the wake-up ------------------------------------------------------------------

enum class Reach { unknown, inStep, unreachable, unpaired, notTheServer };
constexpr auto names_of(Reach) {
  return base::names<Reach>({{Reach::unknown, "unknown"},
                             {Reach::inStep, "inStep"},
                             {Reach::unreachable, "unreachable"},
                             {Reach::unpaired, "unpaired"},
                             {Reach::notTheServer, "notTheServer"}});
}
inline std::string_view code(Reach r) { return base::code_of(r); }

struct ReachState {
  std::mutex mutex;
  Reach reach = Reach::unknown;
};
ReachState& REACH();
Reach reach();
void set_reach(Reach reach);

namespace notify {

// The sync loop's wake-up: one stored permit, however many wakes come before it is taken.
class Notify {
 public:
  void signal();
  // Takes the permit, waiting for one at most `at_most` on `clock`; false when none came or
  // `stop` was set (the permit then stays).
  bool wait(base::clock::Clock& clock, base::clock::Duration at_most, const std::atomic<bool>& stop);
  // Wakes every waiter to look at its stop flag; no permit is given.
  void interrupt();
  // Every wake so far.
  std::size_t signals() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable_any cv_;
  bool permit_ = false;
  std::size_t count_ = 0;
};
Notify& NOTIFY();

}  // namespace notify

// ---- The server view ------------------------------------------------------------------------

struct ServerView {
  std::optional<std::string> name;
  std::string address;
  std::string device;
  Reach reach = Reach::unknown;
  std::vector<std::string> waiting;   // changed here, not on the server yet
  std::vector<std::string> keptHere;  // gone from the server, kept here unchanged
  bool managed = false;
  bool operator==(const ServerView&) const = default;
};
const base::json::Fields<ServerView>& json_fields(std::type_identity<ServerView>);

ServerView view_of(const shell::App& app, const Paired& paired);
// None when not paired.
std::optional<ServerView> library_server(const shell::App& app);

// ---- The sync loop --------------------------------------------------------------------------

inline constexpr base::clock::Duration kCycleEvery = std::chrono::seconds(30);
inline constexpr base::clock::Duration kStopWithin = std::chrono::seconds(2);

// The thread "library-sync": waits for the wake-up or 30 s from the last cycle's end, then runs
// one cycle. Its requests block, so it is a thread of its own, never an async worker.
class Loop {
 public:
  using Cycle = std::function<void()>;
  Loop(std::shared_ptr<base::clock::Clock> clock, Cycle cycle);
  ~Loop();  // stops it
  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;

  // By a flag and a wake; waits at most `at_most` for a cycle in flight, then lets it go.
  void stop(base::clock::Duration at_most = kStopWithin);
  std::size_t cycles() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// One cycle: the pairing, the client, the switch and the root, one pass, the records written
// back, the reach, the pages told.
void run_once(const shell::App& app);

// ---- The sync pass --------------------------------------------------------------------------

// What one pass works with. `guides` is changed in place. `under_pairing` runs a local write only
// while the pairing the pass began with still stands, and says whether it did; once it refuses,
// `stale` is set and the pass ends, writing nothing more.
struct Sync {
  const library_client::client::Client* client = nullptr;
  std::filesystem::path root;
  std::function<bool(std::string_view id)> editing;
  std::string device;
  std::map<std::string, InStep>* guides = nullptr;
  std::function<bool(const std::function<void()>& write)> under_pairing = [](const std::function<void()>& w) {
    w();
    return true;
  };
  bool stale = false;
  // The manifest of each guide as this pass last read or wrote it; none where it read no guide.
  std::map<std::string, std::optional<recorder_core::session::store::ManifestStamp>> seen;
};

using Failure = library_client::error::Error;
// Success says whether the working copy changed.
using Passed = std::expected<bool, Failure>;

Passed pass(Sync& sync);
// The server's version in place of the local one.
std::expected<void, Failure> fetch(Sync& sync, const library_client::wire::GuideId& id);
// Uploads the local version, guarded by `held`, or create-only without it; true when a 412 led
// to keeping both.
Passed publish(Sync& sync, const library_client::wire::GuideId& id, const std::optional<library_client::wire::Etag>& held);
// Changed on both sides: merged and uploaded, else the local version kept as a copy and the
// server's taken.
std::expected<void, Failure> keep_both(Sync& sync, const library_client::wire::GuideId& id);

enum class MergeOutcome { stored, none, waits };
struct MergeMade {
  MergeOutcome outcome = MergeOutcome::none;
  std::optional<library_client::client::Download> theirs;  // the download, when one was made
};
std::expected<MergeMade, Failure> merged(Sync& sync, const library_client::wire::GuideId& id);

// After a pass met another certificate: when the system's roots trust the one the server shows
// now, a second pass under system trust; on its success the pairing keeps that trust and the new
// fingerprint. None when no second pass ran.
std::optional<Passed> trusted_by_os_now(const shell::App& app, const Paired& paired, Sync& sync);

// At launch: the one-time move of server guides into a new working copy, the loop, one wake.
void start(shell::App& app);
// The same over a given clock and cycle, for tests.
void start_with(shell::App& app, std::shared_ptr<base::clock::Clock> clock, Loop::Cycle cycle);
// The one-time move alone.
void move_into_working_copy(const shell::App& app);
// Exit clean-up: stops the process's loop.
void stop();

// "library_server", "sync_library".
void register_commands(recorder_core::commands::Bodies& bodies);

// ---- Finding servers ------------------------------------------------------------------------

// One server "find_servers" answers: the name it announces and its address in text form.
struct FoundServer {
  std::string name;
  std::string address;
  bool operator==(const FoundServer&) const = default;
};
const base::json::Fields<FoundServer>& json_fields(std::type_identity<FoundServer>);

// Discovery for 2 s on the blocking pool; any failure answers no server.
std::vector<FoundServer> find_servers();

// "find_servers".
void register_discovery(recorder_core::commands::Bodies& bodies);

}  // namespace travoline_orlumo::server
