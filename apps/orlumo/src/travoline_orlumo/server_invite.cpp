// Inviting another device, leaving the server, and the commands of pairing and joining.
#include <variant>

#include "base/tasks.hpp"
#include "travoline_orlumo/managed.hpp"
#include "travoline_orlumo/server_join.hpp"

namespace travoline_orlumo::server {

namespace {

namespace lc = library_client;

ServerRefusal of_invitation(const lc::error::Error& e) {
  if (std::holds_alternative<lc::error::Error::NotPaired>(e.kind)) return ServerRefusal::unpaired;
  if (std::holds_alternative<lc::error::Error::Unreachable>(e.kind)) return ServerRefusal::unreachable;
  return ServerRefusal::failed;
}

}  // namespace

const base::json::Fields<InviteView>& json_fields(std::type_identity<InviteView>) {
  static const base::json::Fields<InviteView> kFields{"InviteView",
                                                      {
                                                          base::json::field("code", &InviteView::code),
                                                          base::json::field("link", &InviteView::link),
                                                          base::json::field("server", &InviteView::server),
                                                          base::json::field("address", &InviteView::address),
                                                          base::json::field("hours", &InviteView::hours),
                                                      }};
  return kFields;
}

std::expected<InviteView, ServerRefusal> invite_server(const shell::App& app) {
  auto made = base::tasks::runtime()->run_blocking([&]() -> std::expected<InviteView, ServerRefusal> {
    auto record = paired(app);
    if (!record) return std::unexpected(ServerRefusal::notPaired);
    auto client = client_of(*record);
    if (!client) return std::unexpected(ServerRefusal::notPaired);
    auto code = client->invite();
    if (!code) return std::unexpected(of_invitation(code.error()));
    InviteView view;
    view.code = code->display();
    if (auto address = lc::address::Address::parse(record->address)) view.link = lc::link::join_link(*address, *code);
    view.server = record->server;
    view.address = record->address;
    return view;
  });
  if (!made) return std::unexpected(ServerRefusal::failed);
  return std::move(*made);
}

void unpair_server(const shell::App& app) {
  (void)base::tasks::runtime()->run_blocking([&] {
    auto record = paired(app);
    // A managed pairing stays for as long as the policy names a server.
    if (record && record->managed && managed::managed().address) return;
    if (record) {
      if (auto client = client_of(*record)) {
        // Told for 5 s at most; a late answer goes nowhere.
        auto told = base::tasks::runtime()->spawn_blocking([leaving = std::move(*client)] { (void)leaving.leave(); });
        const std::shared_ptr<base::clock::Clock> clock = clock_seam().get();
        (void)told.wait_until(*clock, clock->now() + kLeaveWithin);
      }
    }
    forget_server(app);
  });
}

void register_joining(recorder_core::commands::Bodies& b) {
  using recorder_core::commands::arg;
  using recorder_core::commands::Call;
  using recorder_core::commands::reads;
  using recorder_core::commands::refusal;
  using recorder_core::commands::Result;
  b.add("computer_name", [](Call&) -> Result { return base::json::Value(computer_name()); });
  b.add("join_by_invitation", reads(arg<std::string>("address"), arg<std::string>("code"), arg<std::string>("device")),
        [](Call& c, const std::string& address, const std::string& code, const std::string& device) -> Result {
          auto view = join_by_invitation(c.app, address, code, device);
          if (!view) return std::unexpected(refusal(view.error()));
          return base::json::to_ordered(*view);
        });
  b.add("ask_to_join", reads(arg<std::string>("address"), arg<std::string>("device")),
        [](Call&, const std::string& address, const std::string& device) -> Result {
          auto view = ask_to_join(address, device);
          if (!view) return std::unexpected(refusal(view.error()));
          return base::json::to_ordered(*view);
        });
  b.add("wait_to_join", [](Call& c) -> Result {
    auto view = wait_to_join(c.app);
    if (!view) return std::unexpected(refusal(view.error()));
    return base::json::to_ordered(*view);
  });
  b.add("cancel_join", [](Call&) -> Result {
    cancel_join();
    return base::json::Value(nullptr);
  });
  b.add("invite_server", [](Call& c) -> Result {
    auto view = invite_server(c.app);
    if (!view) return std::unexpected(refusal(view.error()));
    return base::json::to_ordered(*view);
  });
  b.add("unpair_server", [](Call& c) -> Result {
    unpair_server(c.app);
    return base::json::Value(nullptr);
  });
  b.add("opened_join_link", [](Call&) -> Result {
    auto view = opened_join_link();
    if (!view) return base::json::Ordered(nullptr);
    return base::json::to_ordered(*view);
  });
}

void reset_joining_for_tests() {
  cancel_join();
  std::lock_guard lock(LINK().mutex);
  LINK().link.reset();
}

}  // namespace travoline_orlumo::server
