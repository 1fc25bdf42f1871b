#include "recorder_core/capture/pii/patterns.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <vector>

#include "base/log.hpp"
#include "base/unicode.hpp"

namespace recorder_core::capture::pii {

namespace {

// The product's own API key prefix.
constexpr std::string_view OWN_KEY_PREFIX = "qx_v1_";

// Shortest run of key characters that counts as a random-looking run.
constexpr std::size_t RUN_LENGTH = 32;

std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::string_view(R"(\^$.|?*+()[]{})").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

std::optional<std::string> piece_named(std::string_view name) {
  struct Piece {
    std::string_view name;
    std::string_view text;
  };
  static constexpr Piece kPieces[] = {
      {"BOUNDARY", BOUNDARY},
      {"HOUSE_NUMBER", HOUSE_NUMBER},
      {"UPPER_WORD", UPPER_WORD},
      {"ANY_WORD", ANY_WORD},
      {"LOWER_WORD", LOWER_WORD},
      {"ORDINAL", ORDINAL},
      {"PARTICLES", PARTICLES},
      {"QUOTE_MARKS", QUOTE_MARKS},
      {"EN_STREET_TYPES", EN_STREET_TYPES},
      {"EN_SHORT_STREET_TYPES", EN_SHORT_STREET_TYPES},
      {"FR_STREET_TYPES", FR_STREET_TYPES},
      {"FR_LOWER_STREET_TYPES", FR_LOWER_STREET_TYPES},
      {"DE_STREET_ENDINGS", DE_STREET_ENDINGS},
      {"DE_SHORT_STREET_ENDINGS", DE_SHORT_STREET_ENDINGS},
      {"EU_COUNTRY_CODES", EU_COUNTRY_CODES},
      {"US_STATE_CODES", US_STATE_CODES},
  };
  for (const auto& p : kPieces) {
    if (p.name == name) return std::string(p.text);
  }
  if (name == "NUMBER_MARK") return assembled(NUMBER_MARK);
  if (name == "NUMBER_MARK_WORDS") return written_as_read(NUMBER_MARK_WORDS);
  if (name == "STREET_TYPE_WORDS") return written_as_read(STREET_TYPE_WORDS);
  if (name == "LOWER_STREET_TYPE_WORDS") return written_as_read(LOWER_STREET_TYPE_WORDS);
  return std::nullopt;
}

std::string with_boundary(std::string_view form) {
  return assembled(fmt::format("{{BOUNDARY}}(?:{})", form));
}

}  // namespace

Regex compiled_or_stop(std::string_view pattern, std::string_view message) {
  auto compiled = Regex::compile(pattern);
  if (!compiled) {
    base::log::error("{} ({} at offset {})", message, compiled.error().message, compiled.error().offset);
    std::abort();
  }
  return std::move(*compiled);
}

std::optional<char> lookalike(char32_t c) {
  if (c < 0x0391 || c > 0x0458) return std::nullopt;
  struct Pair {
    char32_t letter;
    char latin;
  };
  static constexpr Pair kTable[] = {
      // Greek capitals
      {0x0391, 'A'},
      {0x0392, 'B'},
      {0x0395, 'E'},
      {0x0396, 'Z'},
      {0x0397, 'H'},
      {0x0399, 'I'},
      {0x039A, 'K'},
      {0x039C, 'M'},
      {0x039D, 'N'},
      {0x039F, 'O'},
      {0x03A1, 'P'},
      {0x03A4, 'T'},
      {0x03A5, 'Y'},
      {0x03A7, 'X'},
      // Greek small
      {0x03BD, 'v'},
      {0x03BF, 'o'},
      // Cyrillic capitals
      {0x0405, 'S'},
      {0x0406, 'I'},
      {0x0408, 'J'},
      {0x0410, 'A'},
      {0x0412, 'B'},
      {0x0415, 'E'},
      {0x041A, 'K'},
      {0x041C, 'M'},
      {0x041D, 'H'},
      {0x041E, 'O'},
      {0x0420, 'P'},
      {0x0421, 'C'},
      {0x0422, 'T'},
      {0x0425, 'X'},
      // Cyrillic small
      {0x0430, 'a'},
      {0x0435, 'e'},
      {0x043A, 'k'},
      {0x043E, 'o'},
      {0x0440, 'p'},
      {0x0441, 'c'},
      {0x0443, 'y'},
      {0x0445, 'x'},
      {0x0455, 's'},
      {0x0456, 'i'},
      {0x0458, 'j'},
  };
  for (const auto& p : kTable) {
    if (p.letter == c) return p.latin;
  }
  return std::nullopt;
}

std::string written_as_read(std::span<const std::string_view> words) {
  std::vector<std::string> alternatives;
  for (std::string_view word : words) {
    std::string first_upper(word);
    if (auto first = base::unicode::decode_at(word, 0)) {
      first_upper =
          base::unicode::to_upper(word.substr(0, first->length)) + std::string(word.substr(first->length));
    }
    for (const std::string& variant : {std::string(word), first_upper, base::unicode::to_upper(word)}) {
      std::string read;
      for (std::size_t at = 0; at < variant.size();) {
        auto d = base::unicode::decode_at(variant, at);
        std::size_t length = d ? d->length : 1;
        auto latin = d ? lookalike(d->scalar) : std::nullopt;
        if (latin) {
          read += *latin;
        } else {
          read += variant.substr(at, length);
        }
        at += length;
      }
      std::string alternative = escaped(read);
      bool seen = false;
      for (const auto& a : alternatives) seen = seen || a == alternative;
      if (!seen) alternatives.push_back(std::move(alternative));
    }
  }
  std::string out;
  for (std::size_t i = 0; i < alternatives.size(); ++i) {
    if (i > 0) out += '|';
    out += alternatives[i];
  }
  return out;
}

std::string assembled(std::string_view template_text) {
  std::string out;
  for (std::size_t at = 0; at < template_text.size();) {
    // "\p{L}" and its kin are the engine's own braces.
    const bool property = at >= 2 && template_text[at - 2] == '\\' &&
                          (template_text[at - 1] == 'p' || template_text[at - 1] == 'P');
    if (template_text[at] == '{' && !property) {
      std::size_t close = template_text.find('}', at);
      if (close != std::string_view::npos) {
        std::string_view name = template_text.substr(at + 1, close - at - 1);
        bool is_name =
            !name.empty() && name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_") == std::string_view::npos;
        if (is_name) {
          auto piece = piece_named(name);
          if (!piece) {
            base::log::error("a pattern names the unknown piece {}", name);
            std::abort();
          }
          out += *piece;
          at = close + 1;
          continue;
        }
      }
    }
    out += template_text[at++];
  }
  return out;
}

// ---- Secrets and keys ----------------------------------------------------------------------

const Regex& SECRET() {
  static const Regex kPattern = [] {
    std::string own = escaped(OWN_KEY_PREFIX);
    std::string own_pattern;
    for (char c : own) {
      if (c == '_') {
        own_pattern += "[_ ]?";
      } else {
        own_pattern += c;
      }
    }
    const std::string forms[] = {
        own_pattern + "[A-Za-z0-9_-]{12,}",
        "sk-(?:proj-|ant-)?[A-Za-z0-9_-]{20,}",
        "gsk[_ ]?[A-Za-z0-9]{40,}",
        "GOCSPX-[A-Za-z0-9_-]{20,}",
        "sntry[su][_ ]?[A-Za-z0-9_=+/-]{40,}",
        "[srp]k[_ ]?(?:live|test)[_ ]?[A-Za-z0-9]{16,}",
        "whsec[_ ]?[A-Za-z0-9_-]{16,}",
        "gh[pousr][_ ]?[A-Za-z0-9]{30,}",
        "github[_ ]?pat[_ ]?[A-Za-z0-9_]{30,}",
        "glpat-[A-Za-z0-9_-]{20,}",
        "xox[baprse]-[A-Za-z0-9-]{10,}",
        "(?:AKIA|ASIA)[A-Z0-9]{16}",
        "AIza[A-Za-z0-9_-]{35}",
        "hf[_ ]?[A-Za-z0-9]{30,}",
        "npm[_ ]?[A-Za-z0-9]{36}",
        "shp(?:at|ss|ca|pa)[_ ]?[A-Fa-f0-9]{32}",
        R"(SG\.[A-Za-z0-9_-]{16,}\.[A-Za-z0-9_-]{16,})",
        "dop[_ ]?v1[_ ]?[a-f0-9]{64}",
        "pypi-[A-Za-z0-9_-]{50,}",
    };
    std::string text = "(?:";
    for (std::size_t i = 0; i < std::size(forms); ++i) {
      if (i > 0) text += '|';
      text += forms[i];
    }
    text += ')';
    return compiled_or_stop(text, "the key patterns compile");
  }();
  return kPattern;
}

const Regex& JWT() {
  static const Regex kPattern =
      compiled_or_stop(R"(eyJ[^\s.]{8,}\.[^\s.]{8,}(?:\.[^\s.]*)?)", "the token pattern compiles");
  return kPattern;
}

const Regex& PRIVATE_KEY() {
  static const Regex kPattern =
      compiled_or_stop("[-•·.]+ ?BEGIN [A-Z ]*PRIVATE KEY[A-Z ]*[-•·.]+", "the key header pattern compiles");
  return kPattern;
}

const Regex& PRIVATE_KEY_END() {
  static const Regex kPattern =
      compiled_or_stop("[-•·.]+ ?END [A-Z ]*PRIVATE KEY", "the key footer pattern compiles");
  return kPattern;
}

const Regex& BEARER() {
  static const Regex kPattern =
      compiled_or_stop(R"((?i)bearer\s+[A-Za-z0-9._~+/=-]{20,})", "the bearer pattern compiles");
  return kPattern;
}

const Regex& CREDENTIALS() {
  static const Regex kPattern = compiled_or_stop(R"([A-Za-z][A-Za-z0-9+.-]*://[^\s:/@]+:[^\s@/]+@)",
                                           "the credentials pattern compiles");
  return kPattern;
}

const Regex& RUN() {
  static const Regex kPattern = compiled_or_stop(fmt::format("[A-Za-z0-9+/|_-]{{{},}}={{0,2}}", RUN_LENGTH),
                                           "the run pattern compiles");
  return kPattern;
}

const Regex& LABELLED_KEY() {
  static const Regex kPattern = compiled_or_stop(
      R"((?i:\b(?:api[ _-]?key|key|token|secret))\s*[:=]\s*((?:sk|pk|rk)(?:[_ ]|[A-Z0-9])[^:=]{12,})$)",
      "the labelled key pattern compiles");
  return kPattern;
}

const Regex& INVITATION() {
  static const Regex kPattern = compiled_or_stop(
      R"((?i)(?:(?:^|/)invites?/|(?:^|[?&#;\s])invite=)([A-Za-z0-9_-]+))", "the invitation pattern compiles");
  return kPattern;
}

const Regex& NAMED_SECRET() {
  static const Regex kPattern = compiled_or_stop(
      std::string(
          R"((?i)(?:\b([a-z]+)[ \t]+)?([A-Za-z0-9_.-]*?(?:key|secret|token|password|passwd|pepper|pwd)))") +
          R"(["']?)" + R"(\s*([:=])\s*)" + R"((["']?))" + R"(([^\s"',;]{8,}))",
      "the named secret pattern compiles");
  return kPattern;
}

// ---- Shapes that rule a value out ----------------------------------------------------------

const Regex& WORD() {
  static const Regex kPattern =
      compiled_or_stop(R"(^[A-Za-z][a-z]{2,}(?:-[a-z]{2,})*$)", "the word pattern compiles");
  return kPattern;
}

const Regex& WORDS() {
  static const Regex kPattern =
      compiled_or_stop(R"(^[A-Za-z]+\d*(?:[_.-][A-Za-z]+\d*)*$)", "the words pattern compiles");
  return kPattern;
}

const Regex& CALLED() {
  static const Regex kPattern =
      compiled_or_stop(R"(^(?:[A-Za-z_$][\w$]*(?:\.[A-Za-z_$][\w$]*)+|[a-z]+(?:[A-Z][a-z]+|_[a-z]+)*\d*)$)",
                       "the called pattern compiles");
  return kPattern;
}

const Regex& PLACEHOLDER() {
  static const Regex kPattern =
      compiled_or_stop(R"(^(?:\$\{|\$[A-Za-z_]|%[A-Za-z_]\w*%|\{\{|\{[A-Za-z_][\w.]*\}$|<|\[.*\]$|\(.*\)$))",
                       "the placeholder pattern compiles");
  return kPattern;
}

const Regex& SHORTCUT() {
  static const Regex kPattern =
      compiled_or_stop(R"(^(?:[A-Za-z]+\+)+[A-Za-z0-9]+$)", "the shortcut pattern compiles");
  return kPattern;
}

const Regex& CODE_NAME() {
  static const Regex kPattern = compiled_or_stop(
      R"(^(?:[a-z]+(?:[A-Z][a-z]+)+|[a-z]+(?:_[a-z]+)+|[A-Z]+(?:_[A-Z]+)+|[A-Za-z_$][A-Za-z_$]*(?:\.[A-Za-z_$][A-Za-z_$]*)+)$)",
      "the code name pattern compiles");
  return kPattern;
}

// ---- E-mail addresses, bank accounts, cards and phone numbers ------------------------------

const Regex& EMAIL() {
  static const Regex kPattern = compiled_or_stop(
      R"([\p{L}\p{N}._%+-]+(?:@| @ | ?[(\[{<]@)[\p{L}\p{N}-]+(?: ?\.[\p{L}\p{N}-]+)* ?\.\p{L}{2,}|[\p{L}\p{N}._%+-]+@\p{L}[\p{L}-]+(?:\.[\p{L}\p{N}-]+)*\b)",
      "the email address pattern compiles");
  return kPattern;
}

const Regex& SCALED() {
  static const Regex kPattern = compiled_or_stop(R"(@[0-9]+x\.)", "the scale pattern compiles");
  return kPattern;
}

const Regex& IBAN_LIKE() {
  static const Regex kPattern =
      compiled_or_stop(R"([A-Z]{2}[0-9]{2}(?:[ \-]?[A-Z0-9]){10,32})", "the account pattern compiles");
  return kPattern;
}

const Regex& DIGIT_GROUPS() {
  static const Regex kPattern = compiled_or_stop(R"([0-9]+(?:[ -][0-9]+)*)", "the digit pattern compiles");
  return kPattern;
}

const Regex& DATED() {
  static const Regex kPattern =
      compiled_or_stop(R"(^[0-9]{1,2}[/.-][0-9]{1,2}[/.-][0-9]{4}\b)", "the date pattern compiles");
  return kPattern;
}

const std::array<PhoneForm, 5>& PHONES() {
  static const std::array<PhoneForm, 5> kForms = [] {
    constexpr std::string_view kMessage = "a phone pattern compiles";
    return std::array<PhoneForm, 5>{
        PhoneForm{compiled_or_stop(R"(\+ ?[0-9][0-9 ().\-/]{5,20}[0-9])", kMessage), 8, 16},
        PhoneForm{compiled_or_stop(R"(\b00[0-9][0-9 ().\-/]{6,20}[0-9])", kMessage), 10, 18},
        PhoneForm{compiled_or_stop(R"(\([0-9]{2,5}\) ?[0-9][0-9 .\-]{4,12}[0-9])", kMessage), 7, 14},
        PhoneForm{compiled_or_stop(R"(\b0[0-9]{1,4}(?:[ /\-][0-9]{2,8}){1,4}\b)", kMessage), 9, 13},
        PhoneForm{compiled_or_stop(R"(\b[0-9]{3}[.\- ][0-9]{3}[.\- ][0-9]{4}\b)", kMessage), 10, 11},
    };
  }();
  return kForms;
}

// ---- Street addresses, towns and postcodes -------------------------------------------------

const std::array<StreetForm, 5>& STREETS() {
  static const std::array<StreetForm, 5> kForms = [] {
    constexpr std::string_view kMessage = "a street pattern compiles";
    auto street = [&](std::string_view form) { return compiled_or_stop(with_boundary(form), kMessage); };
    return std::array<StreetForm, 5>{
        StreetForm{
            street(R"({HOUSE_NUMBER}\s+(?:(?:{UPPER_WORD}|{ORDINAL})\s+){1,4}(?i:{EN_STREET_TYPES})\.?)"),
            Ends::NumberFirst},
        StreetForm{
            street(R"({HOUSE_NUMBER}\s+(?:(?:{ANY_WORD}|{ORDINAL})\s+){1,2}(?i:{EN_SHORT_STREET_TYPES})\.?)"),
            Ends::ShortNumberFirst},
        StreetForm{
            street(
                R"({HOUSE_NUMBER}(?:\s?(?:bis|ter))?,?\s+(?:(?i:{FR_STREET_TYPES})\.?\s+{PARTICLES}*{UPPER_WORD}(?:[\s\-]+{PARTICLES}*{UPPER_WORD}){0,4}|(?i:{FR_LOWER_STREET_TYPES})\s+{PARTICLES}*{ANY_WORD}(?:[\s\-]+{PARTICLES}*{ANY_WORD}){0,2}))"),
            Ends::NumberFirst},
        StreetForm{
            street(
                R"((?:(?:(?i:{STREET_TYPE_WORDS})\s+|(?i:c/)\s*){PARTICLES}*{QUOTE_MARKS}?{UPPER_WORD}(?:\s+(?:{UPPER_WORD}|{LOWER_WORD})){0,4}|(?i:{LOWER_STREET_TYPE_WORDS})\s+{PARTICLES}*{QUOTE_MARKS}?{ANY_WORD}(?:\s+{ANY_WORD}){0,4}){QUOTE_MARKS}?,?\s+{NUMBER_MARK}{HOUSE_NUMBER})"),
            Ends::TypeFirst},
        StreetForm{
            street(
                R"((?:(?:{UPPER_WORD}[\s\-]+){1,3}(?i:{DE_STREET_ENDINGS})|(?:{UPPER_WORD}[\s\-]+){0,3}\p{Lu}[\p{L}\p{M}'’\-]*?(?i:{DE_STREET_ENDINGS})|(?:{ANY_WORD}[\s\-]+){1,3}(?i:{DE_SHORT_STREET_ENDINGS})|(?:{ANY_WORD}[\s\-]+){0,3}\p{Ll}[\p{L}\p{M}'’\-]*?(?i:{DE_SHORT_STREET_ENDINGS}))\.?,?\s*{NUMBER_MARK}{HOUSE_NUMBER})"),
            Ends::NumberLast},
    };
  }();
  return kForms;
}

const Regex& STREET_BEFORE_A_TOWN() {
  static const Regex kPattern = compiled_or_stop(
      assembled(
          R"({BOUNDARY}(?:{UPPER_WORD}(?:\s+{UPPER_WORD}){0,2}\s+{HOUSE_NUMBER}|{HOUSE_NUMBER}\s+{UPPER_WORD}(?:\s+{UPPER_WORD}){0,2}),\s*$)"),
      "the street before a town compiles");
  return kPattern;
}

namespace {
constexpr std::string_view TOWN_TEXT =
    R"({BOUNDARY}(?:(?:{EU_COUNTRY_CODES})-)?(?:[0-9]{4,5}|[0-9]{2}-[0-9]{3}|[0-9]{3} [0-9]{2}|[0-9]{4}-[0-9]{3})\s+{UPPER_WORD}(?:[\s\-]+(?:{UPPER_WORD}|(?:am|an|im|in|der|bei|ob|sur|sous|en|de|la|le|del|di)\b))*)";
constexpr std::string_view US_TOWN_TEXT =
    R"({BOUNDARY}{UPPER_WORD}(?:\s+{UPPER_WORD}){0,2},?\s+(?:{US_STATE_CODES})\s+[0-9]{5}(?:-[0-9]{4})?)";
constexpr std::string_view UK_POSTCODE_TEXT =
    R"({BOUNDARY}(?:{UPPER_WORD}(?:\s+{UPPER_WORD})?,?\s+)?(?:[A-Z]{1,2}[0-9][A-Z0-9]? [0-9][ABD-HJLNP-UW-Z]{2}|[a-z]{1,2}[0-9][a-z0-9]? [0-9][abd-hjlnp-uw-z]{2})(?:,?\s+{UPPER_WORD}(?:\s+{UPPER_WORD})?)?)";
}  // namespace

const Regex& TOWN() {
  static const Regex kPattern = compiled_or_stop(assembled(TOWN_TEXT), "the town pattern compiles");
  return kPattern;
}

const Regex& TOWN_AFTER_A_STREET() {
  static const Regex kPattern = compiled_or_stop(
      assembled(
          R"({BOUNDARY}(?:(?:{EU_COUNTRY_CODES})-)?(?:[0-9]{4,5}|[0-9]{2}-[0-9]{3}|[0-9]{3} [0-9]{2}|[0-9]{4}-[0-9]{3})\s+{ANY_WORD}(?:[\s\-]+{ANY_WORD}){0,2})"),
      "the town after a street compiles");
  return kPattern;
}

const Regex& US_TOWN() {
  static const Regex kPattern = compiled_or_stop(assembled(US_TOWN_TEXT), "the ZIP code pattern compiles");
  return kPattern;
}

const Regex& US_TOWN_AFTER_A_STREET() {
  static const Regex kPattern = compiled_or_stop(
      assembled(
          R"({BOUNDARY}{ANY_WORD}(?:\s+{ANY_WORD}){0,2},?\s+(?i:{US_STATE_CODES})\s+[0-9]{5}(?:-[0-9]{4})?)"),
      "the ZIP code after a street compiles");
  return kPattern;
}

const Regex& UK_POSTCODE() {
  static const Regex kPattern = compiled_or_stop(assembled(UK_POSTCODE_TEXT), "the postcode pattern compiles");
  return kPattern;
}

const Regex& UK_CODE() {
  static const Regex kPattern =
      compiled_or_stop(R"(([A-Z]{1,2})[0-9][A-Z0-9]? [0-9]([A-Z]{2}))", "the postcode's parts compile");
  return kPattern;
}

const Regex& ANY_POSTCODE() {
  static const Regex kPattern = compiled_or_stop(
      fmt::format("(?:{})|(?:{})|(?:{})", UK_POSTCODE().pattern(), US_TOWN().pattern(), TOWN().pattern()),
      "the postcode patterns compile as one");
  return kPattern;
}

}  // namespace recorder_core::capture::pii
