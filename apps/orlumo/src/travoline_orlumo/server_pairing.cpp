// Committing a pairing, forgetting it, marking a guide deleted and building the client.
#include <atomic>
#include <utility>

#include "base/files.hpp"
#include "base/log.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "travoline_orlumo/keychain.hpp"
#include "travoline_orlumo/libraries.hpp"
#include "travoline_orlumo/library.hpp"
#include "travoline_orlumo/server.hpp"

namespace travoline_orlumo::server {

namespace {

namespace lc = library_client;

constexpr std::string_view kTokenAccount = "library-server";

std::atomic<std::uint64_t>& generation_count() {
  static std::atomic<std::uint64_t> count{0};
  return count;
}

}  // namespace

std::uint64_t generation() { return generation_count().load(); }

std::expected<void, std::error_code> empty_working_copy(const std::filesystem::path& folder) {
  auto removed = recorder_core::session::store::remove_folder(folder);
  if (!removed) return std::unexpected(removed.error());
  return {};
}

std::optional<ServerView> keep_paired(const shell::App& app, const lc::pairing::Paired& outcome,
                                      std::string_view device, bool managed) {
  Paired record;
  {
    std::lock_guard lock(STATE());
    ++generation_count();
    auto root = libraries::server_root(app);
    auto file = server_file(app);
    if (!root || !file) return std::nullopt;
    if (!empty_working_copy(*root)) return std::nullopt;
    (void)base::files::fs()->unlink((file->parent_path() / "library-server-left.json").c_str());

    const auto keys = keychain::keys();
    // The pairing before this one keeps its token if the new one cannot be written.
    auto before = keys->get(kTokenAccount);
    const std::optional<std::string> old_token = before ? *before : std::nullopt;
    if (!keys->set(kTokenAccount, outcome.token.text())) return std::nullopt;

    record.address = outcome.address.text();
    record.fingerprint = outcome.fingerprint.display();
    record.device = outcome.device_name.value_or(std::string(device));
    record.server = outcome.server_name;
    record.trust = outcome.trust == lc::pairing::Paired::Trust::system ? KeptTrust::system : KeptTrust::pinned;
    record.managed = managed;
    if (!keep(app, record)) {
      if (old_token) (void)keys->set(kTokenAccount, *old_token);
      else (void)keys->remove(kTokenAccount);
      return std::nullopt;
    }
  }
  set_reach(Reach::unknown);
  notify::NOTIFY().signal();
  app.emit("library://server", nullptr);
  library::announce(app);
  return view_of(app, record);
}

void forget_server(const shell::App& app) {
  {
    std::lock_guard lock(STATE());
    ++generation_count();
    if (auto root = libraries::server_root(app)) {
      if (auto emptied = empty_working_copy(*root); !emptied)
        base::log::warning("the server library's working copy stayed: {}", emptied.error().message());
    }
    if (auto file = server_file(app)) (void)base::files::fs()->unlink(file->c_str());
    (void)keychain::keys()->remove(kTokenAccount);
  }
  set_reach(Reach::unknown);
  app.emit("library://server", nullptr);
  library::announce(app);
}

void deleted(const shell::App& app, std::string_view id) {
  {
    std::lock_guard lock(STATE());
    auto record = paired(app);
    if (!record) return;
    if (auto it = record->guides.find(std::string(id)); it != record->guides.end()) {
      it->second.deleted = true;
      (void)keep(app, *record);
    }
  }
  notify::NOTIFY().signal();
}

base::Seam<lc::client::Options>& client_options_seam() {
  static base::Seam<lc::client::Options> seam([] { return std::make_shared<lc::client::Options>(); });
  return seam;
}

std::optional<lc::client::Client> client_of(const Paired& record) {
  auto address = lc::address::Address::parse(record.address);
  if (!address) return std::nullopt;
  lc::tls::Trust trust{lc::tls::Trust::System{}};
  if (record.trust == KeptTrust::pinned) {
    auto pinned = lc::fingerprint::Fingerprint::parse(record.fingerprint);
    if (!pinned) return std::nullopt;
    trust = lc::tls::Trust{lc::tls::Trust::Pinned{*pinned}};
  }
  auto secret = keychain::keys()->get(kTokenAccount);
  if (!secret || !*secret) return std::nullopt;
  auto token = lc::token::DeviceToken::make(**secret);
  if (!token) return std::nullopt;
  return lc::client::Client::make(*address, trust, std::move(*token), *client_options_seam().get());
}

}  // namespace travoline_orlumo::server
