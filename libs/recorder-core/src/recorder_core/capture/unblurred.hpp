#pragma once
// The blur switches of a recording: the personal-information kinds the user leaves unblurred.
#include <atomic>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/json_fields.hpp"

#include "recorder_core/capture/pii.hpp"
#include "recorder_core/capture/redact.hpp"

namespace recorder_core::capture::unblurred {

// One row of the compiled-in switch table ("blur-switches.json"); its label is the page's.
struct Switch {
  redact::MarkKind kind = redact::MarkKind::other;
  bool operator==(const Switch&) const = default;
};
struct Table {
  std::vector<Switch> switches;
};

// "switches" and each row's "kind" are required; every other key is skipped.
const base::json::Fields<Switch>& json_fields(std::type_identity<Switch>);
const base::json::Fields<Table>& json_fields(std::type_identity<Table>);
base::json::Result<Table> parse_table(std::string_view text);
// The switchable kinds of a table in its order: kinds that are always blurred and repeats
// skipped, at most 16.
std::vector<redact::MarkKind> switched_from(const Table& table);

// The kinds that have a switch, in the Settings page's order, built from the compiled-in
// table on first use (a table that does not read stops with "the table of blur switches
// reads"); every other kind is always blurred.
struct Switched {
  std::span<const redact::MarkKind> list() const;
  std::size_t size() const { return list().size(); }
  redact::MarkKind operator[](std::size_t i) const { return list()[i]; }
  auto begin() const { return list().begin(); }
  auto end() const { return list().end(); }
};
inline constexpr Switched SWITCHED{};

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

  // The set of the switchable kinds of the list; others are ignored, repeats do no harm.
  static Unblurred of(const std::vector<redact::MarkKind>& kinds);
  // The kinds left unblurred, in SWITCHED order.
  std::vector<redact::MarkKind> kinds() const;
  // Their names, as preferences.json and the pages write the set.
  std::vector<std::string> names() const;
  base::json::Value to_json() const;

  bool operator==(const Unblurred&) const = default;
};

// The kinds left unblurred for the capture under way: set by a start from the preference,
// only read by capture; empty until set.
inline std::atomic<Unblurred> IN_FORCE{};
static_assert(std::atomic<Unblurred>::is_always_lock_free);

// The names of the kinds left unblurred when a recording started (`Unblurred::names()`), as its
// manifest keeps them; names this build does not know are kept as they are.
using KindsLeft = std::vector<std::string>;
// A JSON array of strings; any other value is refused.
base::json::Result<KindsLeft> read_kinds_left(const base::json::Value& v);

// The preference value, tolerantly: an array whose every element reads as a kind gives the set
// of those kinds; anything else gives the empty set. Never an error once the text has parsed.
Unblurred read_or_none(const base::json::Value& v);
// The same from JSON text; only malformed text is an error.
base::json::Result<Unblurred> read_or_none(std::string_view text);

}  // namespace recorder_core::capture::unblurred
