// Saving the recording's draft into the library: what the review page shows about it, the
// title and zoom switch it is saved with, and filing it as a guide or behind a guide's steps.
#include "base/log.hpp"
#include "recorder_core/session/manifest/reading.hpp"
#include "recorder_core/session/recording.hpp"
#include "recorder_core/session/recording/library.hpp"
#include "recorder_core/session/store/filing.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "recorder_core/upload/wire.hpp"
#include "travoline_orlumo/library.hpp"

namespace travoline_orlumo::library {

namespace core = recorder_core::session::library;
namespace rec = recorder_core::session::recording;
namespace store = recorder_core::session::store;
using libraries::Library;

const base::json::Fields<SaveState>& json_fields(std::type_identity<SaveState>) {
  static const base::json::Fields<SaveState> kFields{"SaveState",
                                                     {
                                                         base::json::field("title", &SaveState::title),
                                                         base::json::field("zoomEnabled", &SaveState::zoomEnabled),
                                                         base::json::field("steps", &SaveState::steps),
                                                         base::json::field("editing", &SaveState::editing),
                                                     }};
  return kFields;
}

const base::json::Fields<Saved>& json_fields(std::type_identity<Saved>) {
  static const base::json::Fields<Saved> kFields{"Saved",
                                                 {
                                                     base::json::field("library", &Saved::library),
                                                     base::json::field("id", &Saved::id),
                                                     base::json::field("title", &Saved::title),
                                                     base::json::field("steps", &Saved::steps),
                                                     base::json::field("edited", &Saved::edited),
                                                 }};
  return kFields;
}

std::optional<SaveState> save_state_now() {
  auto draft = rec::for_upload();
  if (!draft) return std::nullopt;
  SaveState state;
  state.title = draft->title ? *draft->title : recorder_core::upload::wire::default_title(draft->startedAt);
  state.zoomEnabled = draft->zoomEnabled;
  for (const auto& step : draft->steps) state.steps += 1 + step.after.size();
  state.editing = rec::current().editing;
  return state;
}

std::expected<std::filesystem::path, LibraryError> root_to_file(const shell::App& app, Library library) {
  auto root = libraries::root(app, library);
  if (root) return std::move(*root);
  return std::unexpected(root.error() == libraries::Missing::Away ? LibraryError::libraryAway
                                                                  : LibraryError::notSaved);
}

namespace {

// A copy goes back where its guide came from; otherwise the library asked for, else the first
// on show with a root, else the own library.
Library library_to_save(const shell::App& app, const SaveState& state, std::optional<Library> asked) {
  if (state.editing) return editing_library().value_or(Library::local);
  if (asked) return *asked;
  const auto readable = libraries::readable(app);
  return readable.empty() ? Library::local : readable.front().first;
}

// The new guide into the collection; the name leaves the made list once a guide holds it.
void file_under(const shell::App& app, Library library, const std::filesystem::path& root, const std::string& id,
                std::string_view collection) {
  auto name = recorder_core::session::manifest::collection_name(collection);
  if (!name) return;
  if (auto set = store::set_guide_collection(root, id, *name); !set) {
    base::log::warning("the saved guide {} was not put into its collection: {}", id, set.error().message());
    return;
  }
  if (auto made = libraries::change_made_collections(app, library, libraries::drop_edit(*name)); !made)
    base::log::warning("the made collections were not updated: {}", made.error().message());
}

}  // namespace

std::expected<Saved, LibraryError> save_to_library(const shell::App& app, std::optional<Library> asked,
                                                   const std::optional<std::string>& collection) {
  auto state = save_state_now();
  if (!state) return std::unexpected(LibraryError::nothingToSave);
  const Library library = library_to_save(app, *state, asked);
  auto root = root_to_file(app, library);
  if (!root) return std::unexpected(root.error());
  auto id = rec::save_to_library(app, *root);
  if (!id) return std::unexpected(id.error());
  // Every save ends a claim, whether one was held or not.
  set_editing_library(std::nullopt);
  keep_editing(app, std::nullopt);
  if (!state->editing && collection) file_under(app, library, *root, *id, *collection);
  changed(app);
  return Saved{library, std::move(*id), std::move(state->title), state->steps, state->editing};
}

std::expected<Saved, LibraryError> add_to_library_guide(const shell::App& app, Library library, std::string_view id) {
  auto state = save_state_now();
  if (!state) return std::unexpected(LibraryError::nothingToSave);
  auto root = root_to_file(app, library);
  if (!root) return std::unexpected(root.error());
  // The id names a folder: only an id gets that far.
  if (!store::is_id(id)) return std::unexpected(LibraryError::noSuchGuide);
  auto guide = rec::readable_guide(*root, id);
  if (!guide) return std::unexpected(LibraryError::noSuchGuide);
  std::string title = core::title_of(guide->manifest);
  if (auto added = rec::add_to_library_guide(app, *root, id); !added) return std::unexpected(added.error());
  changed(app);
  return Saved{library, std::string(id), std::move(title), state->steps, false};
}

namespace {

using recorder_core::commands::arg;
using recorder_core::commands::Call;
using recorder_core::commands::reads;
using recorder_core::commands::refusal;
using recorder_core::commands::Result;

// A body that ends by throwing answers the refusal the page knows for it.
template <class E, class F>
Result answered_or(E otherwise, F&& work) {
  try {
    return work();
  } catch (const std::exception& e) {
    base::log::warning("saving into the library failed: {}", e.what());
    return std::unexpected(refusal(otherwise));
  }
}

// The save state after a change of the draft's title or zoom switch.
template <class F>
Result state_after(F&& change) {
  using recorder_core::session::draft::DraftError;
  return answered_or(DraftError::nothingToEdit, [&]() -> Result {
    if (auto done = change(); !done) return std::unexpected(refusal(done.error()));
    auto state = save_state_now();
    if (!state) return std::unexpected(refusal(DraftError::nothingToEdit));
    return base::json::to_ordered(*state);
  });
}

template <class T>
Result saved_answer(const std::expected<T, LibraryError>& done) {
  if (!done) return std::unexpected(refusal(done.error()));
  if constexpr (std::is_void_v<T>) return base::json::Value(nullptr);
  else return base::json::to_ordered(*done);
}

}  // namespace

void register_saving_commands(recorder_core::commands::Bodies& b) {
  constexpr auto kNotSaved = LibraryError::notSaved;
  b.add("save_state", [](Call&) -> Result {
    auto state = save_state_now();
    if (!state) return base::json::Value(nullptr);
    return base::json::to_ordered(*state);
  });
  b.add("name_guide", reads(arg<std::string>("title")), [](Call& c, const std::string& title) {
    return state_after([&] { return rec::name_for_upload(c.app, title); });
  });
  b.add("set_guide_zoom", reads(arg<bool>("enabled")), [](Call& c, bool enabled) {
    return state_after([&] { return rec::zoom_for_upload(c.app, enabled); });
  });
  b.add("save_to_library", reads(arg<std::optional<Library>>("library"), arg<std::optional<std::string>>("collection")),
        [=](Call& c, const std::optional<Library>& library, const std::optional<std::string>& collection) {
          return answered_or(kNotSaved, [&] { return saved_answer(save_to_library(c.app, library, collection)); });
        });
  b.add("add_to_library_guide", reads(arg<Library>("library"), arg<std::string>("id")),
        [=](Call& c, Library library, const std::string& id) {
          return answered_or(kNotSaved, [&] { return saved_answer(add_to_library_guide(c.app, library, id)); });
        });
  b.add("open_guide", reads(arg<Library>("library"), arg<std::string>("id")),
        [](Call& c, Library library, const std::string& id) {
          return answered_or(LibraryError::notSaved, [&] { return saved_answer(open_guide(c.app, library, id)); });
        });
}

}  // namespace travoline_orlumo::library
