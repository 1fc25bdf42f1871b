#pragma once
// The event tap that a recording switches on and off, and the click point a step carries.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/json_fields.hpp"
#include "base/names.hpp"
#include "shell/app.hpp"

namespace recorder_core::capture::tap {

// A click point, in global screen points.
struct ClickPayload {
  double x = 0;
  double y = 0;
  bool operator==(const ClickPayload&) const = default;
};
// "x", "y", each null when not finite.
const base::json::Fields<ClickPayload>& json_fields(std::type_identity<ClickPayload>);

// Why a tap did not start; shown by its words.
enum class StartError { Refused, NotSetUp, NotStarted };
constexpr auto names_of(StartError) {
  using E = StartError;
  return base::names<E>({{E::Refused, "Refused"}, {E::NotSetUp, "NotSetUp"}, {E::NotStarted, "NotStarted"}});
}
inline std::string_view code(StartError error) { return base::code_of(error); }
// The error's words in the language in use.
std::string text(StartError error);

// Starts the listen-only event tap for the recording. Stand-in until the event tap lands: the
// call is logged and answers what tests set (success unless set).
std::expected<void, StartError> install(const shell::App& app);
// Tests: what the next installs answer; none for success.
void set_install_answer(std::optional<StartError> error);

// Removes the event tap; harmless when there is none. Stand-in until the event tap lands:
// there is no tap to remove, so the call is only logged.
void uninstall();

}  // namespace recorder_core::capture::tap
