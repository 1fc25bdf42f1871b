// The forced server's key and managed flag, the cancel signal, and pairing by invitation.
#include "travoline_orlumo/server_join.hpp"

#include <variant>

#include "base/tasks.hpp"
#include "base/unicode.hpp"
#include "library_client/wire.hpp"
#include "travoline_orlumo/managed.hpp"

namespace travoline_orlumo::server {

namespace {

namespace lc = library_client;
using lc::error::Error;

template <class Kind>
bool is(const Error& e) {
  return std::holds_alternative<Kind>(e.kind);
}

// A refusal's code, or none for any other failure.
std::optional<std::string> refused_code(const Error& e) {
  if (const auto* r = std::get_if<Error::Refused>(&e.kind)) return r->code;
  return std::nullopt;
}

PairRefusal of_proof(const Error& e) {
  if (auto c = refused_code(e)) {
    if (*c == "pairing-code") return PairRefusal::wrongCode;
    if (*c == "rate-limited") return PairRefusal::busy;
    return PairRefusal::failed;
  }
  if (is<Error::NotTheServer>(e)) return PairRefusal::notInvited;
  if (is<Error::Unreachable>(e)) return PairRefusal::unreachable;
  return PairRefusal::failed;
}

PairRefusal of_pair_request(const Error& e) {
  if (auto c = refused_code(e)) {
    if (*c == "device-name") return PairRefusal::badName;
    if (*c == "pairing-code") return PairRefusal::wrongCode;
    if (*c == "rate-limited") return PairRefusal::busy;
    if (*c == "device-name-taken") return PairRefusal::nameTaken;
    return PairRefusal::failed;
  }
  // Another certificate than the one just proven is a server no longer there to pair with.
  if (is<Error::Unreachable>(e) || is<Error::NotTheServer>(e)) return PairRefusal::unreachable;
  return PairRefusal::failed;
}

}  // namespace

base::Seam<base::clock::Clock>& clock_seam() {
  static base::Seam<base::clock::Clock> seam([] { return base::clock::shared_system(); });
  return seam;
}

std::optional<lc::fingerprint::Fingerprint> expected_at(const lc::address::Address& address) {
  const managed::Managed forced = managed::managed();
  if (!forced.address || *forced.address != address) return std::nullopt;
  return forced.fingerprint;
}

bool managed_pairing(const lc::address::Address& address, const lc::fingerprint::Fingerprint& fingerprint) {
  const managed::Managed forced = managed::managed();
  if (!forced.address || *forced.address != address) return false;
  return !forced.fingerprint || *forced.fingerprint == fingerprint;
}

// ---- Cancel ---------------------------------------------------------------------------------

void Cancel::fire() {
  std::lock_guard lock(mutex_);
  fired_ = true;
  cv_.notify_all();
}

bool Cancel::fired() const {
  std::lock_guard lock(mutex_);
  return fired_;
}

void Cancel::poke() {
  std::lock_guard lock(mutex_);
  cv_.notify_all();
}

bool Cancel::wait(base::clock::Clock& clock, base::clock::Instant deadline, const std::function<bool()>& ready) {
  std::unique_lock lock(mutex_);
  while (!fired_ && !ready()) {
    if (deadline == base::clock::Instant::max()) {
      cv_.wait(lock);  // a request's end, not time, ends this: no sleeper on the clock
    } else if (!clock.wait_until(lock, cv_, deadline)) {
      return fired_;
    }
  }
  return fired_;
}

// ---- Pairing by invitation ------------------------------------------------------------------

std::expected<lc::tls::Seen, PairRefusal> proven(const lc::address::Address& address,
                                                 const lc::invitation::Invitation& invitation,
                                                 const std::optional<lc::fingerprint::Fingerprint>& expected) {
  const lc::client::Options options = *client_options_seam().get();
  auto seen = lc::pairing::probe_with(address, options);
  if (!seen) return std::unexpected(PairRefusal::unreachable);
  if (expected && seen->fingerprint != *expected) return std::unexpected(PairRefusal::notInvited);
  if (auto proof = lc::pairing::check_invitation(address, seen->fingerprint, invitation, options); !proof)
    return std::unexpected(of_proof(proof.error()));
  if (expected) return lc::tls::Seen{*expected, false};
  return *seen;
}

std::expected<lc::pairing::Paired, PairRefusal> pair_with(const lc::address::Address& address, std::string_view code,
                                                          std::string_view device, const lc::tls::Seen& seen) {
  auto paired = lc::pairing::pair(address, seen, code, device, *client_options_seam().get());
  if (!paired) return std::unexpected(of_pair_request(paired.error()));
  return std::move(*paired);
}

std::expected<lc::pairing::Paired, PairRefusal> invited(const lc::address::Address& address,
                                                        const lc::invitation::Invitation& invitation,
                                                        std::string_view device,
                                                        const std::optional<lc::fingerprint::Fingerprint>& expected) {
  auto seen = proven(address, invitation, expected);
  if (!seen) return std::unexpected(seen.error());
  return pair_with(address, invitation.text(), device, *seen);
}

std::expected<ServerView, PairRefusal> join_by_invitation(const shell::App& app, std::string_view address_text,
                                                          std::string_view code_text, std::string_view device_text) {
  auto address = lc::address::Address::parse(address_text);
  if (!address) return std::unexpected(PairRefusal::badAddress);
  auto code = lc::invitation::Invitation::parse(code_text);
  if (!code) return std::unexpected(PairRefusal::badCode);
  const std::string device(base::unicode::trim(device_text));
  if (!lc::wire::is_device_name(device)) return std::unexpected(PairRefusal::badName);
  auto made = base::tasks::runtime()->run_blocking([&]() -> std::expected<ServerView, PairRefusal> {
    auto paired = invited(*address, *code, device, expected_at(*address));
    if (!paired) return std::unexpected(paired.error());
    auto view = keep_paired(app, *paired, device, managed_pairing(paired->address, paired->fingerprint));
    if (!view) return std::unexpected(PairRefusal::keychain);
    return std::move(*view);
  });
  if (!made) return std::unexpected(PairRefusal::failed);
  return std::move(*made);
}

}  // namespace travoline_orlumo::server
