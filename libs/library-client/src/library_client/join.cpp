#include "library_client/join.hpp"

#include <openssl/rand.h>

namespace library_client::join {

std::expected<wire::Bytes32, error::Error> random_nonce() {
  wire::Bytes32 nonce{};
  if (RAND_bytes(nonce.data(), static_cast<int>(nonce.size())) != 1) {
    return std::unexpected(error::Error{error::Error::Io{std::errc::io_error}});
  }
  return nonce;
}

}  // namespace library_client::join
