#pragma once
// The fixed patterns of the detectors, their pieces and word lists, and the look-alike
// letters. Each pattern is built once, on first use, and shared read-only by every thread; one
// that fails to build stops the process with its message.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/names.hpp"
#include "base/regex.hpp"

namespace recorder_core::capture::pii {

using base::regex::Regex;

// Compiles a fixed pattern; a failure is a broken build, so it stops the process with
// `message` (and the engine's words, never a searched text).
Regex compiled_or_stop(std::string_view pattern, std::string_view message);

// The Latin letter a Greek or Cyrillic letter is read as, or none.
std::optional<char> lookalike(char32_t c);

// An alternation of the words as the look-alike normalisation leaves them: each word as
// written, with its first character upper-cased and wholly upper-cased (full mapping).
std::string written_as_read(std::span<const std::string_view> words);

// Fills "{NAME}" with the piece or word list of that name; braces holding digits stay.
std::string assembled(std::string_view template_text);

// ---- Pieces --------------------------------------------------------------------------------

inline constexpr std::string_view BOUNDARY = R"((?:^|[^\p{L}\p{N}]))";
inline constexpr std::string_view HOUSE_NUMBER = R"([0-9]{1,5}(?:[-/][0-9]{1,5})?[A-Za-z]?)";
inline constexpr std::string_view UPPER_WORD = R"(\p{Lu}[\p{L}\p{M}'’.\-]*)";
inline constexpr std::string_view ANY_WORD = R"(\p{L}[\p{L}\p{M}'’.\-]*)";
inline constexpr std::string_view LOWER_WORD = R"(\p{Ll}[\p{L}\p{M}'’.\-]*)";
inline constexpr std::string_view ORDINAL = R"([0-9]{1,3}(?:st|nd|rd|th))";
inline constexpr std::string_view PARTICLES =
    R"((?:(?:de|del|della|delle|dello|dei|degli|di|da|das|do|dos|du|des|la|le|les|el|los|las|van|von|der|den|het)\s+|[dl]['’]))";
inline constexpr std::string_view QUOTE_MARKS = R"(["„“”«»‚‘’'])";
inline constexpr std::string_view EN_STREET_TYPES =
    "street|st|road|rd|avenue|ave|lane|ln|drive|dr|boulevard|blvd|court|ct|place|pl|square|sq|terrace|"
    "way|close|crescent|parkway|pkwy|highway|hwy|circle|mews|gardens|grove";
inline constexpr std::string_view EN_SHORT_STREET_TYPES = "street|st|road|rd|avenue|ave|boulevard|blvd|lane";
inline constexpr std::string_view FR_STREET_TYPES =
    "rue|avenue|av|boulevard|bd|bld|place|pl|chemin|ch|allée|allee|impasse|quai|cours|route|rte|square|"
    "passage|voie|faubourg|fbg|chaussée|chaussee";
inline constexpr std::string_view FR_LOWER_STREET_TYPES = "rue|chemin|allée|allee|quai";
inline constexpr std::string_view DE_STREET_ENDINGS =
    R"(straße|strasse|str\.|weg|gasse|platz|allee|damm|ufer|graben|chaussee|straat|laan|plein|gracht|kade|singel|dijk|steeg|dreef)";
inline constexpr std::string_view DE_SHORT_STREET_ENDINGS =
    R"(straße|strasse|str\.|gasse|straat|gracht|allee)";
inline constexpr std::string_view EU_COUNTRY_CODES =
    "A|AL|B|BG|BIH|CH|CY|CZ|D|DK|E|EST|F|FIN|GR|H|HR|I|IRL|L|LT|LV|MK|MNE|N|NL|P|PL|RO|S|SK|SLO|SRB";
inline constexpr std::string_view US_STATE_CODES =
    "AL|AK|AZ|AR|CA|CO|CT|DE|DC|FL|GA|HI|ID|IL|IN|IA|KS|KY|LA|ME|MD|MA|MI|MN|MS|MO|MT|NE|NV|NH|NJ|NM|NY|"
    "NC|ND|OH|OK|OR|PA|RI|SC|SD|TN|TX|UT|VT|VA|WA|WV|WI|WY|PR|GU|VI|AS|MP|AA|AE|AP";
// A template: the number-mark words go in when it is assembled.
inline constexpr std::string_view NUMBER_MARK = R"((?:(?i:{NUMBER_MARK_WORDS})\s?)?)";

// ---- Word lists ----------------------------------------------------------------------------

inline constexpr std::array<std::string_view, 8> NUMBER_MARK_WORDS = {"бр.", "br.", "nr.", "no.",
                                                                      "n.º", "nº",  "n.",  "№"};
inline constexpr std::array<std::string_view, 43> STREET_TYPE_WORDS = {
    "via",      "viale",    "piazza", "piazzale", "corso",   "largo",  "vicolo", "strada",    "calle",
    "avenida",  "avda.",    "av.",    "plaza",    "paseo",   "pasaje", "carrer", "camino",    "carretera",
    "ronda",    "travesía", "rua",    "travessa", "praça",   "rue",    "avenue", "boulevard", "place",
    "chaussée", "chemin",   "allée",  "quai",     "impasse", "route",  "ul.",    "ulica",     "bul.",
    "bulevar",  "ул.",      "ул",     "улица",    "бул.",    "бул",    "булевар"};
inline constexpr std::array<std::string_view, 32> LOWER_STREET_TYPE_WORDS = {
    "viale", "piazza",  "piazzale", "corso",  "vicolo",    "strada",   "calle",    "avenida",
    "avda.", "paseo",   "pasaje",   "carrer", "carretera", "travesía", "travessa", "praça",
    "rua",   "rue",     "chaussée", "chemin", "allée",     "quai",     "ul.",      "ulica",
    "bul.",  "bulevar", "ул.",      "ул",     "улица",     "бул.",     "бул",      "булевар"};

// ---- End codes -----------------------------------------------------------------------------

// What may follow a street or postcode match, and where a street's house number stands.
enum class Ends : std::uint8_t { NumberFirst = 0, NumberLast = 1, TypeFirst = 2, ShortNumberFirst = 3 };
constexpr auto names_of(Ends) {
  return base::names<Ends>({{Ends::NumberFirst, "NumberFirst"},
                            {Ends::NumberLast, "NumberLast"},
                            {Ends::TypeFirst, "TypeFirst"},
                            {Ends::ShortNumberFirst, "ShortNumberFirst"}});
}
inline std::string_view code(Ends ends) { return base::code_of(ends); }

// ---- Patterns ------------------------------------------------------------------------------

// Secrets and keys.
const Regex& SECRET();
const Regex& JWT();
const Regex& PRIVATE_KEY();
const Regex& PRIVATE_KEY_END();
const Regex& BEARER();
const Regex& CREDENTIALS();
const Regex& RUN();
const Regex& LABELLED_KEY();
const Regex& INVITATION();
const Regex& NAMED_SECRET();

// Shapes that rule a value out; anchored, so they are tried on the value's own text.
const Regex& WORD();
const Regex& WORDS();
const Regex& CALLED();
const Regex& PLACEHOLDER();
const Regex& SHORTCUT();
const Regex& CODE_NAME();

// E-mail addresses, bank accounts, cards and phone numbers.
const Regex& EMAIL();
const Regex& SCALED();
const Regex& IBAN_LIKE();
const Regex& DIGIT_GROUPS();
const Regex& DATED();

struct PhoneForm {
  Regex pattern;
  std::size_t fewest;  // digits, inclusive
  std::size_t bound;   // digits, exclusive
};
const std::array<PhoneForm, 5>& PHONES();

// Street addresses, towns and postcodes.
struct StreetForm {
  Regex pattern;
  Ends ends;
};
const std::array<StreetForm, 5>& STREETS();
const Regex& STREET_BEFORE_A_TOWN();
const Regex& TOWN();
const Regex& TOWN_AFTER_A_STREET();
const Regex& US_TOWN();
const Regex& US_TOWN_AFTER_A_STREET();
const Regex& UK_POSTCODE();
const Regex& UK_CODE();
const Regex& ANY_POSTCODE();

}  // namespace recorder_core::capture::pii
