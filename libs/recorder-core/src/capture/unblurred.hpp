#pragma once
// The blur switches of a recording: the personal-information kinds the user leaves unblurred.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "capture/pii.hpp"
#include "capture/redact.hpp"

namespace recorder_core::capture::unblurred {

// The kinds that have a switch, in the Settings page's order; every other kind is always
// blurred.
inline constexpr std::array<redact::MarkKind, 5> SWITCHED = {redact::MarkKind::email, redact::MarkKind::phone,
                                                             redact::MarkKind::card, redact::MarkKind::iban,
                                                             redact::MarkKind::address};

// Where the decisions get their hits; the detectors by default, scripted finds in tests.
class Detector {
 public:
  virtual ~Detector() = default;
  // The hits of a text; a withheld search is an error.
  virtual pii::Finding<std::vector<pii::Found>> find(std::string_view text) const = 0;
  // Every candidate the detectors offered for the same text.
  virtual pii::Finding<std::vector<pii::Found>> tried(std::string_view text) const = 0;
};

// The detectors of `capture::pii`.
const Detector& detectors();

// Bit i stands for SWITCHED[i]; a set bit leaves that kind unblurred. Empty blurs everything.
struct Unblurred {
  std::uint16_t bits = 0;

  // The set with the kind's bit cleared (blurred) or set; a kind without a switch changes nothing.
  Unblurred with(redact::MarkKind kind, bool blurred) const;
  // Whether the kind has a switch and the switch leaves it unblurred.
  bool leaves(redact::MarkKind kind) const;
  // Whether this hit may stay unblurred among the candidates tried on the same text.
  bool leaves_found(const pii::Found& hit, const std::vector<pii::Found>& tried) const;
  // Whether the text holds a hit that would be blurred; a withheld search counts as one.
  bool blurs_any_of(std::string_view text, const Detector& detector = detectors()) const;

  bool operator==(const Unblurred&) const = default;
};

}  // namespace recorder_core::capture::unblurred
