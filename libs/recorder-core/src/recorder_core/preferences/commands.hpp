#pragma once
// The page commands that read and change single preferences, and the permission reset.
#include <expected>
#include <string_view>

#include "base/names.hpp"
#include "recorder_core/commands/dispatch.hpp"
#include "shell/app.hpp"

namespace recorder_core::update {
// Saves the choice; the updater reads it at each check.
enum class Refused { notWritten };
constexpr auto names_of(Refused) { return base::names<Refused>({{Refused::notWritten, "notWritten"}}); }
inline std::string_view code(Refused r) { return base::code_of(r); }
std::expected<void, Refused> set_automatic_updates(const shell::App& app, bool on);
}  // namespace recorder_core::update

namespace recorder_core::capture::sample {
// Saves the choice; a recording reads it when it starts or recaptures a step.
enum class Refused { notWritten };
constexpr auto names_of(Refused) { return base::names<Refused>({{Refused::notWritten, "notWritten"}}); }
inline std::string_view code(Refused r) { return base::code_of(r); }
std::expected<void, Refused> set_data_masking(const shell::App& app, bool on);
}  // namespace recorder_core::capture::sample

namespace recorder_core::preferences {

// The eight readers (main thread), the five setters (tasks) and "reset_permissions".
void register_commands(commands::Bodies& bodies);

}  // namespace recorder_core::preferences
