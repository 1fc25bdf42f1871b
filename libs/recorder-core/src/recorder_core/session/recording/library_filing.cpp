// Filing the stopped draft into a library, or appending it to a guide there, and the title and
// zoom switch it is filed with.
#include <sys/stat.h>

#include <mutex>
#include <utility>
#include <variant>

#include "base/files.hpp"
#include "base/log.hpp"
#include "recorder_core/capture/element.hpp"
#include "recorder_core/capture/step.hpp"
#include "recorder_core/session/library.hpp"
#include "recorder_core/session/recording/library.hpp"
#include "recorder_core/session/recording/persist.hpp"
#include "recorder_core/session/recording/stop.hpp"
#include "recorder_core/session/store/filing.hpp"
#include "recorder_core/session/store/layout.hpp"

namespace recorder_core::session::recording {

namespace {

using draft::DraftError;

// Why the draft's title or zoom switch may not change now.
std::optional<DraftError> refused_for_upload(const Recording& r) {
  if (!r.draft || r.damaged) return DraftError::nothingToEdit;
  if (r.upload.guideId || r.burning) return DraftError::uploaded;
  return std::nullopt;
}

template <class F>
std::expected<void, DraftError> changed_for_upload(const shell::App& app, F change) {
  {
    auto r = RECORDING.lock();
    if (auto refused = refused_for_upload(*r)) return std::unexpected(*refused);
    change(*r);
  }
  // Marks the copy changed too.
  persist_soon(app);
  return {};
}

}  // namespace

std::expected<void, DraftError> name_for_upload(const shell::App& app, std::string_view title) {
  return changed_for_upload(app, [&](Recording& r) { r.title = capture::element::clean_to(title, library::kTitleMost); });
}

std::expected<void, DraftError> zoom_for_upload(const shell::App& app, bool on) {
  return changed_for_upload(app, [&](Recording& r) { r.zoom_enabled = on; });
}

std::optional<store::Path> own_guide_folder(const store::Path& root, std::string_view id) {
  auto folder = store::guide_folder(root, id);
  if (!folder) return std::nullopt;
  struct stat st {};
  if (base::files::fs()->lstat(folder->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return folder;
}

std::optional<store::Readable> readable_guide(const store::Path& root, std::string_view id) {
  auto folder = own_guide_folder(root, id);
  if (!folder) return std::nullopt;
  store::FolderState held = store::held_in(*folder);
  if (auto* readable = std::get_if<store::Readable>(&held)) return std::move(*readable);
  return std::nullopt;
}

SessionSnapshot left_review(RecordingLock::Held held) {
  SessionSnapshot idle;
  {
    RecordingLock::Held r = std::move(held);
    to_idle(*r);
    idle = snapshot(*r);
  }
  capture::step::discard_frames();
  return idle;
}

std::expected<std::string, LibraryError> save_to_library(const shell::App& app, const store::Path& root) {
  auto sessions = store::sessions_root(app.data_dir());
  if (!sessions) return std::unexpected(LibraryError::notSaved);
  std::unique_lock turn(TURN);
  auto burned = burned_in();
  if (!burned) return std::unexpected(burned.error());
  RecordingLock::Held held = std::move(burned->held);
  // The folder's lock goes with its store, so that the folder can move.
  held->store.reset();
  auto filed = store::file_in_library(*sessions, burned->folder, root);
  if (!filed) {
    base::log::warning("the recording was not filed into the library: {}", filed.error().message());
    auto reopened = store::SessionStore::reopen(*sessions, burned->folder);
    if (reopened && *reopened)
      held->store.emplace(std::move(**reopened));
    else
      base::log::warning("the recording that was not filed could not be opened again");
    return std::unexpected(LibraryError::notSaved);
  }
  const SessionSnapshot idle = left_review(std::move(held));
  turn.unlock();
  tell_state(app, idle);
  return std::move(*filed);
}

std::expected<void, LibraryError> add_to_library_guide(const shell::App& app, const store::Path& root,
                                                       std::string_view id) {
  std::unique_lock turn(TURN);
  if (!readable_guide(root, id)) return std::unexpected(LibraryError::noSuchGuide);
  auto burned = burned_in();
  if (!burned) return std::unexpected(burned.error());
  RecordingLock::Held held = std::move(burned->held);
  auto made = manifest_of(*held);
  if (!made) return std::unexpected(LibraryError::notSaved);
  if (auto appended = store::append_to_guide(burned->folder, *made, root, id); !appended) {
    base::log::warning("the recording was not added to guide {}: {}", id, appended.error().message());
    return std::unexpected(LibraryError::notSaved);
  }
  std::optional<store::SessionStore> store = std::exchange(held->store, std::nullopt);
  if (store)
    if (auto gone = store->discard(); !gone)
      base::log::warning("the recording added to a guide stays on disk: {}", gone.error().message());
  const SessionSnapshot idle = left_review(std::move(held));
  turn.unlock();
  tell_state(app, idle);
  return {};
}

}  // namespace recorder_core::session::recording
