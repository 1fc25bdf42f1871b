#pragma once
// Boxes drawn by hand over a step's frame: each edit makes a new covering from the untouched
// base frame, and settling writes the coverings over their base frames for good.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/names.hpp"
#include "recorder_core/capture/geometry.hpp"
#include "recorder_core/commands/dispatch.hpp"
#include "recorder_core/session/draft.hpp"
#include "recorder_core/session/recording.hpp"
#include "shell/app.hpp"

namespace recorder_core::session::recording {

// What the page asked of a frame's hand boxes.
struct BoxEdit {
  struct Cover {
    capture::geometry::PctRect area;
  };
  struct Uncover {
    std::uint64_t at = 0;  // among the hand boxes
  };
  struct Reshape {
    std::uint64_t at = 0;
    capture::geometry::PctRect area;
  };
  std::variant<Cover, Uncover, Reshape> how;
};

// A box edit done: every draft step, and the snapshot when the save result flipped.
struct BoxAnswer {
  std::vector<draft::DraftStep> steps;
  std::optional<SessionSnapshot> snapshot;
};

// The box edit on the step showing `url`, its covering made with the session lock released.
std::expected<BoxAnswer, draft::DraftError> covered(std::string_view url, const BoxEdit& edit);
// `covered` as one task on the blocking pool; the steps or the refusal's code.
commands::Result boxed(const shell::App& app, std::string_view url, const BoxEdit& edit);

// Writes the draft's coverings over their base frames (at launch only for a recording filed
// into a guide); true when every covering was settled, or there was none.
bool settle_coverings(const std::filesystem::path& folder, bool at_launch);

// Why a recording could not be saved into or added to the library, or a guide opened from it.
enum class LibraryError { nothingToSave, recordingOnHand, changesOnHand, noSuchGuide, notSaved, libraryAway };
constexpr auto names_of(LibraryError) {
  using E = LibraryError;
  return base::names<E>({{E::nothingToSave, "nothingToSave"},
                         {E::recordingOnHand, "recordingOnHand"},
                         {E::changesOnHand, "changesOnHand"},
                         {E::noSuchGuide, "noSuchGuide"},
                         {E::notSaved, "notSaved"},
                         {E::libraryAway, "libraryAway"}});
}
inline std::string_view code(LibraryError error) { return base::code_of(error); }

// A stopped recording with its coverings settled and saved: its folder, and RECORDING, held
// until the library has filed it.
struct BurnedIn {
  std::filesystem::path folder;
  RecordingLock::Held held;
};
std::expected<BurnedIn, LibraryError> burned_in();

// "cover_step", "uncover_step", "reshape_box".
void register_covering_commands(commands::Bodies& bodies);

}  // namespace recorder_core::session::recording
