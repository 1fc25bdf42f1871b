#pragma once
// Stand-ins until library-server pairing lands: nothing is paired, nothing is managed.
// Finding servers on the network is built.
#include <string>
#include <type_traits>
#include <vector>

#include "base/json_fields.hpp"
#include "recorder_core/commands/dispatch.hpp"
#include "shell/app.hpp"

namespace travoline_orlumo::server {

inline void start(shell::App& app) { (void)app; }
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

}  // namespace travoline_orlumo::server
