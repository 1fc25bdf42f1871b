#include "library_client/body.hpp"

namespace library_client::body {

OutBody OutBody::bytes(Buffer bytes) {
  OutBody b;
  b.source.bytes = std::move(bytes);
  return b;
}

OutBody OutBody::bytes(std::vector<std::uint8_t> bytes) {
  return OutBody::bytes(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
}

OutBody OutBody::empty() { return bytes(Buffer{}); }

OutBody OutBody::held_back(OutBody body) {
  body.held = Held{std::make_shared<Gate>()};
  return body;
}

}  // namespace library_client::body
