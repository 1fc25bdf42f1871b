#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "base/expected.hpp"
#include "recorder_core/capture/pii/internal/detectors.hpp"
#include "recorder_core/capture/pii/internal/searches.hpp"
#include "recorder_core/capture/pii/patterns.hpp"

namespace recorder_core::capture::pii {

namespace {

// The countries that issue IBANs.
constexpr std::array<std::string_view, 89> IBAN_COUNTRIES = {
    "AD", "AE", "AL", "AT", "AZ", "BA", "BE", "BG", "BH", "BI", "BR", "BY", "CH", "CR", "CY",
    "CZ", "DE", "DJ", "DK", "DO", "EE", "EG", "ES", "FI", "FK", "FO", "FR", "GB", "GE", "GI",
    "GL", "GR", "GT", "HN", "HR", "HU", "IE", "IL", "IQ", "IS", "IT", "JO", "KW", "KZ", "LB",
    "LC", "LI", "LT", "LU", "LV", "LY", "MC", "MD", "ME", "MK", "MN", "MR", "MT", "MU", "NI",
    "NL", "NO", "OM", "PK", "PL", "PS", "PT", "QA", "RO", "RS", "RU", "SA", "SC", "SD", "SE",
    "SI", "SK", "SM", "SO", "ST", "SV", "TL", "TN", "TR", "UA", "VA", "VG", "XK", "YE"};

struct Cut {
  std::size_t compact;  // compact characters before the cut
  std::size_t at;       // byte position in the match
};

}  // namespace

bool iban_checks(std::string_view compact) {
  if (compact.size() < 4) return false;
  unsigned remainder = 0;
  auto take = [&](char c) {
    if (base::ascii::is_digit(c)) {
      remainder = (remainder * 10 + static_cast<unsigned>(c - '0')) % 97;
    } else {
      const char upper = base::ascii::to_upper(c);
      remainder = (remainder * 100 + static_cast<unsigned>(upper - 'A' + 10)) % 97;
    }
  };
  for (char c : compact.substr(4)) take(c);
  for (char c : compact.substr(0, 4)) take(c);
  return remainder == 1;
}

Searched find_ibans(Run& run) {
  BASE_TAKE(found, every_match(IBAN_LIKE(), run.text));
  for (const auto& m : found) {
    run.record(m.start(), m.end(), FoundKind::Iban);
    std::string_view match = *m.text(run.text);
    if (std::find(IBAN_COUNTRIES.begin(), IBAN_COUNTRIES.end(), match.substr(0, 2)) == IBAN_COUNTRIES.end()) {
      continue;
    }
    std::string compact;
    std::vector<Cut> cuts;
    for (std::size_t i = 0; i < match.size(); ++i) {
      if (match[i] == ' ' || match[i] == '-') {
        cuts.push_back({compact.size(), i});
      } else {
        compact += match[i];
      }
    }
    cuts.push_back({compact.size(), match.size()});
    // From the longest: trailing groups that are not part of the account are cut off.
    for (auto cut = cuts.rbegin(); cut != cuts.rend(); ++cut) {
      if (cut->compact < 15 || cut->compact > 34) continue;
      if (iban_checks(std::string_view(compact).substr(0, cut->compact))) {
        run.offer(m.start(), m.start() + cut->at, FoundKind::Iban);
        break;
      }
    }
  }
  return {};
}

}  // namespace recorder_core::capture::pii
