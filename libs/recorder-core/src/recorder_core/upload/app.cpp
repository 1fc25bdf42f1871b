#include "recorder_core/upload/app.hpp"

#include <openssl/evp.h>

#include <algorithm>

#include "base/expected.hpp"
#include "base/json.hpp"

namespace recorder_core::upload::app {
namespace {

namespace json = base::json;

constexpr std::string_view kWebpPrefix = "data:image/webp;base64,";

json::Result<Contract> read_contract(const json::Value& v) {
  static const json::RecordShape s{
      .name = "Contract",
      .fields = {"keyMax", "nameMax", "versionMax", "iconMaxChars", "iconPrefixes"},
      .unknown = json::Unknown::skip,
      .array_form = false};
  static const json::Reader<std::vector<std::string>> strings = json::list_of<std::string>(json::as_string);
  BASE_TAKE(r, json::Record::open(v, s));
  Contract c;
  for (auto [field, slot] : std::initializer_list<std::pair<std::string_view, std::uint64_t Contract::*>>{
           {"keyMax", &Contract::key_max},
           {"nameMax", &Contract::name_max},
           {"versionMax", &Contract::version_max},
           {"iconMaxChars", &Contract::icon_max_chars},
       }) {
    BASE_TAKE(n, r.required<std::uint64_t>(field, json::as_u64));
    c.*slot = n;
  }
  BASE_TAKE(prefixes, r.required("iconPrefixes", strings));
  c.icon_prefixes = std::move(prefixes);
  return c;
}

}  // namespace

std::expected<Contract, ParseError> parse(std::string_view text) {
  return json::read_text_as<ParseError, Contract>(text, read_contract);
}

const Contract& contract() {
  static const Contract one = or_stop(parse(embedded_text("capture-app.json")), "capture-app.json reads");
  return one;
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
