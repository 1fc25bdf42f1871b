#pragma once
// Guided runs of library guides: the guides that can run here across the libraries switched
// on, and the one slot a guide is armed in until the core's run start takes it.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/json_fields.hpp"
#include "base/names.hpp"
#include "recorder_core/commands/dispatch.hpp"
#include "recorder_core/host.hpp"
#include "recorder_core/session/library_run.hpp"
#include "shell/app.hpp"
#include "travoline_orlumo/libraries.hpp"

namespace travoline_orlumo::run {

using recorder_core::session::library_run::LibraryRun;

// The armed run, held only to swap or take.
struct Slot {
  std::mutex mutex;
  std::optional<LibraryRun> run;
};
Slot& ARMED();

// A guide that can run here, with its library.
struct Journey {
  libraries::Library library = libraries::Library::local;
  std::string id;
  std::string title;
  std::uint64_t stepCount = 0;
  std::vector<std::string> apps;
  bool operator==(const Journey&) const = default;
};
const base::json::Fields<Journey>& json_fields(std::type_identity<Journey>);

enum class RunRefusal { noSuchGuide, notRunnable, recordedElsewhere };
constexpr auto names_of(RunRefusal) {
  return base::names<RunRefusal>({{RunRefusal::noSuchGuide, "noSuchGuide"},
                                  {RunRefusal::notRunnable, "notRunnable"},
                                  {RunRefusal::recordedElsewhere, "recordedElsewhere"}});
}
inline std::string_view code(RunRefusal r) { return base::code_of(r); }

// Every runnable guide of the readable libraries, library by library in the window's order.
std::vector<Journey> journeys(const shell::App& app);
// Puts the run in the slot; one armed before and never taken is dropped, outside the lock.
void arm(LibraryRun run);
// The armed run, leaving the slot empty; none when it was empty.
std::unique_ptr<recorder_core::host::ArmedRun> take_armed();

// "library_journeys" and "run_guide".
void register_commands(recorder_core::commands::Bodies& bodies);

}  // namespace travoline_orlumo::run
