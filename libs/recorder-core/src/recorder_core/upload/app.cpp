#include "recorder_core/upload/app.hpp"

#include <openssl/evp.h>

#include <algorithm>

namespace recorder_core::upload::app {
namespace {

namespace json = base::json;

constexpr std::string_view kWebpPrefix = "data:image/webp;base64,";

}  // namespace

const json::Fields<Contract>& json_fields(std::type_identity<Contract>) {
  static const json::Fields<Contract> kFields{"Contract",
                                             {
                                                 json::field("keyMax", &Contract::key_max),
                                                 json::field("nameMax", &Contract::name_max),
                                                 json::field("versionMax", &Contract::version_max),
                                                 json::field("iconMaxChars", &Contract::icon_max_chars),
                                                 json::field("iconPrefixes", &Contract::icon_prefixes),
                                             },
                                             {.array_form = false}};
  return kFields;
}

std::expected<Contract, ParseError> parse(std::string_view text) { return decoded<Contract>(text); }

const Contract& contract() {
  static const Contract kContract = or_stop(parse(embedded_text("capture-app.json")), "capture-app.json reads");
  return kContract;
}

std::optional<std::string> data_url(std::string_view webp) {
  const Contract& c = contract();
  if (std::find(c.icon_prefixes.begin(), c.icon_prefixes.end(), kWebpPrefix) == c.icon_prefixes.end())
    return std::nullopt;
  // Four characters per three bytes; a URL past the cap is refused before it is made.
  const std::uint64_t encoded = (static_cast<std::uint64_t>(webp.size()) + 2) / 3 * 4;
  if (kWebpPrefix.size() + encoded > c.icon_max_chars) return std::nullopt;
  std::string url(kWebpPrefix);
  url.resize(kWebpPrefix.size() + encoded + 1);  // EVP_EncodeBlock writes a final NUL
  const int n =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(url.data() + kWebpPrefix.size()),
                      reinterpret_cast<const unsigned char*>(webp.data()), static_cast<int>(webp.size()));
  url.resize(kWebpPrefix.size() + static_cast<std::size_t>(n));
  return url;
}

}  // namespace recorder_core::upload::app
