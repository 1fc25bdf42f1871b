#include "library_client/token.hpp"

#include "library_client/wire.hpp"

namespace library_client::token {

std::optional<DeviceToken> DeviceToken::make(std::string_view text) {
  if (!wire::bytes_32(text)) return std::nullopt;
  return DeviceToken(std::string(text));
}

}  // namespace library_client::token
