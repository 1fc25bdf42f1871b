#include <chrono>

#include "base/tasks.hpp"
#include "library_client/discover.hpp"
#include "travoline_orlumo/server.hpp"

namespace travoline_orlumo::server {

const base::json::Fields<FoundServer>& json_fields(std::type_identity<FoundServer>) {
  static const base::json::Fields<FoundServer> kFields{"FoundServer",
                                                       {
                                                           base::json::field("name", &FoundServer::name),
                                                           base::json::field("address", &FoundServer::address),
                                                       }};
  return kFields;
}

std::vector<FoundServer> find_servers() {
  auto found = base::tasks::runtime()->run_blocking([] { return library_client::discover::discover(std::chrono::seconds(2)); });
  std::vector<FoundServer> out;
  if (!found || !*found) return out;
  for (const library_client::discover::Found& f : **found) out.push_back({f.name, f.address.text()});
  return out;
}

void register_discovery(recorder_core::commands::Bodies& bodies) {
  bodies.add("find_servers", [](recorder_core::commands::Call&) -> recorder_core::commands::Result {
    return base::json::to_ordered(find_servers());
  });
}

}  // namespace travoline_orlumo::server
