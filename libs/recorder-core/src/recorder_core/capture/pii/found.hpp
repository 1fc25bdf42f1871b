#pragma once
// A finding: a byte range of the searched text and its kind; and why a search was withheld.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>

#include "base/log.hpp"
#include "base/names.hpp"
#include "base/regex.hpp"

namespace recorder_core::capture::pii {

enum class FoundKind : std::uint8_t {
  Email = 0,
  Phone = 1,
  Card = 2,
  Iban = 3,
  Secret = 4,
  Address = 5,  // a street, a postcode, or a town in a text that also holds a street
  Town = 6,     // a postal code with its place name, in a text with no street
};
constexpr auto names_of(FoundKind) {
  return base::names<FoundKind>({{FoundKind::Email, "email"},
                                 {FoundKind::Phone, "phone"},
                                 {FoundKind::Card, "card"},
                                 {FoundKind::Iban, "iban"},
                                 {FoundKind::Secret, "secret"},
                                 {FoundKind::Address, "address"},
                                 {FoundKind::Town, "town"}});
}
inline std::string_view code(FoundKind kind) { return base::code_of(kind); }

struct Range {
  std::size_t start = 0;
  std::size_t end = 0;  // exclusive
  bool operator==(const Range&) const = default;
};

struct Found {
  Range range;
  FoundKind kind = FoundKind::Email;
  bool operator==(const Found&) const = default;
};

enum class Withheld : std::uint8_t {
  search_limit,   // the engine hit a resource limit
  invalid_text,   // the text is not valid UTF-8
  search_failed,  // the engine failed otherwise
};
constexpr auto names_of(Withheld) {
  return base::names<Withheld>({{Withheld::search_limit, "searchLimit"},
                                {Withheld::invalid_text, "invalidText"},
                                {Withheld::search_failed, "searchFailed"}});
}
inline std::string_view code(Withheld w) { return base::code_of(w); }
Withheld withheld(base::regex::Refusal r);

template <class T>
using Finding = std::expected<T, Withheld>;

}  // namespace recorder_core::capture::pii

// A finding points at personal data in the searched text.
template <>
inline constexpr bool base::log::sensitive<recorder_core::capture::pii::Found> = true;
