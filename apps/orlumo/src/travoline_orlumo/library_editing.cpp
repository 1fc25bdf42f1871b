// The editing claim: a library guide opened as the draft to edit, the record of it in
// editing.json, and the claim taken up again at start-up.
#include <fcntl.h>

#include "base/files.hpp"
#include "base/log.hpp"
#include "recorder_core/session/recording/library.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "travoline_orlumo/library.hpp"

namespace travoline_orlumo::library {

namespace core = recorder_core::session::library;
namespace rec = recorder_core::session::recording;
namespace store = recorder_core::session::store;
using libraries::Library;

EditingClaim& EDITING() {
  static EditingClaim claim;
  return claim;
}

std::optional<Library> editing_library() {
  std::lock_guard lock(EDITING().mutex);
  return EDITING().library;
}

void set_editing_library(std::optional<Library> library) {
  std::lock_guard lock(EDITING().mutex);
  EDITING().library = library;
}

const base::json::Fields<Edited>& json_fields(std::type_identity<Edited>) {
  static const base::json::Fields<Edited> kFields{"Edited",
                                                  {
                                                      base::json::field("library", &Edited::library),
                                                      base::json::field("id", &Edited::id),
                                                  }};
  return kFields;
}

std::optional<std::filesystem::path> editing_file(const shell::App& app) {
  auto data = app.data_dir();
  if (!data) return std::nullopt;
  return *data / "editing.json";
}

namespace {

// editing.json holds two short strings; anything near this size is no record.
constexpr std::uint64_t kEditedMostBytes = 4 * 1024;

// The bytes straight into the file, created or truncated, with no temporary and no sync.
void write_in_place(const std::filesystem::path& path, std::string_view bytes) {
  auto fs = base::files::fs();
  const int fd = fs->open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  while (!bytes.empty()) {
    const ssize_t n = fs->write(fd, bytes.data(), bytes.size());
    if (n <= 0) break;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  (void)fs->close(fd);
}

// The record as it reads; none for a missing, torn or hand-edited file.
std::optional<Edited> read_editing(const shell::App& app) {
  auto path = editing_file(app);
  if (!path) return std::nullopt;
  auto text = base::files::read_whole(*path, {.follow = base::files::Follow::yes, .at_most = kEditedMostBytes});
  if (!text) return std::nullopt;
  auto record = base::json::decode<Edited>(*text);
  if (!record || !store::is_id(record->id)) return std::nullopt;
  return std::move(*record);
}

// Whether the claim was taken up for the library.
bool reclaimed(const shell::App& app, std::string_view id, Library library) {
  if (!rec::reclaim_copy(app, id)) return false;
  set_editing_library(library);
  return true;
}

}  // namespace

void keep_editing(const shell::App& app, const std::optional<Edited>& claim) {
  auto path = editing_file(app);
  if (!path) return;
  if (!claim) {
    (void)base::files::fs()->unlink(path->c_str());
    return;
  }
  auto text = base::json::write(base::json::to_ordered(*claim));
  if (!text) return;
  (void)base::files::make_folders(path->parent_path());
  write_in_place(*path, *text);
}

void reclaim_edit(shell::App& app) {
  if (auto record = read_editing(app); record && reclaimed(app, record->id, record->library)) return;
  // Without a record, the copy's folder name tells its guide, when exactly one library has it.
  if (auto name = rec::unclaimed_folder_name()) {
    std::vector<Library> holding;
    for (const auto& [library, root] : libraries::readable(app))
      if (rec::own_guide_folder(root, *name)) holding.push_back(library);
    if (holding.size() == 1 && reclaimed(app, *name, holding.front())) return;
  }
  keep_editing(app, std::nullopt);
}

std::expected<void, LibraryError> open_guide(const shell::App& app, Library library, std::string_view id) {
  auto root = root_to_file(app, library);
  if (!root) return std::unexpected(root.error());
  std::expected<void, LibraryError> opened = std::unexpected(LibraryError::notSaved);
  try {
    opened = rec::open_from_library(app, *root, id);
  } catch (const std::exception& e) {
    base::log::warning("guide {} was not opened: {}", id, e.what());
  }
  if (opened) {
    set_editing_library(library);
    keep_editing(app, Edited{library, std::string(id)});
  }
  // Whatever came of it, the library may have changed under the pictures issued so far.
  core::forget_issued();
  changed(app);
  return opened;
}

}  // namespace travoline_orlumo::library
