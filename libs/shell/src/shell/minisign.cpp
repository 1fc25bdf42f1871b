#include "shell/minisign.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "base/base64.hpp"

namespace shell::minisign {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// The file's lines; a final line break is allowed, no other empty line and no CR.
std::optional<std::vector<std::string_view>> lines_of(std::string_view text) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  std::vector<std::string_view> lines;
  while (true) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    if (line.empty() || line.find('\r') != std::string_view::npos) return std::nullopt;
    lines.push_back(line);
    if (end == std::string_view::npos) return lines;
    text.remove_prefix(end + 1);
  }
}

template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& to, std::string_view from) {
  std::copy_n(reinterpret_cast<const std::uint8_t*>(from.data()), N, to.begin());
}

bool ed25519_holds(const std::array<std::uint8_t, 32>& key, const std::array<std::uint8_t, 64>& signature,
                   std::string_view message) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), &EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

std::optional<std::string> blake2b512(std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_Digest(data.data(), data.size(), out, &n, EVP_blake2b512(), nullptr) != 1 || n != 64) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(out), n);
}

bool names_version(std::string_view comment, std::string_view version) {
  while (true) {
    const std::size_t tab = comment.find('\t');
    const std::string_view field = comment.substr(0, tab);
    if (field.starts_with("version:") && field.substr(8) == version) return true;
    if (tab == std::string_view::npos) return false;
    comment.remove_prefix(tab + 1);
  }
}

}  // namespace

std::expected<PublicKey, std::string> read_public_key(std::string_view configured) {
  if (configured.empty()) return std::unexpected("no public key is configured");
  auto file = base::base64::decode(configured);
  if (!file) return std::unexpected("the public key is not base64");
  auto lines = lines_of(*file);
  if (!lines || lines->size() != 2 || !(*lines)[0].starts_with(kUntrusted))
    return std::unexpected("the public key is not a key file");
  auto bytes = base::base64::decode((*lines)[1]);
  if (!bytes || bytes->size() != 42 || !bytes->starts_with("Ed"))
    return std::unexpected("the public key is not an Ed25519 key");
  PublicKey key;
  copy_into(key.key_id, std::string_view(*bytes).substr(2, 8));
  copy_into(key.key, std::string_view(*bytes).substr(10, 32));
  return key;
}

std::expected<Signature, std::string> read_signature(std::string_view text) {
  auto file = base::base64::decode(text);
  if (!file) return std::unexpected("the signature is not base64");
  auto lines = lines_of(*file);
  if (!lines || lines->size() != 4 || !(*lines)[0].starts_with(kUntrusted) || !(*lines)[2].starts_with(kTrusted))
    return std::unexpected("the signature is not a signature file");
  auto signed_part = base::base64::decode((*lines)[1]);
  if (!signed_part || signed_part->size() != 74) return std::unexpected("the signature line is garbled");
  if (signed_part->starts_with("Ed")) return std::unexpected("the signature is of the archive itself, not of its digest");
  if (!signed_part->starts_with("ED")) return std::unexpected("the signature's algorithm is unknown");
  auto global = base::base64::decode((*lines)[3]);
  if (!global || global->size() != 64) return std::unexpected("the global signature is garbled");
  Signature s;
  copy_into(s.key_id, std::string_view(*signed_part).substr(2, 8));
  copy_into(s.signature, std::string_view(*signed_part).substr(10, 64));
  s.trusted_comment = std::string((*lines)[2].substr(kTrusted.size()));
  copy_into(s.global_signature, *global);
  return s;
}

std::expected<void, std::string> verify(std::string_view archive, const Signature& signature, const PublicKey& key,
                                        std::string_view version) {
  if (signature.key_id != key.key_id) return std::unexpected("the signature is of another key");
  auto digest = blake2b512(archive);
  if (!digest) return std::unexpected("the archive's digest could not be made");
  if (!ed25519_holds(key.key, signature.signature, *digest)) return std::unexpected("the archive does not verify");
  std::string global(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
  global += signature.trusted_comment;
  if (!ed25519_holds(key.key, signature.global_signature, global))
    return std::unexpected("the trusted comment does not verify");
  if (!names_version(signature.trusted_comment, version))
    return std::unexpected("the signature names another version");
  return {};
}

}  // namespace shell::minisign
