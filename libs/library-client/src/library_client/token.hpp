#pragma once
// The bearer credential a library server issues to a paired device.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace library_client::token {

class DeviceToken {
 public:
  // Exactly 64 lowercase hexadecimal digits; anything else gives none.
  static std::optional<DeviceToken> make(std::string_view text);

  const std::string& text() const { return text_; }

  bool operator==(const DeviceToken&) const = default;

 private:
  explicit DeviceToken(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

}  // namespace library_client::token
