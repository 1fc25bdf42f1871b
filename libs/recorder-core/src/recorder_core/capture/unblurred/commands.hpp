#pragma once
// The Settings page's blur switches: flipping one kind's switch in the preferences.
#include <expected>
#include <string_view>

#include "base/names.hpp"
#include "recorder_core/capture/redact.hpp"
#include "recorder_core/capture/unblurred.hpp"
#include "shell/app.hpp"

namespace recorder_core::commands {
class Bodies;
}

namespace recorder_core::capture::unblurred {

enum class Refused { notWritten };
constexpr auto names_of(Refused) { return base::names<Refused>({{Refused::notWritten, "notWritten"}}); }
inline std::string_view code(Refused r) { return base::code_of(r); }

// The kept set with the kind blurred or left unblurred, saved first: a failed save changes
// nothing. Saves even when the set stays as it was.
std::expected<Unblurred, Refused> set_kind_blurred(const shell::App& app, redact::MarkKind kind, bool blurred);

// "set_kind_blurred", and the "MarkKind" argument type it reads.
void register_commands(commands::Bodies& bodies);

}  // namespace recorder_core::capture::unblurred
