#pragma once
// Why a recording ended and the clicks it dropped: what the manifest keeps of a recording's
// end, without the session that ends it.
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

#include "base/json_fields.hpp"
#include "base/names.hpp"

namespace recorder_core::session::recording {

// Why a limit or an event ended a recording.
enum class EndReason {
  stepCeiling,
  sizeCeiling,
  diskFull,
  captureLost,
  fellBehind,
  appNotResponding,
  saveFailed,
  screenshotsFailing,
  captureNotAllowed,
  windowClosed,
  appQuit,
  displayDisconnected,
  recaptured,
  interrupted,
  other,
};
constexpr auto names_of(EndReason) {
  using R = EndReason;
  return base::names<R>({{R::stepCeiling, "stepCeiling"},
                         {R::sizeCeiling, "sizeCeiling"},
                         {R::diskFull, "diskFull"},
                         {R::captureLost, "captureLost"},
                         {R::fellBehind, "fellBehind"},
                         {R::appNotResponding, "appNotResponding"},
                         {R::saveFailed, "saveFailed"},
                         {R::screenshotsFailing, "screenshotsFailing"},
                         {R::captureNotAllowed, "captureNotAllowed"},
                         {R::windowClosed, "windowClosed"},
                         {R::appQuit, "appQuit"},
                         {R::displayDisconnected, "displayDisconnected"},
                         {R::recaptured, "recaptured"},
                         {R::interrupted, "interrupted"},
                         {R::other, "other"}});
}
inline std::string_view code(EndReason reason) { return base::code_of(reason); }
// The reason of a name; none for a name outside the list.
inline std::optional<EndReason> end_reason_named(std::string_view name) { return base::named<EndReason>(name); }
// A reason read from its name, or an object whose one key is the name and whose value is null;
// a name outside the list reads as `other`.
base::json::Result<EndReason> read_end_reason(const base::json::Value& v);

// The dropped clicks of a recording by reason.
struct DropCounts {
  std::uint64_t behind = 0;
  std::uint64_t noScreenshot = 0;
  std::uint64_t notRedacted = 0;
  std::uint64_t redactionBehind = 0;
  std::uint64_t notSaved = 0;
  std::uint64_t afterStop = 0;
  std::uint64_t notAllowed = 0;
  std::uint64_t asAdministrator = 0;
  bool operator==(const DropCounts&) const = default;
};
// Every count written; a missing one reads as 0.
const base::json::Fields<DropCounts>& json_fields(std::type_identity<DropCounts>);

}  // namespace recorder_core::session::recording
