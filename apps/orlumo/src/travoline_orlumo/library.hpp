#pragma once
// The library on the application's side: the root an operation changes, the announcements of a
// change, the "library-place" watcher, the switches, the listing commands, collections, the
// library view, renaming, copying and deleting guides, saving the recording into the library,
// the editing claim and the viewer window.
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/clock.hpp"
#include "base/json_fields.hpp"
#include "base/names.hpp"
#include "recorder_core/app_window.hpp"
#include "recorder_core/commands/dispatch.hpp"
#include "recorder_core/session/library.hpp"
#include "recorder_core/session/recording/coverings.hpp"
#include "recorder_core/session/store/holds.hpp"
#include "recorder_core/words/words.hpp"
#include "shell/app.hpp"
#include "travoline_orlumo/libraries.hpp"

namespace travoline_orlumo::library {

// The root of a library an operation is about to change; none for any missing root.
std::optional<std::filesystem::path> root_to_change(const shell::App& app, libraries::Library library);

// The root of a library a recording is saved into or a guide opened from: "libraryAway" while
// its folder is away, "notSaved" for any other missing root.
std::expected<std::filesystem::path, recorder_core::session::recording::LibraryError> root_to_file(
    const shell::App& app, libraries::Library library);

// "library://changed" with null to every window, and a wake-up of the library server's sync.
void changed(const shell::App& app);
// "library://changed" with null to every window; the sync is not woken.
void announce(const shell::App& app);

// The "library-place" thread: every 2 s on `clock`, announces when the folder library goes away
// or comes back. Runs until stopped; `watch_place` starts the program's one, which
// `stop_watching_place` ends at exit.
std::jthread place_watcher(shell::App app, std::shared_ptr<base::clock::Clock> clock);
void watch_place(shell::App& app);
void stop_watching_place();

// "set_library_on": true when libraries.json was written; forgets and announces either way.
bool set_library_on(const shell::App& app, libraries::Library library, bool on);
// "reveal_library": true when the opening of the root was handed to the main thread.
bool reveal_library(const shell::App& app, libraries::Library library);

// A card of a library on show.
struct Card {
  libraries::Library library = libraries::Library::local;
  recorder_core::session::library::GuideCard card;
  // "library", then the card's keys.
  base::json::Ordered to_json() const;
};

struct Hit {
  libraries::Library library = libraries::Library::local;
  std::string id;
  std::optional<recorder_core::session::library::StepHit> step;
  bool operator==(const Hit&) const = default;
};
const base::json::Fields<Hit>& json_fields(std::type_identity<Hit>);

// The cards of every library on show with a root, each library's in its own order.
std::vector<Card> guides(const shell::App& app);
// The hits of every library on show with a root.
std::vector<Hit> search(const shell::App& app, std::string_view query);

// The readable guides of a root whose kept collection is exactly `name`, in listing order.
std::vector<std::string> guides_in_collection(const std::filesystem::path& root, std::string_view name);
// The kept collection of each readable guide that has one, in listing order, repeats kept.
std::vector<std::string> guides_and_collections(const std::filesystem::path& root);
// The same over a listing of a root made already.
std::vector<std::string> collections_in(
    const std::vector<std::pair<std::string, recorder_core::session::store::FolderState>>& listing);

// ---- collections

// The one refusal of a collection's, a rename's or a copy's change.
enum class EditRefusal { notSaved };
constexpr auto names_of(EditRefusal) { return base::names<EditRefusal>({{EditRefusal::notSaved, "notSaved"}}); }
inline std::string_view code(EditRefusal e) { return base::code_of(e); }

// "add_collection": the cleaned name, put in the library's made list; announced.
std::expected<std::string, EditRefusal> add_collection(const shell::App& app, libraries::Library library,
                                                       std::string_view name);
// "rename_collection": every guide holding `from` exactly is given `to` cleaned, and the made
// list follows. A guide that fails answers "notSaved"; the others are renamed all the same.
std::expected<void, EditRefusal> rename_collection(const shell::App& app, libraries::Library library,
                                                   std::string_view from, std::string_view to);
// "delete_collection": the guides holding the name stay, in no collection; the made name goes.
std::expected<void, EditRefusal> delete_collection(const shell::App& app, libraries::Library library,
                                                   std::string_view name);
// "set_guide_collection": the guide into the cleaned collection, or out of any for none or a
// blank; a name it now holds leaves the made list.
std::expected<void, EditRefusal> set_guide_collection(const shell::App& app, libraries::Library library,
                                                      std::string_view id,
                                                      const std::optional<std::string>& collection);

// ---- the library view

// What the pages are shown of one library.
struct LibraryView {
  libraries::Library library = libraries::Library::local;
  bool on = true;
  bool away = false;
  std::optional<std::string> name;    // the folder's last component, or the server's name
  std::optional<std::string> folder;  // the chosen folder, for the folder library
  std::uint64_t guides = 0;           // guide folders in the root, whatever their state
  std::vector<std::string> made;
  std::vector<std::string> collections;  // held and made, each once, in byte order
  bool operator==(const LibraryView&) const = default;
};
const base::json::Fields<LibraryView>& json_fields(std::type_identity<LibraryView>);

// A chosen folder as the view names it: its last component (none for a root) and its path, each
// with invalid bytes replaced by U+FFFD.
std::pair<std::optional<std::string>, std::string> folder_texts(const std::filesystem::path& folder);

// "libraries_view": local, folder, server, leaving out each that is not set up.
std::vector<LibraryView> libraries_view(const shell::App& app);

// ---- renaming, copying and deleting guides

enum class DeleteRefusal { notDeleted };
constexpr auto names_of(DeleteRefusal) {
  return base::names<DeleteRefusal>({{DeleteRefusal::notDeleted, "notDeleted"}});
}
inline std::string_view code(DeleteRefusal e) { return base::code_of(e); }

// "rename_guide", "duplicate_guide" (the new id) and "delete_guide". Each announces after any
// attempt in a library with a root, and nothing without one.
std::expected<void, EditRefusal> rename_guide(const shell::App& app, libraries::Library library, std::string_view id,
                                              std::string_view title);
std::expected<std::string, EditRefusal> duplicate_guide(const shell::App& app, libraries::Library library,
                                                        std::string_view id);
// An id that names no guide folder is deleted already. Every issued picture is forgotten.
std::expected<void, DeleteRefusal> delete_guide(const shell::App& app, libraries::Library library,
                                                std::string_view id);

// "add_collection", "rename_collection", "delete_collection", "set_guide_collection",
// "libraries_view", "rename_guide", "duplicate_guide", "delete_guide".
void register_edit_commands(recorder_core::commands::Bodies& bodies);

// ---- saving the recording into the library

// What the review page shows about saving the session's draft.
struct SaveState {
  std::string title;  // the draft's, else the default title dated from the recording's start
  bool zoomEnabled = true;
  std::uint64_t steps = 0;  // draft steps and the text steps after them
  bool editing = false;     // the draft is the copy of a library guide
  bool operator==(const SaveState&) const = default;
};
const base::json::Fields<SaveState>& json_fields(std::type_identity<SaveState>);
// None while there is no draft to save.
std::optional<SaveState> save_state_now();

// The answer of "save_to_library" and "add_to_library_guide".
struct Saved {
  libraries::Library library = libraries::Library::local;
  std::string id;
  std::string title;  // saving: the save state's; adding: the guide's before the steps came
  std::uint64_t steps = 0;
  bool edited = false;
  bool operator==(const Saved&) const = default;
};
const base::json::Fields<Saved>& json_fields(std::type_identity<Saved>);

using recorder_core::session::recording::LibraryError;

// "save_to_library": a copy of a library guide goes back over that guide; any other draft goes
// into the library asked for, else the first library on show with a root, else the own one.
std::expected<Saved, LibraryError> save_to_library(const shell::App& app, std::optional<libraries::Library> library,
                                                   const std::optional<std::string>& collection);
// "add_to_library_guide": the draft's steps behind those of that guide.
std::expected<Saved, LibraryError> add_to_library_guide(const shell::App& app, libraries::Library library,
                                                        std::string_view id);

// ---- the editing claim

// The library the claimed guide came from, none until a guide is opened or a claim taken up.
struct EditingClaim {
  std::mutex mutex;
  std::optional<libraries::Library> library;
};
EditingClaim& EDITING();
std::optional<libraries::Library> editing_library();
void set_editing_library(std::optional<libraries::Library> library);

// editing.json: the guide open for editing.
struct Edited {
  libraries::Library library = libraries::Library::local;
  std::string id;
  bool operator==(const Edited&) const = default;
};
const base::json::Fields<Edited>& json_fields(std::type_identity<Edited>);

// editing.json in the data folder; none without one.
std::optional<std::filesystem::path> editing_file(const shell::App& app);
// Writes the claim's record straight into place, compact, or removes it for none; a failure
// of either is let be, as the start-up can still find the copy by its folder's name.
void keep_editing(const shell::App& app, const std::optional<Edited>& claim);
// At start-up, once the newest recording was reopened: takes up the claim of its copy, from
// editing.json or from the one library on show holding a guide of its folder's name.
void reclaim_edit(shell::App& app);
// "open_guide": the guide copied out as the draft to edit and shown in the review window.
std::expected<void, LibraryError> open_guide(const shell::App& app, libraries::Library library, std::string_view id);

// "save_state", "name_guide", "set_guide_zoom", "save_to_library", "add_to_library_guide",
// "open_guide".
void register_saving_commands(recorder_core::commands::Bodies& bodies);

// "set_library_on", "reveal_library", "choose_library_folder", "library_guides",
// "search_library", and those of `register_edit_commands`, `register_saving_commands` and
// `register_viewer_commands`.
void register_commands(recorder_core::commands::Bodies& bodies);

// ---- the viewer

// The guide the viewer presents, from "present_guide" until the viewer window hides. Held only
// to copy or replace it.
struct PresentedGuide {
  struct Guide {
    libraries::Library library = libraries::Library::local;
    std::string id;
  };
  std::mutex mutex;
  std::optional<Guide> guide;
};
PresentedGuide& PRESENTED();

// The answer of "presented_guide": "library", then the view's keys.
struct Presented {
  libraries::Library library = libraries::Library::local;
  recorder_core::session::library::GuideView view;
  base::json::Ordered to_json() const;
};

// "present_guide": the guide becomes the presented one, then the viewer shows and hears
// "viewer://present"; nothing is looked at here.
void present_guide(const shell::App& app, libraries::Library library, std::string_view id);
// "presented_guide": none for no guide, no root or no view; "libraryAway" while its folder is away.
std::expected<std::optional<Presented>, LibraryError> presented_guide(const shell::App& app);
// "open_step_link": true when the text step's web or mail link was handed to the opener.
bool open_step_link(const shell::App& app, std::uint64_t seq);
// "close_viewer": the viewer hides on the main thread.
void close_viewer(const shell::App& app);
// "set_viewer_fullscreen" (main thread): whether the viewer is in full screen afterwards; false
// without the window.
bool set_viewer_fullscreen(const shell::App& app, bool on);

// The viewer's page gets the keyboard back whenever the window leaves full screen, however it
// left; installed once, at the first full screen the page asks for.
namespace keys_back_after_full_screen {
std::atomic<bool>& HOOKED();
void heard(const shell::Window& viewer, const shell::WindowEvent& event);
}  // namespace keys_back_after_full_screen

// The host's hook after one of its windows hid: the viewer's forgets its guide and pictures.
void window_hidden(shell::App& app, std::string_view label);
// The tray item's text, in the language in use when the menu is built.
std::string open_library_item();
// Shows the library window on the main thread, built on first use.
void show_library(shell::App& app);

// "present_guide", "presented_guide", "open_step_link", "close_viewer", "set_viewer_fullscreen",
// "open_library".
void register_viewer_commands(recorder_core::commands::Bodies& bodies);

}  // namespace travoline_orlumo::library
