#pragma once
// The stopped recording and the library: filed as a guide of its own or appended behind a
// guide's steps, the title and zoom switch it is filed with, and a library guide copied out as
// the draft to edit, claimed as that guide's copy so that saving it replaces the guide.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "recorder_core/session/draft.hpp"
#include "recorder_core/session/recording.hpp"
#include "recorder_core/session/recording/coverings.hpp"
#include "recorder_core/session/store/holds.hpp"
#include "shell/app.hpp"

namespace recorder_core::session::recording {

// The draft's title (cleaned to 200 characters; a blank clears it) and zoom switch, written by
// the persister soon after. Refused "nothingToEdit" without a draft or for a damaged
// recording, "uploaded" once uploaded or while it is being filed.
std::expected<void, draft::DraftError> name_for_upload(const shell::App& app, std::string_view title);
std::expected<void, draft::DraftError> zoom_for_upload(const shell::App& app, bool on);

// The guide of that id in the root when its manifest reads; its folder must stand in the root
// itself, as the listing shows guides, never through a link.
std::optional<store::Path> own_guide_folder(const store::Path& root, std::string_view id);
std::optional<store::Readable> readable_guide(const store::Path& root, std::string_view id);

// Files the stopped draft into the library root as a guide under the recording's id, replacing
// a guide of that id; the guide's id. On success the session is idle and told so.
std::expected<std::string, LibraryError> save_to_library(const shell::App& app, const store::Path& root);
// Puts the stopped draft's steps behind those of that guide and discards the recording.
std::expected<void, LibraryError> add_to_library_guide(const shell::App& app, const store::Path& root,
                                                       std::string_view id);
// Ends the review after a filing, holding RECORDING (released here): the session idle and
// empty, no claim, the counters at zero, then the frames served from memory dropped.
SessionSnapshot left_review(RecordingLock::Held held);

// Opens the guide as the session's draft in the review window: the guide already open, or a
// recording folder of its name without a claim, is shown as it is; an unchanged copy of
// another guide is thrown away first; a recording or a changed copy is never given up.
std::expected<void, LibraryError> open_from_library(const shell::App& app, const store::Path& root,
                                                    std::string_view id);
// At start-up: claims the session's recording as the copy of that guide when its folder bears
// the id, byte for byte, and no claim is held; whether it claimed.
bool reclaim_copy(const shell::App& app, std::string_view id);
// The name of the session's recording folder (invalid bytes replaced) while it holds a
// recording without a claim.
std::optional<std::string> unclaimed_folder_name();

}  // namespace recorder_core::session::recording
