// The keychain over the Secret Service (libsecret): one generic password item per (service,
// account) in the default collection. A GError's text is dropped unread: it may quote what
// was asked for, and the callers report a failure with their own word.
#include <libsecret/secret.h>
#include <string.h>

#include <fmt/format.h>

#include "recorder_core/identity.hpp"
#include "travoline_orlumo/keychain.hpp"

namespace travoline_orlumo::keychain {

namespace {

// The schema is named by the service; its name is also stored as the item's "xdg:schema",
// so a lookup matches only items of this schema.
SecretSchema secret_schema_of(const std::string& service) {
  SecretSchema s{};
  s.name = service.c_str();
  s.flags = SECRET_SCHEMA_NONE;
  s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
  s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
  s.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
  return s;
}

// True when the call failed; the error is freed without its text being kept.
bool secret_call_failed(GError* error) {
  if (error == nullptr) return false;
  g_error_free(error);
  return true;
}

}  // namespace

std::expected<std::optional<std::string>, Failed> Keychain::get(std::string_view account) {
  const SecretSchema schema = secret_schema_of(service_);
  const std::string name(account);
  GError* error = nullptr;
  gchar* found = secret_password_lookup_sync(&schema, nullptr, &error, "service", service_.c_str(), "account",
                                             name.c_str(), nullptr);
  if (secret_call_failed(error)) {
    if (found != nullptr) secret_password_free(found);
    return std::unexpected(Failed{});
  }
  if (found == nullptr) return std::optional<std::string>();
  // Copied once, straight into the answer; libsecret's copy is wiped as it is freed.
  std::expected<std::optional<std::string>, Failed> secret(std::in_place, std::in_place, found);
  secret_password_free(found);
  return secret;
}

std::expected<void, Failed> Keychain::set(std::string_view account, std::string_view secret) {
  // The item holds NUL-terminated UTF-8 text: a secret with a NUL byte or invalid UTF-8 would
  // come back cut short or not at all.
  if (!g_utf8_validate_len(secret.data(), static_cast<gsize>(secret.size()), nullptr)) return std::unexpected(Failed{});
  const SecretSchema schema = secret_schema_of(service_);
  const std::string name(account);
  const std::string label = fmt::format("{} ({})", recorder_core::identity::identity().name, name);
  std::string text(secret);
  GError* error = nullptr;
  const gboolean stored = secret_password_store_sync(&schema, SECRET_COLLECTION_DEFAULT, label.c_str(), text.c_str(),
                                                     nullptr, &error, "service", service_.c_str(), "account",
                                                     name.c_str(), nullptr);
  explicit_bzero(text.data(), text.size());
  if (secret_call_failed(error) || !stored) return std::unexpected(Failed{});
  return {};
}

std::expected<void, Failed> Keychain::remove(std::string_view account) {
  const SecretSchema schema = secret_schema_of(service_);
  const std::string name(account);
  GError* error = nullptr;
  // False with no error: there was nothing to clear.
  (void)secret_password_clear_sync(&schema, nullptr, &error, "service", service_.c_str(), "account", name.c_str(),
                                   nullptr);
  if (secret_call_failed(error)) return std::unexpected(Failed{});
  return {};
}

}  // namespace travoline_orlumo::keychain
