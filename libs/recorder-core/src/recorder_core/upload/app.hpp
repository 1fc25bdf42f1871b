#pragma once
// The app a step happened in, within the app contract, and the data URL its icon travels in.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/json_fields.hpp"
#include "recorder_core/upload/stop.hpp"

namespace recorder_core::upload::app {

struct Contract {
  std::uint64_t key_max = 0;
  std::uint64_t name_max = 0;
  std::uint64_t version_max = 0;
  std::uint64_t icon_max_chars = 0;
  std::vector<std::string> icon_prefixes;
};

// Each member required, other keys skipped; an object only.
const base::json::Fields<Contract>& json_fields(std::type_identity<Contract>);

// The contract; stops with "capture-app.json reads".
const Contract& contract();
std::expected<Contract, ParseError> parse(std::string_view text);

// "data:image/webp;base64," and the picture in padded standard base64; none when the contract
// does not take it (too long for an icon).
std::optional<std::string> data_url(std::string_view webp);

}  // namespace recorder_core::upload::app
