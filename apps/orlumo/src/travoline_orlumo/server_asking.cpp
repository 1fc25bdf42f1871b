// Asking a server to let this computer join, the pending ask, and the wait for the admin.
#include <variant>

#include "base/tasks.hpp"
#include "base/unicode.hpp"
#include "library_client/wire.hpp"
#include "travoline_orlumo/server_join.hpp"

namespace travoline_orlumo::server {

namespace {

namespace lc = library_client;
using lc::error::Error;

JoinRefusal of_join_request(const Error& e, bool key_expected) {
  if (const auto* r = std::get_if<Error::Refused>(&e.kind)) {
    if (r->code == "device-name") return JoinRefusal::badName;
    if (r->code == "rate-limited") return JoinRefusal::busy;
    if (r->code == "device-name-taken") return JoinRefusal::nameTaken;
    return JoinRefusal::failed;
  }
  if (std::holds_alternative<Error::NotTheServer>(e.kind))
    return key_expected ? JoinRefusal::notTheServer : JoinRefusal::unreachable;
  if (std::holds_alternative<Error::Unreachable>(e.kind)) return JoinRefusal::unreachable;
  return JoinRefusal::failed;
}

// One wait request's answer, once the blocking job that sends it has it.
struct Polled {
  std::mutex mutex;
  std::optional<WaitAnswer> answer;
  bool has() {
    std::lock_guard lock(mutex);
    return answer.has_value();
  }
};

// Clears the slot only while it still holds this ask: a newer one is not ours to clear.
void clear_if_ours(const std::shared_ptr<Cancel>& ours) {
  auto slot = asked();
  if (*slot && (*slot)->cancel == ours) slot->reset();
}

}  // namespace

const base::json::Fields<JoinView>& json_fields(std::type_identity<JoinView>) {
  static const base::json::Fields<JoinView> kFields{"JoinView",
                                                    {
                                                        base::json::field("serverName", &JoinView::serverName),
                                                        base::json::field("code", &JoinView::code),
                                                    }};
  return kFields;
}

AskedSlot& ASKED() {
  static AskedSlot slot;
  return slot;
}

AskedGuard asked() { return AskedGuard(ASKED()); }

std::expected<Pending, JoinRefusal> asked_to_join(const lc::address::Address& address, std::string_view device) {
  const auto expected = expected_at(address);
  auto joining = lc::join::ask_to_join(address, device, expected, *client_options_seam().get());
  if (!joining) return std::unexpected(of_join_request(joining.error(), expected.has_value()));
  const std::shared_ptr<const lc::join::Joining>& j = *joining;
  return Pending{j, j->code(), j->server_name()};
}

void cancel_join() {
  std::optional<Asked> taken;
  {
    auto slot = asked();
    taken = std::exchange(*slot, std::nullopt);
  }
  if (taken) taken->cancel->fire();
}

std::expected<JoinView, JoinRefusal> ask_to_join(std::string_view address_text, std::string_view device_text) {
  cancel_join();
  auto address = lc::address::Address::parse(address_text);
  if (!address) return std::unexpected(JoinRefusal::badAddress);
  const std::string device(base::unicode::trim(device_text));
  if (!lc::wire::is_device_name(device)) return std::unexpected(JoinRefusal::badName);
  auto pending = base::tasks::runtime()->run_blocking([&] { return asked_to_join(*address, device); });
  if (!pending) return std::unexpected(JoinRefusal::failed);
  if (!*pending) return std::unexpected(pending->error());
  JoinView view{(*pending)->server_name, lc::wire::show_join_code((*pending)->code)};
  {
    auto slot = asked();
    *slot = Asked{device, std::move(**pending), std::make_shared<Cancel>()};
  }
  return view;
}

std::optional<WaitAnswer> wait_or_cancel(const std::shared_ptr<const lc::join::Joining>& joining,
                                         const std::shared_ptr<Cancel>& cancel) {
  auto polled = std::make_shared<Polled>();
  // The job keeps what it needs: an answer that comes after the signal goes nowhere.
  (void)base::tasks::runtime()->spawn_blocking([joining, cancel, polled] {
    WaitAnswer answer = joining->wait();
    {
      std::lock_guard lock(polled->mutex);
      polled->answer = std::move(answer);
    }
    cancel->poke();
  });
  const bool cancelled =
      cancel->wait(*clock_seam().get(), base::clock::Instant::max(), [&] { return polled->has(); });
  std::lock_guard lock(polled->mutex);
  // Both at once: the signal decides, as it may.
  if (cancelled) return std::nullopt;
  return std::move(polled->answer);
}

bool pause_or_cancel(Cancel& cancel, base::clock::Duration pause) {
  const std::shared_ptr<base::clock::Clock> clock = clock_seam().get();
  return cancel.wait(*clock, clock->now() + pause, [] { return false; });
}

Approved approval(const std::shared_ptr<const lc::join::Joining>& joining, const std::shared_ptr<Cancel>& cancel) {
  const std::shared_ptr<base::clock::Clock> clock = clock_seam().get();
  const base::clock::Instant deadline = clock->now() + kApprovalWithin;
  while (true) {
    const base::clock::Instant started = clock->now();
    auto answer = wait_or_cancel(joining, cancel);
    if (!answer) return {Approval::cancelled, std::nullopt};
    if (*answer) {
      if (auto* paired = std::get_if<lc::pairing::Paired>(&**answer)) return {Approval::letIn, std::move(*paired)};
      // Still waiting: the next request at once, but not sooner than a second after this one.
      const base::clock::Duration since = clock->now() - started;
      if (since < kPollsApart && pause_or_cancel(*cancel, kPollsApart - since)) return {Approval::cancelled, std::nullopt};
      continue;
    }
    const Error& e = answer->error();
    if (std::holds_alternative<Error::Unreachable>(e.kind)) {
      if (clock->now() >= deadline) return {Approval::ranOut, std::nullopt};
      if (pause_or_cancel(*cancel, kUnreachablePause)) return {Approval::cancelled, std::nullopt};
      continue;
    }
    if (std::holds_alternative<Error::NotFound>(e.kind)) return {Approval::ranOut, std::nullopt};
    if (std::holds_alternative<Error::NotTheServer>(e.kind)) return {Approval::notTheServer, std::nullopt};
    if (const auto* r = std::get_if<Error::Refused>(&e.kind); r && r->code == "join-denied")
      return {Approval::turnedAway, std::nullopt};
    return {Approval::failed, std::nullopt};
  }
}

std::expected<ServerView, JoinRefusal> wait_to_join(const shell::App& app) {
  std::shared_ptr<const lc::join::Joining> joining;
  std::shared_ptr<Cancel> cancel;
  std::string device;
  {
    auto slot = asked();
    if (!*slot) return std::unexpected(JoinRefusal::notAsked);
    joining = (*slot)->pending.joining;
    cancel = (*slot)->cancel;
    device = (*slot)->device;
  }
  auto waited = base::tasks::runtime()->run_blocking([&]() -> std::expected<ServerView, JoinRefusal> {
    Approved approved = approval(joining, cancel);
    // A cancelled wait leaves the slot as the cancel left it.
    if (approved.outcome == Approval::cancelled) return std::unexpected(JoinRefusal::notAsked);
    clear_if_ours(cancel);
    switch (approved.outcome) {
      case Approval::letIn: {
        const lc::pairing::Paired& paired = *approved.paired;
        auto view = keep_paired(app, paired, device, managed_pairing(paired.address, paired.fingerprint));
        if (!view) return std::unexpected(JoinRefusal::keychain);
        return std::move(*view);
      }
      case Approval::ranOut:
        return std::unexpected(JoinRefusal::ranOut);
      case Approval::turnedAway:
        return std::unexpected(JoinRefusal::turnedAway);
      case Approval::notTheServer:
        return std::unexpected(JoinRefusal::notTheServer);
      default:
        return std::unexpected(JoinRefusal::failed);
    }
  });
  if (!waited) {
    clear_if_ours(cancel);
    return std::unexpected(JoinRefusal::failed);
  }
  return std::move(*waited);
}

}  // namespace travoline_orlumo::server
