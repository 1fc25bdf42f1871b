#pragma once
// The library on the application's side: the root an operation changes, the announcements of a
// change, the "library-place" watcher, the switches and the listing commands. The editing
// claim, the window and its tray item are stand-ins until they land.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "base/clock.hpp"
#include "base/json_fields.hpp"
#include "recorder_core/app_window.hpp"
#include "recorder_core/commands/dispatch.hpp"
#include "recorder_core/session/library.hpp"
#include "recorder_core/words/words.hpp"
#include "shell/app.hpp"
#include "travoline_orlumo/libraries.hpp"

namespace travoline_orlumo::library {

// The root of a library an operation is about to change; none for any missing root.
std::optional<std::filesystem::path> root_to_change(const shell::App& app, libraries::Library library);

// "library://changed" with null to every window, and a wake-up of the library server's sync.
void changed(const shell::App& app);
// "library://changed" with null to every window; the sync is not woken.
void announce(const shell::App& app);

// The "library-place" thread: every 2 s on `clock`, announces when the folder library goes away
// or comes back. Runs until stopped; `watch_place` starts one for the life of the process.
std::jthread place_watcher(shell::App app, std::shared_ptr<base::clock::Clock> clock);
void watch_place(shell::App& app);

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

// "set_library_on", "reveal_library", "choose_library_folder", "library_guides",
// "search_library".
void register_commands(recorder_core::commands::Bodies& bodies);

inline void reclaim_edit(shell::App& app) { (void)app; }
inline void window_hidden(shell::App& app, std::string_view label) { (void)app, (void)label; }
// The tray item's text, in the language in use when the menu is built.
inline std::string open_library_item() { return recorder_core::words::t("native.openLibrary"); }
// Shows the library window, built on first use.
inline void show_library(shell::App& app) { (void)recorder_core::app_window::show(app, "library"); }

}  // namespace travoline_orlumo::library
