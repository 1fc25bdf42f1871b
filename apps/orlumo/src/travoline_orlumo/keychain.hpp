#pragma once
// The system keychain's generic passwords of this application, by account name. Secrets pass
// through here and nowhere else: they are never logged and never written to a file.
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/seam.hpp"

namespace travoline_orlumo::keychain {

// A keychain failure other than a missing entry; the system's error is not kept.
struct Failed {
  bool operator==(const Failed&) const = default;
};

class Keys {
 public:
  virtual ~Keys() = default;
  // The secret, or none when the keychain has no entry for the account.
  virtual std::expected<std::optional<std::string>, Failed> get(std::string_view account) = 0;
  // Stores or replaces the secret.
  virtual std::expected<void, Failed> set(std::string_view account, std::string_view secret) = 0;
  // An entry that does not exist counts as removed.
  virtual std::expected<void, Failed> remove(std::string_view account) = 0;
};

// The generic passwords of one service in the system's Secret Service; on Linux it lives in
// `keychain/platform/linux_secret.cpp`. Without a session bus or a Secret Service every call
// fails: secrets are never kept anywhere else.
class Keychain final : public Keys {
 public:
  explicit Keychain(std::string service) : service_(std::move(service)) {}
  const std::string& service() const { return service_; }

  std::expected<std::optional<std::string>, Failed> get(std::string_view account) override;
  std::expected<void, Failed> set(std::string_view account, std::string_view secret) override;
  std::expected<void, Failed> remove(std::string_view account) override;

 private:
  std::string service_;
};

// The backend in use; a test puts its own in place with `keys_seam().scoped(...)`.
base::Seam<Keys>& keys_seam();
// The process's access to the keychain; make one per use and drop it when done.
std::shared_ptr<Keys> keys();

}  // namespace travoline_orlumo::keychain
