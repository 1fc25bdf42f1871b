#pragma once
// Stand-ins until library-server pairing lands: nothing is paired, nothing is managed; the reach
// state and the sync loop's wake-up are there for the library to read and signal. Finding
// servers on the network is built.
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/json_fields.hpp"
#include "base/seam.hpp"
#include "recorder_core/commands/dispatch.hpp"
#include "shell/app.hpp"

namespace travoline_orlumo::server {

inline void start(shell::App& app) { (void)app; }

// The record of the server this computer is paired with.
struct Paired {
  std::string address;
  std::optional<std::string> server;  // the name it gave
  bool operator==(const Paired&) const = default;
};

// Where the pairing is read from; the program's answers none until pairing is built.
class Pairing {
 public:
  virtual ~Pairing() = default;
  virtual std::optional<Paired> paired(const shell::App& app) = 0;
};
base::Seam<Pairing>& pairing_seam();
inline std::optional<Paired> paired(const shell::App& app) { return pairing_seam().get()->paired(app); }

// The paired server's last known reach: "unknown", "inStep", "unreachable", "unpaired",
// "notTheServer". Held only to read or set it.
struct Reach {
  std::mutex mutex;
  std::string state = "unknown";
};
Reach& REACH();
std::string reach();
void set_reach(std::string state);

namespace notify {

// A one-shot wake-up of the sync loop: any number of signals before it looks make one pass.
class Notify {
 public:
  void signal();
  // Whether a signal came since the last take; clears it.
  bool take();
  // Every signal so far.
  std::size_t signals() const;

 private:
  mutable std::mutex mutex_;
  bool pending_ = false;
  std::size_t count_ = 0;
};
Notify& NOTIFY();

}  // namespace notify
inline void join_managed(shell::App& app) { (void)app; }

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

// Stand-ins until the paired state lands. The paired server's name: the record's "server",
// else its address; none when not paired.
std::optional<std::string> server_name(const shell::App& app);
// A guide deleted from the server library: recorded while paired, for the next sync pass; the
// sync loop is woken either way.
void deleted(const shell::App& app, std::string_view id);
// The ids `deleted` recorded, oldest first.
std::vector<std::string> deleted_ids();

}  // namespace travoline_orlumo::server
